// Pseudo-legal move generation into a searcher context's move stack.
#pragma once

#include "position/board.h"

struct LIGHTWEIGHT_SEARCHER_CONTEXT;
struct SEARCHER_THREAD_CONTEXT;

inline constexpr uint32_t MAX_PLY_PER_SEARCH = 64;
inline constexpr uint32_t MAX_MOVES_PER_PLY = 218;
inline constexpr uint32_t MOVE_STACK_ENTRIES = MAX_PLY_PER_SEARCH * MAX_MOVES_PER_PLY;
// More pseudo-legal moves than any board a FEN can build has (15 queens, a
// king with both castlings and 8 pawns about to promote make 511).
inline constexpr uint32_t MAX_MOVES_IN_ANY_POSITION = 512;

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

// The quiescence scorers note, in list order, the entries they score above
// 0, while this many fit; the quiescence pickers then look at those alone.
inline constexpr uint32_t MAX_GAINFUL_ENTRIES = 32;
// The count of a list with more such entries, or one that no quiescence scorer scored.
inline constexpr uint32_t GAINFUL_NOT_NOTED = 0xFFFFFFFFu;

struct MOVE_STACK {
    uint32_t uCheckLineStamp[MAX_PLY_PER_SEARCH];
    CHECK_LINE_MARK sCheckLine[MAX_PLY_PER_SEARCH][128];
    MOVE_STACK_ENTRY rgEntry[MOVE_STACK_ENTRIES];
    uint32_t uPly;
    uint32_t uBegin[MAX_PLY_PER_SEARCH];
    uint32_t uEnd[MAX_PLY_PER_SEARCH];
    uint32_t uGainfulCount[MAX_PLY_PER_SEARCH];
    uint16_t rgGainful[MAX_PLY_PER_SEARCH][MAX_GAINFUL_ENTRIES];
};
static_assert(MOVE_STACK_ENTRIES == 13952, "the move stack holds 13952 entries");

// Generation modes.
inline constexpr uint32_t GENERATE_ALL_MOVES = 1;
inline constexpr uint32_t GENERATE_ESCAPES = 2;
inline constexpr uint32_t GENERATE_CAPTURES_AND_CHECKS = 3;
inline constexpr uint32_t GENERATE_CAPTURES = 4;
inline constexpr uint32_t GENERATE_UNSCORED = 5;

// The parts of the word that escape generation returns.
inline constexpr uint32_t EVASION_CHECKER_MASK = 0xFFFF;
inline constexpr uint32_t EVASION_KING_MOVE = 0x10000;
inline constexpr uint32_t EVASION_KING_MOVE_SHIFT = 16;
inline constexpr uint32_t EVASION_KING_MOVE_MASK = 0x7FFF;
inline constexpr uint32_t EVASION_SINGLE_REPLY = 0x80000000u;

// Ordering scores.
inline constexpr int32_t SORT_WINNING_CAPTURE = 0x40000078;
inline constexpr int32_t SORT_FIRST_KILLER = 0x20000000;
inline constexpr int32_t SORT_THIRD_KILLER = 0x10000000;
inline constexpr int32_t SORT_SECOND_KILLER = 0x08000000;
inline constexpr int32_t SORT_FOURTH_KILLER = 0x04000000;
inline constexpr int32_t SORT_MATE_KILLER = 0x40000000;
inline constexpr int32_t SORT_ENPRISE_PIECE = 0x02000000;

// Step lists in the order the generators walk them; of fixed length, so
// that the loops over them unroll. Queens step as kings do.
inline constexpr int32_t KNIGHT_STEPS[8] = {-33, -31, -18, -14, 14, 18, 31, 33};
inline constexpr int32_t BISHOP_STEPS[4] = {-17, -15, 15, 17};
inline constexpr int32_t ROOK_STEPS[4] = {-1, 1, 16, -16};
inline constexpr int32_t KING_STEPS[8] = {-17, -16, -15, -1, 1, 17, 15, 16};
// The promoted pieces in generation order (queen, rook, bishop, knight), black codes.
extern const PIECE g_pPromotionTargets[4];
// The score of a quiet move by moving piece and destination.
extern const int32_t g_iPSQT[14][128];

// Fills the list of the context's ply in the given mode; drops mvHash in the
// modes that the search tries it before the list. Killers order quiet moves.
uint32_t GenerateMoves(SEARCHER_THREAD_CONTEXT *ctx, MOVE mvHash, uint32_t uMode);
// The same for a context without killer tables: quiet moves are ordered by square alone.
uint32_t GenerateMoves(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, MOVE mvHash, uint32_t uMode);

// The move word from its parts.
inline constexpr uint32_t MoveWord(COOR cFrom, COOR cTo, PIECE pMoved, PIECE pCaptured, PIECE pPromoted,
                                   uint32_t bvFlags) {
    return cFrom | (cTo << 8) | (pMoved << 16) | (pCaptured << 20) | (pPromoted << 24) | (bvFlags << 28);
}
