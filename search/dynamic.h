// Dynamic move ordering: killers, history counters, fail-high statistics and the move pickers.
#pragma once

#include "position/board.h"
#include "system/lock.h"
#include "system/types.h"

struct SEARCHER_THREAD_CONTEXT;

// History counters by moved piece code and destination square; only the
// columns of on-board squares (0 to 119) are ever written.
inline constexpr uint32_t HISTORY_PIECE_CODES = 14;
inline constexpr uint32_t HISTORY_SQUARES = 128;
inline constexpr uint32_t HISTORY_AGED_SQUARES = 120;
// A counter that reaches this makes every counter shrink by HISTORY_SHRINK_SHIFT bits.
inline constexpr uint32_t HISTORY_LIMIT = 1u << 24;
inline constexpr uint32_t HISTORY_SHRINK_SHIFT = 4;

// Fail-high statistics, indexed by the low 17 bits of a move (from, to and
// the mover's colour); each word holds the fail highs in its low half and
// the tries in its high half.
inline constexpr uint32_t NUM_FAIL_HIGH_ENTRIES = 0x20000;
inline constexpr uint32_t FAIL_HIGH_INDEX_MASK = NUM_FAIL_HIGH_ENTRIES - 1;
inline constexpr uint32_t FAIL_HIGH_COUNT_MAX = 0xFFFF;
// Fail-high statistics learn only from searches deeper than three plies.
inline constexpr uint32_t FAIL_HIGH_MIN_DEPTH = 192;

// The shared tables; words are read without the lock, so every access goes
// through AtomicRead and AtomicWrite.
extern uint32_t g_HistoryCounters[HISTORY_PIECE_CODES][HISTORY_SQUARES];
extern uint32_t g_FailHighs[NUM_FAIL_HIGH_ENTRIES];
#if QUORVEL_MP
extern SPINLOCK g_uDynamicLock;
#endif

FLAG InitializeDynamicMoveOrdering();
void ClearDynamicMoveOrdering();
void CleanupDynamicMoveOrdering();
void MaintainDynamicMoveOrdering();

void UpdateDynamicMoveOrdering(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uDepth, MOVE mv, int32_t iScore,
                               uint32_t uListIndexAfter);
uint32_t GetMoveFailHighPercentage(MOVE mv);

// The pickers bring the best remaining entry of the current ply's list to uIndex.
void SelectBestWithHistory(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uIndex);
void SelectBestNoHistory(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uIndex);
void SelectMoveAtRoot(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uIndex);

// The quiescence loops stop at the first picked entry whose sort value is 0
// or less. This picker looks only at the entries that the quiescence scorers
// noted above 0 and brings to uIndex exactly the entry that
// SelectBestNoHistory would; FALSE, with nothing moved, when none is left.
// A list without notes is picked by SelectBestNoHistory itself.
FLAG PickGainful(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uIndex);
