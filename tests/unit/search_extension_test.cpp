// Extensions and reductions of single moves: the check, pawn, answering-capture,
// endgame and recapture extensions, the cap and the ply reduction, and the history reduction.
#include <gtest/gtest.h>

#include "moves_support.h"
#include "position/escape.h"
#include "position/generate.h"
#include "position/move.h"
#include "search/context.h"
#include "search/dynamic.h"
#include "search/root.h"
#include "search/searchsup.h"
#include "search_support.h"
#include "system/lock.h"

namespace {

class Extensions : public testing::Test {
  protected:
    void SetUp() override {
        PrepareSearchTables();
        for (uint32_t &u : g_uExtensionReduction) u = 0;
        SetRootScore(WHITE, 0);
    }
    void TearDown() override { ReleaseSearchTables(); }

    // Builds the context with the move that led to the parent (P) and makes
    // the move of text sMove from ply uPly - 1, tagged when it checks.
    std::unique_ptr<SEARCHER_THREAD_CONTEXT> After(const char *szFen, const char *szMove, uint32_t uPly,
                                                   MOVE mvParent = NULLMOVE) {
        auto ctx = SearchContext(szFen);
        ctx->uPly = uPly - 1;
        if (uPly >= 2) ctx->rgPlyInfo[uPly - 2].mv = mvParent;
        GenerateMoves(ctx.get(), NULLMOVE, GENERATE_ALL_MOVES);
        MOVE mv = NULLMOVE;
        for (MOVE m : CurrentMoves(ctx.get())) {
            if (MoveText(m) == szMove) mv = m;
        }
        EXPECT_NE(mv.uMove, NULLMOVE_WORD) << szMove;
        mv.bvFlags = mv.bvFlags | WouldGiveCheck(ctx.get(), mv);
        EXPECT_TRUE(MakeMove(ctx.get(), mv)) << szMove;
        return ctx;
    }
    // The move's final extension from node extension iBase.
    static int32_t Extension(SEARCHER_THREAD_CONTEXT *ctx, int32_t iBase = 0, int32_t iEval = 0, int32_t iAlpha = 0,
                             uint32_t uDepth = 640) {
        int32_t x = iBase;
        ComputeMoveExtension(ctx, iAlpha, iAlpha + 1, -1, iEval, uDepth, &x);
        EXPECT_EQ(ctx->rgPlyInfo[ctx->uPly - 1].iExtension, x);
        return x;
    }
};

TEST_F(Extensions, ChecksByStrongAndWeakSides) {
    // King and queen (33742): a full ply and nothing else.
    auto ctx = After("4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1a4", 1);
    EXPECT_EQ(ctx->sPosition.uPieceMaterial[WHITE], 33742u);
    EXPECT_EQ(Extension(ctx.get()), 64);
    EXPECT_EQ(ctx->sCounters.uCheckExtensions, 1u);
    // King and knight (33067): a quarter ply.
    ctx = After("4k3/8/8/3N4/8/8/8/4K3 w - - 0 1", "d5c7", 1);
    EXPECT_EQ(ctx->sPosition.uPieceMaterial[WHITE], 33067u);
    EXPECT_EQ(Extension(ctx.get()), 16);
    // A checking pawn push of king and knight: 16 + 48.
    ctx = After("5k2/8/4P3/8/8/8/8/N3K3 w - - 0 1", "e6e7", 1);
    EXPECT_EQ(Extension(ctx.get()), 64);
    EXPECT_EQ(ctx->sCounters.uPawnPushExtensions, 1u);
}

TEST_F(Extensions, PawnsReachingTheSeventh) {
    const struct {
        const char *szFen;
        int32_t iExpected;
    } cases[] = {
        {"8/8/3KP3/8/8/8/8/k7 w - - 0 1", 64},  // king one square away
        {"8/8/2K1P3/8/8/8/8/k7 w - - 0 1", 64}, // two squares
        {"8/8/1K2P3/8/8/8/8/k7 w - - 0 1", 48}, // three squares
        {"8/8/4P3/8/8/8/8/k6K w - - 0 1", 48},
    };
    for (const auto &c : cases) {
        auto ctx = After(c.szFen, "e6e7", 1);
        EXPECT_EQ(Extension(ctx.get()), c.iExpected) << c.szFen;
    }
    // Black's seventh is the second rank; another rank gets nothing.
    auto ctx = After("K7/8/8/8/8/4p3/3k4/8 b - - 0 1", "e3e2", 1);
    EXPECT_EQ(Extension(ctx.get()), 64);
    ctx = After("8/8/8/4P3/8/8/8/k6K w - - 0 1", "e5e6", 1);
    EXPECT_EQ(Extension(ctx.get()), 0);
}

TEST_F(Extensions, TheCapIsAPlyAndThePlyReductionComesAfter) {
    // A threat (48) and a check (64) make 112, capped to 64.
    auto ctx = After("4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1a4", 1);
    EXPECT_EQ(Extension(ctx.get(), 48), 64);
    // At a ply whose reduction is 48 the move keeps 16.
    ctx = After("4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1a4", 3);
    g_uExtensionReduction[2] = 48;
    EXPECT_EQ(Extension(ctx.get(), 48), 16);
    // From four times the iteration depth on, every extension is gone (and never negative).
    SetIterationTables(2);
    EXPECT_EQ(g_uExtensionReduction[8], 320u);
    ctx = After("4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1a4", 9);
    EXPECT_EQ(Extension(ctx.get(), 48), 0);
    ctx = After("8/8/8/4P3/8/8/8/k6K w - - 0 1", "e5e6", 9);
    EXPECT_EQ(Extension(ctx.get()), 0);
}

TEST_F(Extensions, ACaptureThatAnswersCheck) {
    const MOVE mvCheck = MakeMoveWord(MoveWord(B1, C3, BLACK_KNIGHT, EMPTY, EMPTY, MOVE_FLAG_CHECKING));
    const MOVE mvQuiet = MakeMoveWord(MoveWord(B1, C3, BLACK_KNIGHT, EMPTY, EMPTY, 0));
    const char *szFen = "4k3/8/8/8/8/2n5/1P6/R3K3 w - - 0 1";
    // Estimate far below alpha, the gain lifts it above: 64.
    auto ctx = After(szFen, "b2c3", 2, mvCheck);
    EXPECT_EQ(Extension(ctx.get(), 0, -400, -200), 64);
    EXPECT_EQ(ctx->sCounters.uSingularExtensions, 1u);
    // Not far enough below alpha, or not lifted above it, or the parent not in check: nothing.
    ctx = After(szFen, "b2c3", 2, mvCheck);
    EXPECT_EQ(Extension(ctx.get(), 0, -350, -200), 0);
    ctx = After(szFen, "b2c3", 2, mvCheck);
    EXPECT_EQ(Extension(ctx.get(), 0, -600, -200), 0);
    ctx = After(szFen, "b2c3", 2, mvQuiet);
    EXPECT_EQ(Extension(ctx.get(), 0, -400, -200), 0);
}

TEST_F(Extensions, EndgameAndRecaptureWindowsShrinkWithThePly) {
    // exd5 takes the last piece: only the kings are left (and the first ply had three pieces).
    const char *szEndgame = "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1";
    // Nxd5 answers the capture of a knight: a recapture.
    const char *szRecapture = "4k3/8/8/3n4/8/4N3/8/4K3 w - - 0 1";
    const MOVE mvTookKnight = MakeMoveWord(MoveWord(C3, D5, BLACK_KNIGHT, WHITE_KNIGHT, EMPTY, 0));
    const struct {
        uint32_t uPly;
        int32_t iEval;
        int32_t iEndgame, iRecapture;
    } cases[] = {
        {2, 1000, 64, 0}, {2, -1000, 64, 0}, {2, 1001, 0, 0}, {2, 500, 64, 32}, {2, 501, 64, 0},
        {12, 300, 64, 0}, {12, 301, 0, 0},   {12, 150, 64, 32}, {12, 151, 64, 0}, {30, -150, 64, 32},
    };
    for (const auto &c : cases) {
        auto ctx = After(szEndgame, "e4d5", c.uPly);
        ctx->rgPlyInfo[1].uTotalPieceCount = 3;
        EXPECT_EQ(Extension(ctx.get(), 0, c.iEval, -INFINITE_SCORE, 128), c.iEndgame) << c.uPly << " " << c.iEval;
        ctx = After(szRecapture, "e3d5", c.uPly, mvTookKnight);
        EXPECT_EQ(Extension(ctx.get(), 0, c.iEval, -INFINITE_SCORE, 128), c.iRecapture) << c.uPly << " " << c.iEval;
    }
    // The window is centred on the mover's root score.
    SetRootScore(WHITE, 400);
    auto ctx = After(szRecapture, "e3d5", 2, mvTookKnight);
    EXPECT_EQ(Extension(ctx.get(), 0, 900, -INFINITE_SCORE, 128), 32);
    // Plies 0 and 1 have empty windows; deeper than three plies there is no recapture extension.
    SetRootScore(WHITE, 0);
    ctx = After(szRecapture, "e3d5", 1, mvTookKnight);
    EXPECT_EQ(Extension(ctx.get(), 0, 0, -INFINITE_SCORE, 128), 0);
    ctx = After(szRecapture, "e3d5", 2, mvTookKnight);
    EXPECT_EQ(Extension(ctx.get(), 0, 0, -INFINITE_SCORE, 193), 0);
    // A recapture on the square of a promotion counts whatever was taken.
    const MOVE mvPromoted = MakeMoveWord(MoveWord(C4, D5, BLACK_PAWN, WHITE_PAWN, BLACK_QUEEN, MOVE_FLAG_SPECIAL));
    ctx = After("4k3/8/8/3q4/8/4N3/8/4K3 w - - 0 1", "e3d5", 2, mvPromoted);
    EXPECT_EQ(Extension(ctx.get(), 0, 0, -INFINITE_SCORE, 128), 32);
}

TEST_F(Extensions, EndgameWhicheverSideLostItsLastPiece) {
    auto ctx = After("4k3/8/8/4p3/3N4/8/8/4K3 b - - 0 1", "e5d4", 2);
    ctx->rgPlyInfo[1].uTotalPieceCount = 3;
    EXPECT_EQ(Extension(ctx.get(), 0, 0, -INFINITE_SCORE, 128), 64);
    EXPECT_EQ(ctx->sCounters.uEndgameExtensions, 1u);
    // A pawn ending from the start of the search gets nothing more.
    ctx = After("4k3/8/8/4p3/3N4/8/8/4K3 b - - 0 1", "e5d4", 2);
    ctx->rgPlyInfo[1].uTotalPieceCount = 2;
    EXPECT_EQ(Extension(ctx.get(), 0, 0, -INFINITE_SCORE, 128), 0);
}

TEST(MoveScore, GainFromTheWordOrTheEntry) {
    auto ctx = SearchContext("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    const MOVE mv = MakeMoveWord(MoveWord(B7, A8, WHITE_PAWN, BLACK_ROOK, WHITE_QUEEN, MOVE_FLAG_SPECIAL));
    EXPECT_EQ(ComputeMoveScore(ctx.get(), mv, -1), 500 + 975);
    const struct {
        int32_t iSort, iGain;
    } cases[] = {{0x40000078 + 200, 0x78 + 200}, {0x3FFFFFFF, 0}, {500, 0}, {0, 0}, {-275, -275}};
    for (const auto &c : cases) {
        ctx->sMoveStack.rgEntry[5].iSortValue = c.iSort;
        EXPECT_EQ(ComputeMoveScore(ctx.get(), mv, 5), c.iGain) << c.iSort;
    }
}

class HistoryReduction : public Extensions {
  protected:
    // The context after a quiet move from node ply uNodePly, with its fail-high statistics set.
    void Prepare(uint32_t uNodePly, uint32_t uFailHighs, uint32_t uTries) {
        m_ctx = After("4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a5", uNodePly + 1);
        m_mv = m_ctx->rgPlyInfo[uNodePly].mv;
        AtomicWrite(&g_FailHighs[m_mv.uMove & FAIL_HIGH_INDEX_MASK], (uTries << 16) | uFailHighs);
    }
    FLAG Reduce(uint32_t uDepth = 128, uint32_t uLegal = 6, int32_t iExtension = 0, int32_t iBetaAbove = 1) {
        return WeShouldDoHistoryPruning(0, iBetaAbove, m_ctx.get(), uDepth, uLegal, m_mv, iExtension);
    }
    std::unique_ptr<SEARCHER_THREAD_CONTEXT> m_ctx;
    MOVE m_mv = NULLMOVE;
};

TEST_F(HistoryReduction, LateQuietMovesThatRarelyFailHigh) {
    Prepare(3, 1, 10);
    EXPECT_EQ(Reduce(), TRUE);
    EXPECT_EQ(Reduce(128, 5), FALSE);   // the fifth legal move never
    EXPECT_EQ(Reduce(127), FALSE);      // less than two plies
    EXPECT_EQ(Reduce(128, 6, 16), FALSE); // extended
    EXPECT_EQ(Reduce(128, 6, 0, 2), FALSE); // not a null window
    Prepare(3, 11, 100);                // 11 percent
    EXPECT_EQ(Reduce(), FALSE);
    Prepare(3, 1, 1);                   // cleared statistics: 100 percent
    EXPECT_EQ(Reduce(), FALSE);
}

TEST_F(HistoryReduction, NeitherForcingMovesNorKillers) {
    Prepare(3, 0, 10);
    MOVE mv = m_mv;
    for (uint32_t uFlag : {MOVE_FLAG_CHECKING, MOVE_FLAG_ESCAPING_CHECK}) {
        m_mv.bvFlags = uFlag;
        EXPECT_EQ(Reduce(), FALSE);
    }
    m_mv = mv;
    m_mv.pCaptured = BLACK_PAWN;
    EXPECT_EQ(Reduce(), FALSE);
    m_mv = mv;
    m_ctx->mvKiller[3][1] = mv;
    EXPECT_EQ(Reduce(), FALSE);
    m_ctx->mvKiller[3][1] = NULLMOVE;
    m_ctx->mvKiller[1][0] = mv;  // two plies up
    EXPECT_EQ(Reduce(), FALSE);
    m_ctx->mvKiller[1][0] = NULLMOVE;
    m_ctx->mvKiller[2][0] = mv;  // one ply up does not count
    EXPECT_EQ(Reduce(), TRUE);
}

TEST_F(HistoryReduction, AtPlyOneOnlyItsOwnKillersCount) {
    Prepare(1, 0, 10);
    m_ctx->mvKiller[0][0] = m_mv;
    EXPECT_EQ(Reduce(), TRUE);
    m_ctx->mvKiller[1][0] = m_mv;
    EXPECT_EQ(Reduce(), FALSE);
}

}  // namespace
