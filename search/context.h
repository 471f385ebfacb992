// The searcher context: everything one searching thread owns.
#pragma once

#include "eval/evalhash.h"
#include "eval/pawnhash.h"
#include "position/board.h"
#include "position/generate.h"
#include "search/poshash.h"

struct SPLIT_INFO;

inline constexpr uint32_t MAX_PLY_INFO = MAX_PLY_PER_SEARCH + 1;
inline constexpr uint32_t MAX_SPLITS_PER_THREAD = 8;
inline constexpr uint32_t INITIAL_POSITIONAL_ESTIMATE = 133;
inline constexpr uint32_t CHECK_LINE_STAMP_STEP = 0x28F5C28;

struct PLY_INFO {
    int32_t iExtension;
    FLAG fInCheck;
    FLAG fInQsearch;
    MOVE mv;
    MOVE mvBest;
    MOVE PV[MAX_PLY_PER_SEARCH];
    int32_t iKingScore[2];
    // The reversible position state saved by MakeMove and restored by UnmakeMove.
    uint64_t u64NonPawnSig;
    uint64_t u64PawnSig;
    uint64_t u64Sig;
    uint32_t uFiftyMoveCount;
    FLAG fCastled[2];
    uint32_t uTotalPieceCount;
    uint32_t bvCastleRights;
    COOR cEpSquare;
};

struct COUNTERS {
    uint64_t u64HashProbes;
    uint64_t u64HashHits;
    uint64_t u64HashUseful;
    uint64_t u64HashUpperCutoffs;
    uint64_t u64HashLowerCutoffs;
    uint64_t u64HashExactCutoffs;
    uint64_t u64PawnHashProbes;
    uint64_t u64PawnHashHits;
    uint64_t u64Nodes;
    uint64_t u64QNodes;
    uint64_t u64DrawsDetected;
    uint64_t u64BetaCutoffs;
    uint64_t u64BetaCutoffsOnFirstMove;
    uint64_t u64NullmovesTried;
    uint64_t u64NullmoveCutoffs;
    uint64_t u64EvalHashHits;
    uint64_t u64LazyEvals;
    uint64_t u64FullEvals;
    uint32_t uSplits;
    uint32_t uSplitsTerminated;
    uint32_t uPawnPushExtensions;
    uint32_t uCheckExtensions;
    uint32_t uThreatExtensions;
    uint32_t uRecaptureExtensions;
    uint32_t uOneReplyExtensions;
    uint32_t uNoKingMovesExtensions;
    uint32_t uMultiCheckExtensions;
    uint32_t uZugzwangExtensions;
    uint32_t uSingularExtensions;
    uint32_t uEndgameExtensions;
    uint32_t uBotvinnikMarkoffExtensions;
    uint32_t uQsearchCheckExtensions;
    uint32_t uEgtbProbes;
    uint32_t uEgtbHits;
};

struct SEARCH_STATE {
    FLAG fAfterNullmove;
    FLAG fVerifyNullmove;
    uint32_t uQsearchDepth;
    uint32_t uQsearchCheckDepth;
    FLAG fStoodPat[2];
};

// The fields up to and including rgPlyInfo are all that a lightweight
// context has: they form its own record so the two layouts cannot drift.
// Code that only generates, makes and unmakes moves takes this leading part,
// so a lightweight context and a full one can both be passed to it.
struct LIGHTWEIGHT_SEARCHER_CONTEXT {
    uint32_t uPly;
    uint32_t uPositional;
    POSITION sPosition;
    MOVE_STACK sMoveStack;
    SEARCH_STATE sSearchState;
    PLY_INFO rgPlyInfo[MAX_PLY_INFO];
};

struct SEARCHER_THREAD_CONTEXT : LIGHTWEIGHT_SEARCHER_CONTEXT {
    MOVE mvKiller[MAX_PLY_PER_SEARCH][2];
    MOVE mvKillerEscapes[MAX_PLY_PER_SEARCH][2];
    MOVE mvNullmoveRefutation[MAX_PLY_PER_SEARCH];
    COUNTERS sCounters;
    uint32_t uThreadNumber;
    SPLIT_INFO *pSplitInfo[MAX_SPLITS_PER_THREAD];
    MOVE mvRootMove;
    int32_t iRootScore;
    uint32_t uRootDepth;
    PAWN_HASH_ENTRY rgPawnHash[PAWN_HASH_TABLE_SIZE];
    EVAL_HASH_ENTRY rgEvalHash[EVAL_HASH_TABLE_SIZE];
    char szLastPV[256];
};

// Per-thread caches of at least this many entries outgrow the processor's caches.
inline constexpr uint32_t PREFETCHED_CACHE_MIN_ENTRIES = 4096;

// Starts loading the evaluation- and pawn-hash slots of the context's
// position, ahead of its evaluation, where those tables are large.
[[gnu::always_inline]] inline void PrefetchEvalCaches(const SEARCHER_THREAD_CONTEXT *ctx) {
    if constexpr (EVAL_HASH_TABLE_SIZE >= PREFETCHED_CACHE_MIN_ENTRIES) {
        __builtin_prefetch(&ctx->rgEvalHash[static_cast<uint32_t>(SIG(&ctx->sPosition)) % EVAL_HASH_TABLE_SIZE]);
    }
    if constexpr (PAWN_HASH_TABLE_SIZE >= PREFETCHED_CACHE_MIN_ENTRIES) {
        const char *pEntry =
            reinterpret_cast<const char *>(&ctx->rgPawnHash[static_cast<uint32_t>(ctx->sPosition.u64PawnSig) % PAWN_HASH_TABLE_SIZE]);
        __builtin_prefetch(pEntry);
        __builtin_prefetch(pEntry + sizeof(PAWN_HASH_ENTRY) - 1);
    }
}

// The child's position-cache tag and evaluation caches start loading as soon
// as its move is made, ahead of the child's first queries.
[[gnu::always_inline]] inline void PrefetchChildCaches(const SEARCHER_THREAD_CONTEXT *ctx) {
    PrefetchPositionHash(&ctx->sPosition);
    PrefetchEvalCaches(ctx);
}

// A full context: everything zeroed, the position copied when one is given.
void InitializeSearcherContext(POSITION *pos, SEARCHER_THREAD_CONTEXT *ctx);
// Only the leading part, for code that generates, makes and unmakes moves.
void InitializeLightweightSearcherContext(POSITION *pos, LIGHTWEIGHT_SEARCHER_CONTEXT *ctx);
// A reused context: new root, counters cleared, killers and caches kept.
void ReInitializeSearcherContext(POSITION *pos, SEARCHER_THREAD_CONTEXT *ctx);
