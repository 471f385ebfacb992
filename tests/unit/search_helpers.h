// Hand-built positions, moves and searcher contexts for the search-table tests.
#pragma once

#include <cstring>
#include <memory>

#include "position/board.h"
#include "search/context.h"
#include "system/unix.h"

// A position with nothing on the board and the given signature.
inline POSITION PositionWithSig(uint64_t u64Sig) {
    POSITION pos;
    memset(static_cast<void *>(&pos), 0, sizeof(pos));
    pos.u64NonPawnSig = u64Sig;
    pos.cEpSquare = ILLEGAL_SQUARE;
    return pos;
}

// A signature whose high half picks the bucket and whose low half tells positions apart.
inline uint64_t Sig(uint32_t uHigh, uint32_t uLow) { return (static_cast<uint64_t>(uHigh) << 32) | uLow; }

inline MOVE Move(COOR cFrom, COOR cTo, PIECE pMoved, PIECE pCaptured = EMPTY, PIECE pPromoted = EMPTY,
                 uint32_t uFlags = 0) {
    MOVE mv;
    mv.uMove = 0;
    mv.cFrom = cFrom;
    mv.cTo = cTo;
    mv.pMoved = pMoved;
    mv.pCaptured = pCaptured;
    mv.pPromoted = pPromoted;
    mv.bvFlags = uFlags;
    return mv;
}

struct ContextDeleter {
    void operator()(SEARCHER_THREAD_CONTEXT *ctx) const { SystemFreeMemory(ctx); }
};
typedef std::unique_ptr<SEARCHER_THREAD_CONTEXT, ContextDeleter> CONTEXT_PTR;

// A full context on the heap (it is far too large for the stack).
inline CONTEXT_PTR NewContext(POSITION *pos) {
    auto *ctx = static_cast<SEARCHER_THREAD_CONTEXT *>(SystemAllocateMemory(sizeof(SEARCHER_THREAD_CONTEXT)));
    InitializeSearcherContext(pos, ctx);
    return CONTEXT_PTR(ctx);
}
