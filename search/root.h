// The move timer and the root driver: thinking, pondering and playing the move.
#pragma once

#include "position/board.h"

// Flag bits of the move timer.
inline constexpr uint32_t TIMER_SEARCHING_FIRST_MOVE = 0x1;
inline constexpr uint32_t TIMER_FAIL_LOW = 0x4;
inline constexpr uint32_t TIMER_FAIL_HIGH = 0x8;
inline constexpr uint32_t TIMER_OBVIOUS_MOVE = 0x20;
inline constexpr uint32_t TIMER_MANY_FAIL_LOWS = 0x200;
inline constexpr uint32_t TIMER_STOP_SEARCH = 0x400;

// The limits of the running search; bvFlags is read by every searching
// thread, so it is accessed only through the atomic word routines.
struct MOVE_TIMER {
    double dStartTime;
    double dEndTime;
    double dSoftTimeLimit;
    double dHardTimeLimit;
    uint32_t uNodeCheckMask;
    uint32_t bvFlags;
};

extern MOVE_TIMER g_MoveTimer;

// The current iteration's depth in plies, written between root passes.
extern uint32_t g_uIterateDepth;

uint32_t Think(POSITION *pos);
uint32_t Ponder(POSITION *pos);
void SetMoveTimerForSearch(FLAG fSwitchOver, uint32_t uColor);
void InitializeSearchDepthArray();
