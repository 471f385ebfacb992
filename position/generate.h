// Pseudo-legal move generation into a searcher context's move stack.
#pragma once

#include "position/board.h"

inline constexpr uint32_t MAX_PLY_PER_SEARCH = 64;
inline constexpr uint32_t MAX_MOVES_PER_PLY = 218;

// Bit 0 of bvEntryFlags: the root search already searched this move in the current pass.
inline constexpr uint32_t ENTRY_FLAG_SEARCHED = 1;

struct MOVE_STACK_ENTRY {
    int32_t iSortValue;
    MOVE mvEntry;
    uint32_t bvEntryFlags;
};

// An open-line mark of check prediction: valid for ply p while uStamp
// equals the stack's uCheckLineStamp[p].
struct CHECK_LINE_MARK {
    int32_t iTowardKing;
    uint32_t uStamp;
};

struct MOVE_STACK {
    uint32_t uCheckLineStamp[MAX_PLY_PER_SEARCH];
    CHECK_LINE_MARK sCheckLine[MAX_PLY_PER_SEARCH][128];
    MOVE_STACK_ENTRY rgEntry[MAX_PLY_PER_SEARCH * MAX_MOVES_PER_PLY];
    uint32_t uPly;
    uint32_t uBegin[MAX_PLY_PER_SEARCH];
    uint32_t uEnd[MAX_PLY_PER_SEARCH];
};
static_assert(MAX_PLY_PER_SEARCH * MAX_MOVES_PER_PLY == 13952, "the move stack holds 13952 entries");

// Generation modes.
inline constexpr uint32_t GENERATE_ALL_MOVES = 1;
inline constexpr uint32_t GENERATE_ESCAPES = 2;
inline constexpr uint32_t GENERATE_CAPTURES_AND_CHECKS = 3;
inline constexpr uint32_t GENERATE_CAPTURES = 4;
inline constexpr uint32_t GENERATE_UNSCORED = 5;
