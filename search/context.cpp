// Building searcher contexts.
#include "search/context.h"

#include <cstring>

// No zeroed open-line mark is valid, and each ply's stamps start far from
// every other ply's.
static void InitializeCheckLineStamps(MOVE_STACK *pStack) {
    pStack->uCheckLineStamp[0] = 1;
    for (uint32_t u = 1; u < MAX_PLY_PER_SEARCH; u++) {
        pStack->uCheckLineStamp[u] = pStack->uCheckLineStamp[u - 1] + CHECK_LINE_STAMP_STEP;
    }
}

// Every constructor starts at the root: ply 0 and the initial positional estimate.
static void StartAtRoot(POSITION *pos, LIGHTWEIGHT_SEARCHER_CONTEXT *ctx) {
    if (pos != nullptr) ctx->sPosition = *pos;
    ctx->uPly = 0;
    ctx->uPositional = INITIAL_POSITIONAL_ESTIMATE;
}

// Everything zeroed: no killers, counters, split links or cached entries.
void InitializeSearcherContext(POSITION *pos, SEARCHER_THREAD_CONTEXT *ctx) {
    memset(static_cast<void *>(ctx), 0, sizeof(*ctx));
    StartAtRoot(pos, ctx);
    InitializeCheckLineStamps(&ctx->sMoveStack);
}

// The leading part alone; the storage behind ctx may be no larger.
void InitializeLightweightSearcherContext(POSITION *pos, LIGHTWEIGHT_SEARCHER_CONTEXT *ctx) {
    memset(static_cast<void *>(ctx), 0, sizeof(*ctx));
    StartAtRoot(pos, ctx);
    InitializeCheckLineStamps(&ctx->sMoveStack);
}

// A new root for a reused context; killers, caches and stamps stay.
void ReInitializeSearcherContext(POSITION *pos, SEARCHER_THREAD_CONTEXT *ctx) {
    StartAtRoot(pos, ctx);
    memset(&ctx->sCounters, 0, sizeof(ctx->sCounters));
}
