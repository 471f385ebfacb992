// The move timer and the root driver: thinking, pondering and playing the move.
#pragma once

#include "position/board.h"
#include "position/generate.h"

struct SEARCHER_THREAD_CONTEXT;

// Flag bits of the move timer.
inline constexpr uint32_t TIMER_SEARCHING_FIRST_MOVE = 0x1;
inline constexpr uint32_t TIMER_FAIL_LOW = 0x4;
inline constexpr uint32_t TIMER_FAIL_HIGH = 0x8;
inline constexpr uint32_t TIMER_OBVIOUS_MOVE = 0x20;
inline constexpr uint32_t TIMER_MANY_FAIL_LOWS = 0x200;
inline constexpr uint32_t TIMER_STOP_SEARCH = 0x400;

// A time limit of this value means no limit.
inline constexpr double NO_TIME_LIMIT = -1.0;

// The limits of the running search; bvFlags and uNodeCheckMask are read by
// every searching thread, so they are accessed only through the atomic word
// routines.
struct MOVE_TIMER {
    double dStartTime;
    double dEndTime;
    double dSoftTimeLimit;
    double dHardTimeLimit;
    uint32_t uNodeCheckMask;
    uint32_t bvFlags;
};

extern MOVE_TIMER g_MoveTimer;

// Per-iteration tables, written by the main thread between root passes and
// read without locks by every searching thread (through AtomicRead):
// the iteration's depth in plies, the deepest quiescence path, the amount
// taken from every extension of a move made at each ply, and whether a node
// of each remaining depth (in plies, minus one) may be split.
extern uint32_t g_uIterateDepth;
extern uint32_t g_uHardExtendLimit;
extern uint32_t g_uExtensionReduction[MAX_PLY_PER_SEARCH];
extern FLAG g_fCanSplit[MAX_PLY_PER_SEARCH];
// By colour: the last root score that fell inside its window, from that colour's side.
extern int32_t g_iRootScore[2];
// By ply: how many moves the node search picks with the history-weighted picker.
extern uint32_t g_uSearchSortLimits[MAX_PLY_PER_SEARCH];

uint32_t Think(POSITION *pos);
uint32_t Ponder(POSITION *pos);
void SetMoveTimerForSearch(FLAG fSwitchOver, uint32_t uColor);
// Fills the per-ply sort limits; run once at start-up.
void InitializeSearchDepthArray();
// The poll every few thousand nodes: TRUE when the search must stop now.
FLAG CheckInputAndTimers(SEARCHER_THREAD_CONTEXT *ctx);
