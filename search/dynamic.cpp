// Dynamic move ordering: killers, history counters, fail-high statistics and the move pickers.
#include "search/dynamic.h"

#include "search/context.h"

uint32_t g_HistoryCounters[HISTORY_PIECE_CODES][HISTORY_SQUARES];
uint32_t g_FailHighs[NUM_FAIL_HIGH_ENTRIES];
#if QUORVEL_MP
SPINLOCK g_uDynamicLock;
#endif

// A fresh entry: one fail high in one try.
static constexpr uint32_t FAIL_HIGH_START = 0x00010001;
static constexpr uint32_t FAIL_HIGH_TRIES_SHIFT = 16;
// Where a try count that reached its limit starts again when a move is penalised.
static constexpr uint32_t FAIL_HIGH_TRIES_RESTART = 0x7FFF;
static constexpr int32_t MATE_KILLER_SCORE = MIN_MATE_SCORE;
// Depths are in 64ths of a ply.
static constexpr uint32_t DEPTH_UNITS_PER_PLY = 64;
// A penalty takes depth / PENALTY_DEPTH_DIVISOR + 1 from a history counter.
static constexpr uint32_t PENALTY_DEPTH_DIVISOR = 256;

// One lock covers the history and fail-high tables.
static void LockDynamic() {
#if QUORVEL_MP
    AcquireSpinLock(&g_uDynamicLock);
#endif
}

// Releases the lock that LockDynamic took.
static void UnlockDynamic() {
#if QUORVEL_MP
    ReleaseSpinLock(&g_uDynamicLock);
#endif
}

// The end of a ply's list, kept inside the move stack.
static uint32_t ListEnd(const MOVE_STACK *pStack, uint32_t uPly) {
    uint32_t uEnd = pStack->uEnd[uPly];
    return (uEnd > ArrayLength(pStack->rgEntry)) ? static_cast<uint32_t>(ArrayLength(pStack->rgEntry)) : uEnd;
}

// Neither a capture nor a promotion.
static bool IsQuiet(MOVE mv) { return mv.pCaptured == 0 && mv.pPromoted == 0; }

// The history counter of a move, or null for a word no generator produces.
static uint32_t *HistoryCounter(MOVE mv) {
    if (mv.pMoved >= HISTORY_PIECE_CODES || !IS_ON_BOARD(mv.cTo)) return nullptr;
    return &g_HistoryCounters[mv.pMoved][mv.cTo];
}

// The fail highs of a statistics word.
static uint32_t FailHighs(uint32_t uWord) { return uWord & FAIL_HIGH_COUNT_MAX; }

// The tries of a statistics word.
static uint32_t Tries(uint32_t uWord) { return uWord >> FAIL_HIGH_TRIES_SHIFT; }

// Packs the two counts into one statistics word.
static uint32_t FailHighWord(uint32_t uFailHighs, uint32_t uTries) {
    return (uTries << FAIL_HIGH_TRIES_SHIFT) | uFailHighs;
}

// Shifts every counter in use right; the caller holds the lock.
static void ShiftHistory(uint32_t uShift) {
    for (uint32_t p = 0; p < HISTORY_PIECE_CODES; p++) {
        for (uint32_t s = 0; s < HISTORY_AGED_SQUARES; s++) {
            AtomicWrite(&g_HistoryCounters[p][s], AtomicRead(&g_HistoryCounters[p][s]) >> uShift);
        }
    }
}

// Frees the lock and clears the tables; run once at start-up.
FLAG InitializeDynamicMoveOrdering() {
#if QUORVEL_MP
    AtomicWrite(&g_uDynamicLock, 0);
#endif
    ClearDynamicMoveOrdering();
    return TRUE;
}

// No history, and one fail high in one try for every move.
void ClearDynamicMoveOrdering() {
    for (auto &row : g_HistoryCounters) {
        for (uint32_t &u : row) AtomicWrite(&u, 0);
    }
    for (uint32_t &u : g_FailHighs) AtomicWrite(&u, FAIL_HIGH_START);
}

// The tables are static: nothing to release.
void CleanupDynamicMoveOrdering() {}

// Ages the history at the start of each search.
void MaintainDynamicMoveOrdering() {
    LockDynamic();
    ShiftHistory(1);
    UnlockDynamic();
}

// Makes a move the newest killer of its ply (evasions have killers of their own).
static void UpdateKillers(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uPly, MOVE mv, int32_t iScore) {
    if (IS_ESCAPING_CHECK(mv)) {
        MOVE *pKiller = ctx->mvKillerEscapes[uPly];
        if (!IS_SAME_MOVE(mv, pKiller[0])) {
            pKiller[1] = pKiller[0];
            pKiller[0] = mv;
        }
        return;
    }
    MOVE *pKiller = ctx->mvKiller[uPly];
    if (IS_SAME_MOVE(mv, pKiller[0])) return;
    MOVE mvKiller = mv;
    if (iScore >= MATE_KILLER_SCORE) mvKiller.bvFlags = mvKiller.bvFlags | MOVE_FLAG_MATE_KILLER;
    pKiller[1] = IS_SAME_MOVE(pKiller[0], NULLMOVE) ? ctx->mvNullmoveRefutation[uPly] : pKiller[0];
    pKiller[0] = mvKiller;
}

// History and fail-high rewards of one move; the caller holds the lock.
static void RewardMove(uint32_t uDepth, MOVE mv) {
    uint32_t *pCounter = HistoryCounter(mv);
    if (pCounter != nullptr) {
        uint32_t uPlies = uDepth / DEPTH_UNITS_PER_PLY + 1;
        AtomicWrite(pCounter, AtomicRead(pCounter) + uPlies * uPlies);
        while (AtomicRead(pCounter) >= HISTORY_LIMIT) ShiftHistory(HISTORY_SHRINK_SHIFT);
    }
    if (uDepth > FAIL_HIGH_MIN_DEPTH) {
        uint32_t *pWord = &g_FailHighs[mv.uMove & FAIL_HIGH_INDEX_MASK];
        uint32_t uFailHighs = FailHighs(AtomicRead(pWord));
        uint32_t uTries = Tries(AtomicRead(pWord));
        if (uFailHighs == FAIL_HIGH_COUNT_MAX || uTries == FAIL_HIGH_COUNT_MAX) {
            uFailHighs /= 2;
            uTries /= 2;
        }
        AtomicWrite(pWord, FailHighWord(uFailHighs + 1, uTries + 1));
    }
}

// A quiet move that was tried before the move that proved best.
static void PenaliseMove(uint32_t uDepth, MOVE mv) {
    LockDynamic();
    uint32_t *pCounter = HistoryCounter(mv);
    if (pCounter != nullptr) {
        uint32_t uPenalty = uDepth / PENALTY_DEPTH_DIVISOR + 1;
        uint32_t u = AtomicRead(pCounter);
        AtomicWrite(pCounter, (u < uPenalty) ? 0 : u - uPenalty);
    }
    uint32_t *pWord = &g_FailHighs[mv.uMove & FAIL_HIGH_INDEX_MASK];
    uint32_t uFailHighs = FailHighs(AtomicRead(pWord));
    uint32_t uTries = Tries(AtomicRead(pWord));
    if (uTries == FAIL_HIGH_COUNT_MAX) {
        uTries = FAIL_HIGH_TRIES_RESTART;
        uFailHighs /= 2;
    }
    AtomicWrite(pWord, FailHighWord(uFailHighs, uTries + 1));
    UnlockDynamic();
}

// Rewards a move that failed high or proved best at the current ply and
// penalises the quiet moves of the list tried before it (those up to list
// index uListIndexAfter - 2; 0 penalises nothing).
void UpdateDynamicMoveOrdering(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uDepth, MOVE mv, int32_t iScore,
                               uint32_t uListIndexAfter) {
    uint32_t uPly = ctx->uPly;
    bool fPlyInRange = uPly < MAX_PLY_PER_SEARCH;
    if (IsQuiet(mv)) {
        if (fPlyInRange) UpdateKillers(ctx, uPly, mv, iScore);
        LockDynamic();
        RewardMove(uDepth, mv);
        UnlockDynamic();
    }
    if (uListIndexAfter == 0 || !fPlyInRange) return;

    const MOVE_STACK *pStack = &ctx->sMoveStack;
    uint32_t uStop = uListIndexAfter - 1;
    if (uStop > ListEnd(pStack, uPly)) uStop = ListEnd(pStack, uPly);
    for (uint32_t i = pStack->uBegin[uPly]; i < uStop; i++) {
        MOVE mvTried = pStack->rgEntry[i].mvEntry;
        if (IsQuiet(mvTried)) PenaliseMove(uDepth, mvTried);
    }
}

// The share of tries in which a move failed high, in percent.
uint32_t GetMoveFailHighPercentage(MOVE mv) {
    uint32_t uWord = AtomicRead(&g_FailHighs[mv.uMove & FAIL_HIGH_INDEX_MASK]);
    uint32_t uTries = Tries(uWord);
    if (uTries == 0) return 0;
    return FailHighs(uWord) * 100 / uTries;
}

// Exchanges two list entries, all three fields.
static void SwapEntries(MOVE_STACK_ENTRY *a, MOVE_STACK_ENTRY *b) {
    MOVE_STACK_ENTRY t = *a;
    *a = *b;
    *b = t;
}

// The ordering key of an entry: its sort value, plus its history for a
// quiet move when asked, summed as a signed 32-bit word.
template <bool fWithHistory> static inline int32_t PickKey(const MOVE_STACK_ENTRY *e) {
    if (!fWithHistory || !IsQuiet(e->mvEntry)) return e->iSortValue;
    const uint32_t *pCounter = HistoryCounter(e->mvEntry);
    uint32_t uHistory = (pCounter != nullptr) ? AtomicRead(pCounter) : 0;
    return static_cast<int32_t>(static_cast<uint32_t>(e->iSortValue) + uHistory);
}

// Swaps the entry with the greatest key (the earliest among equals) into
// uIndex; one loop for each kind of key.
template <bool fWithHistory> static void SelectBest(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uIndex) {
    MOVE_STACK *pStack = &ctx->sMoveStack;
    if (ctx->uPly >= MAX_PLY_PER_SEARCH) return;
    uint32_t uEnd = ListEnd(pStack, ctx->uPly);
    if (uIndex >= uEnd) return;
    uint32_t uBest = uIndex;
    int32_t iBestKey = PickKey<fWithHistory>(&pStack->rgEntry[uIndex]);
    for (uint32_t i = uIndex + 1; i < uEnd; i++) {
        int32_t iKey = PickKey<fWithHistory>(&pStack->rgEntry[i]);
        if (iKey > iBestKey) {
            iBestKey = iKey;
            uBest = i;
        }
    }
    if (uBest != uIndex) SwapEntries(&pStack->rgEntry[uBest], &pStack->rgEntry[uIndex]);
}

// Picker of the node search: sort value plus history for quiet moves.
void SelectBestWithHistory(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uIndex) { SelectBest<true>(ctx, uIndex); }

// Picker by sort value alone.
void SelectBestNoHistory(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uIndex) { SelectBest<false>(ctx, uIndex); }

// Brings the best entry not yet searched in this pass to uIndex.
void SelectMoveAtRoot(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uIndex) {
    MOVE_STACK *pStack = &ctx->sMoveStack;
    if (ctx->uPly >= MAX_PLY_PER_SEARCH) return;
    uint32_t uEnd = ListEnd(pStack, ctx->uPly);
    uint32_t uBest = uEnd;
    for (uint32_t i = uIndex; i < uEnd; i++) {
        const MOVE_STACK_ENTRY *e = &pStack->rgEntry[i];
        if (e->bvEntryFlags & ENTRY_FLAG_SEARCHED) continue;
        if (uBest == uEnd || e->iSortValue > pStack->rgEntry[uBest].iSortValue) uBest = i;
    }
    if (uBest != uEnd && uBest != uIndex) SwapEntries(&pStack->rgEntry[uBest], &pStack->rgEntry[uIndex]);
}

// The entries at or below 0 never beat one above 0, so the greatest key
// among the noted entries (the earliest among equals) is SelectBest's
// choice; the swap and the note of the entry it moves follow it.
FLAG PickGainful(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uIndex) {
    MOVE_STACK *pStack = &ctx->sMoveStack;
    const uint32_t uPly = ctx->uPly;
    if (uPly >= MAX_PLY_PER_SEARCH || pStack->uGainfulCount[uPly] == GAINFUL_NOT_NOTED) {
        SelectBestNoHistory(ctx, uIndex);
        return (pStack->rgEntry[uIndex].iSortValue > 0) ? TRUE : FALSE;
    }
    uint32_t uCount = pStack->uGainfulCount[uPly];
    if (uCount == 0) return FALSE;
    uint16_t *pNotes = pStack->rgGainful[uPly];
    uint32_t uPick = 0;
    uint32_t uBest = pNotes[0];
    int32_t iBestKey = pStack->rgEntry[uBest].iSortValue;
    for (uint32_t k = 1; k < uCount; k++) {
        const uint32_t i = pNotes[k];
        const int32_t iKey = pStack->rgEntry[i].iSortValue;
        if (iKey > iBestKey || (iKey == iBestKey && i < uBest)) {
            uPick = k;
            uBest = i;
            iBestKey = iKey;
        }
    }
    if (uBest != uIndex) {
        SwapEntries(&pStack->rgEntry[uBest], &pStack->rgEntry[uIndex]);
        for (uint32_t k = 0; k < uCount; k++) {
            if (pNotes[k] == uIndex) pNotes[k] = static_cast<uint16_t>(uBest);
        }
    }
    pNotes[uPick] = pNotes[--uCount];
    pStack->uGainfulCount[uPly] = uCount;
    return TRUE;
}
