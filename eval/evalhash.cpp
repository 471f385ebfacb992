// The per-thread evaluation hash: one slot per signature, always replaced.
#include "eval/evalhash.h"

#include "search/context.h"

// One slot per signature.
static inline EVAL_HASH_ENTRY *EvalHashSlot(SEARCHER_THREAD_CONTEXT *ctx) {
    uint64_t u64Sig = SIG(&ctx->sPosition);
    // GetRoughEvalScore repeats this index calculation, so the two must change together.
    return &ctx->rgEvalHash[static_cast<uint32_t>(u64Sig) % EVAL_HASH_TABLE_SIZE];
}

int32_t ProbeEvalHash(SEARCHER_THREAD_CONTEXT *ctx) {
    EVAL_HASH_ENTRY *pEntry = EvalHashSlot(ctx);
    // A miss leaves the context untouched, including the trapped squares Eval has just reset.
    if (pEntry->u64Key != SIG(&ctx->sPosition)) return INVALID_SCORE;
    ctx->uPositional = pEntry->uPositional;
    ctx->sPosition.cTrapped[BLACK] = pEntry->cTrapped[BLACK];
    ctx->sPosition.cTrapped[WHITE] = pEntry->cTrapped[WHITE];
    return pEntry->iEval;
}

// Eval gets here only after a full evaluation and UpdatePositional; lazy returns, which depend on
// the alpha-beta window, are not stored.
void StoreEvalHash(SEARCHER_THREAD_CONTEXT *ctx, int32_t iScore) {
    EVAL_HASH_ENTRY *pEntry = EvalHashSlot(ctx);
    pEntry->u64Key = SIG(&ctx->sPosition);
    pEntry->iEval = iScore;
    // Kept because a hit skips the code that would recompute it.
    pEntry->uPositional = ctx->uPositional;
    pEntry->cTrapped[BLACK] = ctx->sPosition.cTrapped[BLACK];
    pEntry->cTrapped[WHITE] = ctx->sPosition.cTrapped[WHITE];
}
