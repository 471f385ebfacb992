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

static void StartAtRoot(POSITION *pos, LIGHTWEIGHT_SEARCHER_CONTEXT *ctx) {
    if (pos != nullptr) ctx->sPosition = *pos;
    ctx->uPly = 0;
    ctx->uPositional = INITIAL_POSITIONAL_ESTIMATE;
}

void InitializeSearcherContext(POSITION *pos, SEARCHER_THREAD_CONTEXT *ctx) {
    memset(static_cast<void *>(ctx), 0, sizeof(*ctx));
    StartAtRoot(pos, ctx);
    InitializeCheckLineStamps(&ctx->sMoveStack);
}

void InitializeLightweightSearcherContext(POSITION *pos, LIGHTWEIGHT_SEARCHER_CONTEXT *ctx) {
    memset(static_cast<void *>(ctx), 0, sizeof(*ctx));
    StartAtRoot(pos, ctx);
    InitializeCheckLineStamps(&ctx->sMoveStack);
}

void ReInitializeSearcherContext(POSITION *pos, SEARCHER_THREAD_CONTEXT *ctx) {
    StartAtRoot(pos, ctx);
    memset(&ctx->sCounters, 0, sizeof(ctx->sCounters));
}
