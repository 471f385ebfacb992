// The per-thread evaluation hash.
#pragma once

#include "system/types.h"

struct SEARCHER_THREAD_CONTEXT;

struct EVAL_HASH_ENTRY {
    uint64_t u64Key;
    int32_t iEval;
    uint32_t uPositional;
    uint32_t cTrapped[2];
};

#if QUORVEL_MP
inline constexpr uint32_t EVAL_HASH_TABLE_SIZE = 0xAAAAA;
#else
inline constexpr uint32_t EVAL_HASH_TABLE_SIZE = 100;
#endif

// The stored score of the context's position (restoring uPositional and the trapped squares), or INVALID_SCORE.
int32_t ProbeEvalHash(SEARCHER_THREAD_CONTEXT *ctx);
// Records a full evaluation, always replacing the slot.
void StoreEvalHash(SEARCHER_THREAD_CONTEXT *ctx, int32_t iScore);
