// The move timer and the root driver: thinking, pondering and playing the move.
#pragma once

#include <atomic>

#include "position/board.h"
#include "position/generate.h"
#include "search/iterate.h"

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

// Poll masks: input and timers are looked at when the node count AND the mask is 0.
inline constexpr uint32_t NODE_MASK_SUITE = 0x1FFFF;
inline constexpr uint32_t NODE_MASK_SHORT_CLOCK = 0x3FF;
inline constexpr uint32_t NODE_MASK_NORMAL = 0x7FFF;
inline constexpr uint32_t NODE_MASK_PONDER = 0x1FF;
inline constexpr uint32_t NODE_MASK_FOREVER = 0xFFFFFF;

// The limits of the running search; every searching thread reads them, so
// the flag word and the mask go through the atomic word routines and the
// times through AtomicReadTime and AtomicWriteTime.
struct MOVE_TIMER {
    double dStartTime;
    double dEndTime;
    double dSoftTimeLimit;
    double dHardTimeLimit;
    uint32_t uNodeCheckMask;
    uint32_t bvFlags;
};

extern MOVE_TIMER g_MoveTimer;

inline double AtomicReadTime(const double *pd) {
    return std::atomic_ref<double>(*const_cast<double *>(pd)).load(std::memory_order_relaxed);
}

inline void AtomicWriteTime(double *pd, double d) {
    std::atomic_ref<double>(*pd).store(d, std::memory_order_relaxed);
}

// The engine's move: book or search, sent and played; returns the game-end code.
uint32_t Think(POSITION *pos);
// Searches on the opponent's time after the predicted reply; returns the game-end code.
uint32_t Ponder(POSITION *pos);
// Sends and plays the searched move (after the predicted one, when it was played).
uint32_t MakeTheMove(SEARCHER_THREAD_CONTEXT *ctx);
// Judges the official position: a mate, a stalemate or a draw by rule ends the game.
uint32_t DeclareTerminalStates(SEARCHER_THREAD_CONTEXT *ctx);
// Sets the limits from the clock; fSwitchOver turns a ponder search into a timed one.
void SetMoveTimerForSearch(FLAG fSwitchOver, uint32_t uColor);
// A search without limits.
void SetMoveTimerToThinkForever();
// The poll every few thousand nodes: TRUE when the search must stop now.
FLAG CheckInputAndTimers(SEARCHER_THREAD_CONTEXT *ctx);
