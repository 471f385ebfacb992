// Draws by the fifty-move rule and by repetition.
#include "search/draw.h"

#include "position/gamelist.h"
#include "position/move.h"
#include "position/piece.h"
#include "search/context.h"

// Plies between two positions with the same side to move.
static constexpr uint32_t SAME_SIDE_STEP = 2;

// TRUE when the side to move is checkmated; only asked once the fifty-move
// count has run out, since a mate on that move still counts as a mate.
static bool IsCheckmated(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx) {
    const POSITION *pos = &ctx->sPosition;
    if (!InCheck(pos, pos->uToMove) || ctx->uPly >= MAX_PLY_PER_SEARCH) return false;
    GenerateMoves(ctx, NULLMOVE, GENERATE_ESCAPES);
    const MOVE_STACK *pStack = &ctx->sMoveStack;
    for (uint32_t u = pStack->uBegin[ctx->uPly]; u < pStack->uEnd[ctx->uPly]; u++) {
        const MOVE mv = pStack->rgEntry[u].mvEntry;
        if (MakeMove(ctx, mv)) {
            UnmakeMove(ctx, mv);
            return false;
        }
    }
    return true;
}

// The walk over earlier positions only goes as far back as the fifty-move count.
FLAG IsDraw(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx) {
    const POSITION *pos = &ctx->sPosition;
    const uint32_t uFifty = pos->uFiftyMoveCount;
    if (uFifty >= FIFTY_MOVE_DRAW_PLIES) return IsCheckmated(ctx) ? FALSE : TRUE;
    if (uFifty < MIN_PLIES_FOR_REPETITION) return FALSE;

    // Only the last uFifty plies are reversible: anything older differs in
    // pawns, material or castling rights, so the walk never looks past them.
    const uint64_t u64Sig = SIG(pos);
    const uint32_t uPly = ctx->uPly;
    const uint32_t uBack = (uFifty < uPly) ? uFifty : uPly;
    for (uint32_t u = SAME_SIDE_STEP; u <= uBack; u += SAME_SIDE_STEP) {
        if (ctx->rgPlyInfo[uPly - u].u64Sig == u64Sig) return TRUE;
    }
    // The reversible tail reaches into the game only when no move of the path ended it.
    if (uFifty <= uPly) return FALSE;
    return DoesSigAppearInOfficialGameList(u64Sig);
}
