// The quiescence searches: stand pat, the gain threshold and move filter,
// checks near the horizon, the in-check and in-danger nodes.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "moves_support.h"
#include "position/escape.h"
#include "position/generate.h"
#include "position/move.h"
#include "search/context.h"
#include "search/qsearch.h"
#include "search/root.h"
#include "search_support.h"
#include "system/lock.h"

namespace {

constexpr int32_t GAINFUL = 0x40000000;

class Quiescence : public testing::Test {
  protected:
    void SetUp() override { PrepareSearchTables(); }
    void TearDown() override { ReleaseSearchTables(); }

    // A context at uPly that a move L led to, ready for a quiescence search.
    static std::unique_ptr<SEARCHER_THREAD_CONTEXT> At(const char *szFen, uint32_t uPly, MOVE mvLast = NULLMOVE) {
        auto ctx = SearchContext(szFen);
        ctx->uPly = uPly;
        if (uPly > 0) ctx->rgPlyInfo[uPly - 1].mv = mvLast;
        ctx->sSearchState.uQsearchCheckDepth = 1;
        return ctx;
    }
    // The generated move of that text at the context's ply.
    static MOVE Find(SEARCHER_THREAD_CONTEXT *ctx, const char *szMove) {
        GenerateMoves(ctx, NULLMOVE, GENERATE_ALL_MOVES);
        for (MOVE m : CurrentMoves(ctx)) {
            if (MoveText(m) == szMove) {
                m.bvFlags = m.bvFlags | WouldGiveCheck(ctx, m);
                return m;
            }
        }
        ADD_FAILURE() << szMove;
        return NULLMOVE;
    }
};

TEST_F(Quiescence, StandPatAtBetaReturnsTheStaticScoreWithoutGenerating) {
    auto ctx = At("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 1);
    const int32_t e = Eval(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE);
    ctx->sMoveStack.uEnd[1] = 12345;
    EXPECT_EQ(QSearch(ctx.get(), e - 50, e - 20), e);
    EXPECT_EQ(ctx->sMoveStack.uEnd[1], 12345u);
    EXPECT_EQ(ctx->sSearchState.fStoodPat[WHITE], FALSE);
}

TEST_F(Quiescence, GainThreshold) {
    auto ctx = At("4k3/8/8/8/8/8/8/4K3 w - - 0 1", 1);
    ctx->uPositional = 133;
    EXPECT_EQ(QsearchGainThreshold(ctx.get(), 400, 0), 242);
    EXPECT_EQ(QsearchGainThreshold(ctx.get(), -150, 0), 0);
    EXPECT_EQ(QsearchGainThreshold(ctx.get(), 150, 0), 0);
    EXPECT_EQ(QsearchGainThreshold(ctx.get(), 32567, 0), 0);
    EXPECT_EQ(QsearchGainThreshold(ctx.get(), 32566, 0), 32566 - 133 - 25);
}

TEST_F(Quiescence, TheMoveFilter) {
    const MOVE mvPawnTaken = MakeMoveWord(MoveWord(C6, D5, BLACK_PAWN, WHITE_PAWN, EMPTY, 0));
    const struct {
        const char *szFen;
        const char *szMove;
        int32_t iSort;
        int32_t iGain;
        MOVE mvLast;
        FLAG fChecksCount;
        FLAG fSearch;
    } cases[] = {
        // A pawn for nothing is below a threshold of 242 ...
        {"4k3/p7/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", GAINFUL | 100, 242, NULLMOVE, TRUE, FALSE},
        // ... unless it is the last pawn, a step to the seventh, or a recapture.
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", GAINFUL | 100, 242, NULLMOVE, TRUE, TRUE},
        {"4k3/2p5/1P6/8/8/8/p7/4K3 w - - 0 1", "b6c7", GAINFUL | 100, 242, NULLMOVE, TRUE, TRUE},
        {"4k3/p7/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", GAINFUL | 100, 242, mvPawnTaken, TRUE, TRUE},
        // A knight clears it, by its gain or by its value; the last piece always.
        {"r3k3/p7/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", GAINFUL | 200, 242, NULLMOVE, TRUE, TRUE},
        {"r3k3/p7/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", GAINFUL | 200, 301, NULLMOVE, TRUE, FALSE},
        {"4k3/p7/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", GAINFUL | 200, 5000, NULLMOVE, TRUE, TRUE},
        // Under-promotions: never to rook or bishop, to a knight only with check.
        {"4k3/1P6/8/8/8/8/p7/4K3 w - - 0 1", "b7b8r", GAINFUL | 400, 0, NULLMOVE, TRUE, FALSE},
        {"4k3/1P6/8/8/8/8/p7/4K3 w - - 0 1", "b7b8b", GAINFUL | 200, 0, NULLMOVE, TRUE, FALSE},
        {"4k3/1P6/8/8/8/8/p7/4K3 w - - 0 1", "b7b8n", GAINFUL | 200, 0, NULLMOVE, TRUE, FALSE},
        {"8/1P1k4/8/8/8/8/p7/4K3 w - - 0 1", "b7b8n", GAINFUL | 200, 0, NULLMOVE, TRUE, TRUE},
        {"4k3/1P6/8/8/8/8/p7/4K3 w - - 0 1", "b7b8q", GAINFUL | 875, 874, NULLMOVE, TRUE, TRUE},
        {"4k3/1P6/8/8/8/8/p7/4K3 w - - 0 1", "b7b8q", GAINFUL | 875, 875, NULLMOVE, TRUE, FALSE},
        // A losing capture that checks: only with a modest threshold, and in QSearch only where checks count.
        {"3rk3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1d8", -475, 499, NULLMOVE, TRUE, TRUE},
        {"3rk3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1d8", -475, 500, NULLMOVE, TRUE, FALSE},
        {"3rk3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1d8", -475, 0, NULLMOVE, FALSE, FALSE},
        // Quiet checks: near alpha always, further off only when they lose nothing.
        {"4k3/8/8/8/8/8/8/3RK3 w - - 0 1", "d1d8", 1, 299, NULLMOVE, TRUE, TRUE},
        {"4k3/8/8/8/8/8/8/3RK3 w - - 0 1", "d1d8", 1, 300, NULLMOVE, TRUE, FALSE},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", 1, 300, NULLMOVE, TRUE, TRUE},
    };
    for (const auto &c : cases) {
        auto ctx = At(c.szFen, 1, c.mvLast);
        const MOVE mv = Find(ctx.get(), c.szMove);
        EXPECT_EQ(QsearchMoveIsWorthSearching(ctx.get(), mv, c.iSort, c.iGain, c.fChecksCount), c.fSearch)
            << c.szFen << " " << c.szMove << " gain " << c.iGain;
    }
}

TEST_F(Quiescence, KingAndOneMinorGiveNoChecks) {
    // Nc7+ forks king and queen; a side with king and knight only does not look at it.
    auto ctx = At("q3k3/8/8/3N4/8/8/8/6K1 w - - 0 1", 1);
    const int32_t e = Eval(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE);
    EXPECT_EQ(QSearch(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE), e);
    // With a bishop besides, the fork is found near the horizon.
    ctx = At("q3k3/8/8/3N4/8/8/8/5BK1 w - - 0 1", 1);
    const int32_t e2 = Eval(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE);
    EXPECT_GE(QSearch(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE), e2 + 500);
}

TEST_F(Quiescence, CheckmateInTheQuiescenceSearch) {
    const MOVE mvCheck = MakeMoveWord(MoveWord(B1, B7, WHITE_QUEEN, EMPTY, EMPTY, MOVE_FLAG_CHECKING));
    auto ctx = At("k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", 3, mvCheck);
    EXPECT_EQ(QSearch(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE), 3 - INFINITE_SCORE);
}

TEST_F(Quiescence, ASingleEvasionAgainstAWeakKingGivesTwoCheckPlies) {
    const MOVE mvCheck = MakeMoveWord(MoveWord(H3, H1, WHITE_ROOK, EMPTY, EMPTY, MOVE_FLAG_CHECKING));
    const char *szFen = "7k/8/8/4b3/8/8/K7/6RR b - - 0 1";
    auto ctx = At(szFen, 1, mvCheck);
    ASSERT_GT(CountKingSafetyDefects(&ctx->sPosition, BLACK), 1u);
    SetIterationTables(4);
    QSearch(ctx.get(), -1000, 1000);
    EXPECT_EQ(ctx->rgPlyInfo[1].iExtension, 2);
    EXPECT_EQ(ctx->sCounters.uQsearchCheckExtensions, 1u);
    // Not with alpha above 499, nor at half the iteration depth.
    ctx = At(szFen, 1, mvCheck);
    QSearch(ctx.get(), 500, 1000);
    EXPECT_EQ(ctx->rgPlyInfo[1].iExtension, 0);
    ctx = At(szFen, 1, mvCheck);
    ctx->sSearchState.uQsearchDepth = 2;
    QSearch(ctx.get(), -1000, 1000);
    EXPECT_EQ(ctx->sCounters.uQsearchCheckExtensions, 0u);
}

TEST_F(Quiescence, InDangerWithoutAScoreToBeat) {
    // Stalemate: no legal move, the rough score less a queen.
    auto ctx = At("k7/8/1Q6/8/8/8/8/K7 b - - 0 1", 0);
    const int32_t e = Eval(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE);
    EXPECT_EQ(QSearchInDangerNoStandPat(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE), e - 975);
    // Quiet moves are all tried while alpha is no score, none once it is one.
    ctx = At("k7/8/8/8/8/8/8/K6R b - - 0 1", 0);
    QSearchInDangerNoStandPat(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE);
    EXPECT_EQ(ctx->sCounters.u64QNodes, 3u);
    ctx = At("k7/8/8/8/8/8/8/K6R b - - 0 1", 0);
    QSearchInDangerNoStandPat(ctx.get(), -32760, INFINITE_SCORE);
    EXPECT_EQ(ctx->sCounters.u64QNodes, 3u);
    ctx = At("k7/8/8/8/8/8/8/K6R b - - 0 1", 0);
    EXPECT_EQ(QSearchInDangerNoStandPat(ctx.get(), -2000, INFINITE_SCORE), -2000);
    EXPECT_EQ(ctx->sCounters.u64QNodes, 0u);
}

}  // namespace
