// Test support for the parallel search.
#include "parallel_support.h"

#if QUORVEL_MP

#include <thread>

#include "control/main.h"
#include "moves_support.h"
#include "parallel/split.h"
#include "position/escape.h"
#include "position/gamelist.h"
#include "position/generate.h"
#include "position/move.h"
#include "position/piece.h"
#include "system/unix.h"

// Holds the fixture and helpers for tests of the parallel search. SetUp readies the system layer
// once per process and prepares the search tables; a test then calls StartHelpers for its threads,
// and TearDown undoes both. Other helpers place a context at a node, make a move from text and
// fill the ply's move list, while LineIsPlayable replays a line on a copied position.
void ParallelTest::SetUp() {
    // Threads are started through the system layer's list, which needs its lock.
    static const bool s_fSystemReady = SystemDependentInitialization() == TRUE;
    ASSERT_TRUE(s_fSystemReady);
    PrepareSearchTables(1u << 18);
}

void ParallelTest::TearDown() {
    // Helpers are cleaned up before the tables are released, so that none is left using them.
    CleanupParallelSearch();
    g_Options.uSearcherThreads = 1;
    SetRootToInitialPosition();
    ReleaseSearchTables();
}

void ParallelTest::StartHelpers(uint32_t uThreads) {
    g_Options.uSearcherThreads = uThreads;
    ASSERT_EQ(InitializeParallelSearch(), (uThreads > 1) ? TRUE : FALSE);
    // The calling thread counts as a searcher: four threads mean three helpers, and one means
    // none.
    ASSERT_EQ(g_uNumHelperThreads, uThreads - 1);
    ASSERT_EQ(AtomicRead(&g_uNumHelpersAvailable), uThreads - 1);
}

FLAG ParallelSearchSettles() {
    for (uint32_t u = 0; u < g_uNumHelperThreads; u++) {
        const uint32_t *puIndex = &g_HelperThreads[u].uSplitIndex;
        while (AtomicRead(puIndex) != HELPER_IDLE && AtomicRead(puIndex) != HELPER_GONE) std::this_thread::yield();
    }
    return ParallelSearchIsIdle();
}

std::unique_ptr<SEARCHER_THREAD_CONTEXT> ContextAtOfficialRoot(const std::string &sFen) {
    EXPECT_EQ(SetRootPosition(sFen.c_str()), TRUE) << sFen;
    return SearchContext(sFen);
}

MOVE MakeMoveText(SEARCHER_THREAD_CONTEXT *ctx, const std::string &sText) {
    MOVE mv = FindMove(ctx, sText);
    EXPECT_NE(mv.uMove, NULLMOVE_WORD) << sText;
    // The check flag is worked out before MakeMove, while the context still stands where the move
    // starts.
    mv.bvFlags = mv.bvFlags | WouldGiveCheck(ctx, mv);
    EXPECT_EQ(MakeMove(ctx, mv), TRUE) << sText;
    return mv;
}

void GenerateNodeMoves(SEARCHER_THREAD_CONTEXT *ctx) {
    const POSITION *pos = &ctx->sPosition;
    const FLAG fInCheck = InCheck(pos, pos->uToMove);
    ctx->rgPlyInfo[ctx->uPly].fInCheck = fInCheck;
    GenerateMoves(ctx, NULLMOVE, fInCheck ? GENERATE_ESCAPES : GENERATE_ALL_MOVES);
}

bool LineIsPlayable(const SEARCHER_THREAD_CONTEXT *ctx) {
    auto copy = std::make_unique<LIGHTWEIGHT_SEARCHER_CONTEXT>();
    InitializeLightweightSearcherContext(const_cast<POSITION *>(&ctx->sPosition), copy.get());
    const MOVE *pPV = ctx->rgPlyInfo[ctx->uPly].PV;
    for (uint32_t u = ctx->uPly; u < MAX_PLY_PER_SEARCH; u++) {
        const uint32_t w = pPV[u].uMove;
        // Each of these four words ends the line, so an empty line counts as playable.
        if (w == NULLMOVE_WORD || w == HASHMOVE_WORD || w == RECOGNMOVE_WORD || w == DRAWMOVE_WORD) break;
        // The move must be one the position generates.
        if (FindMove(copy.get(), MoveText(pPV[u])).uMove == NULLMOVE_WORD) return false;
        if (!MakeMove(copy.get(), pPV[u])) return false;
    }
    return true;
}

#endif
