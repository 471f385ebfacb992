// The node search: its entry steps, the principal variation, the null move,
// table hits, internal iterative deepening, mate and stalemate.
#include <gtest/gtest.h>

#include "moves_support.h"
#include "position/gamelist.h"
#include "position/generate.h"
#include "position/move.h"
#include "position_support.h"
#include "search/context.h"
#include "search/hash.h"
#include "search/root.h"
#include "search/search.h"
#include "search_support.h"
#include "system/lock.h"

namespace {

class NodeSearch : public testing::Test {
  protected:
    void SetUp() override { PrepareSearchTables(); }
    void TearDown() override { ReleaseSearchTables(); }

    // A context standing at uPly as if a quiet move (or a check) had led there.
    static std::unique_ptr<SEARCHER_THREAD_CONTEXT> NodeAt(const char *szFen, uint32_t uPly, bool fInCheck = false) {
        auto ctx = SearchContext(szFen);
        ctx->uPly = uPly;
        ctx->rgPlyInfo[uPly - 1].mv =
            MakeMoveWord(MoveWord(H3, H4, BLACK_KING, EMPTY, EMPTY, fInCheck ? MOVE_FLAG_CHECKING : 0));
        return ctx;
    }
};

TEST_F(NodeSearch, MateDistanceNarrowsTheWindow) {
    auto ctx = NodeAt("4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 5);
    int32_t a = -INFINITE_SCORE, b = INFINITE_SCORE, s = 0;
    EXPECT_EQ(CommonSearchInit(ctx.get(), &a, &b, &s), FALSE);
    EXPECT_EQ(a, -32760);
    EXPECT_EQ(b, 32761);
    // In check the side to move may be mated right here.
    ctx = NodeAt("4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 5, true);
    a = -INFINITE_SCORE, b = INFINITE_SCORE;
    EXPECT_EQ(CommonSearchInit(ctx.get(), &a, &b, &s), FALSE);
    EXPECT_EQ(a, 5 - INFINITE_SCORE);
    // A window that closes ends the node with the bound.
    a = 32761, b = INFINITE_SCORE;
    EXPECT_EQ(CommonSearchInit(ctx.get(), &a, &b, &s), TRUE);
    EXPECT_EQ(s, 32761);
    EXPECT_EQ(MateDistancePruningCutoff(5, FALSE, &s, &(a = -INFINITE_SCORE), &(b = -32761)), TRUE);
    EXPECT_EQ(s, -32760);
}

TEST_F(NodeSearch, TheLastPlyAndTheQuiescenceLimitEndWithBetaAndNoBestMove) {
    auto ctx = NodeAt("4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 63);
    ctx->rgPlyInfo[63].mvBest = MakeMoveWord(MoveWord(A1, A8, WHITE_ROOK, EMPTY, EMPTY, 0));
    int32_t a = 10, b = 20, s = 0;
    EXPECT_EQ(CommonSearchInit(ctx.get(), &a, &b, &s), TRUE);
    EXPECT_EQ(s, 20);
    EXPECT_EQ(ctx->rgPlyInfo[63].mvBest.uMove, NULLMOVE_WORD);
    ctx = NodeAt("4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 10);
    SetIterationTables(2);
    ctx->sSearchState.uQsearchDepth = 8;
    EXPECT_EQ(CommonSearchInit(ctx.get(), &a, &b, &s), TRUE);
    EXPECT_EQ(s, 20);
    ctx->sSearchState.uQsearchDepth = 7;
    EXPECT_EQ(CommonSearchInit(ctx.get(), &a, &b, &s), FALSE);
}

TEST_F(NodeSearch, KillersTwoPliesDownAreCleared) {
    auto ctx = NodeAt("4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 4);
    const MOVE mv = MakeMoveWord(MoveWord(A1, A2, WHITE_ROOK, EMPTY, EMPTY, 0));
    ctx->mvKiller[6][0] = ctx->mvKiller[6][1] = ctx->mvKiller[5][0] = mv;
    int32_t a = 0, b = 1, s = 0;
    CommonSearchInit(ctx.get(), &a, &b, &s);
    EXPECT_EQ(ctx->mvKiller[6][0].uMove, NULLMOVE_WORD);
    EXPECT_EQ(ctx->mvKiller[6][1].uMove, NULLMOVE_WORD);
    EXPECT_EQ(ctx->mvKiller[5][0].uMove, mv.uMove);
}

TEST_F(NodeSearch, TheTimersArePolledWhenTheMaskedNodeCountIsZero) {
    auto ctx = NodeAt("4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 1);
    AtomicWrite(&g_MoveTimer.uNodeCheckMask, 3);
    g_MoveTimer.dSoftTimeLimit = 0.0;  // long past
    g_MoveTimer.dHardTimeLimit = 0.0;
    int32_t a = 0, b = 1, s = 0;
    for (int i = 1; i <= 3; i++) EXPECT_EQ(CommonSearchInit(ctx.get(), &a, &b, &s), FALSE) << i;
    std::string sOut = CaptureTrace([&] { EXPECT_EQ(CommonSearchInit(ctx.get(), &a, &b, &s), TRUE); });
    EXPECT_EQ(s, INVALID_SCORE);
    EXPECT_NE(sOut.find("HARD TIMER"), std::string::npos) << sOut;
    EXPECT_NE(AtomicRead(&g_MoveTimer.bvFlags) & TIMER_STOP_SEARCH, 0u);
    EXPECT_EQ(ctx->sCounters.u64Nodes, 4u);
}

TEST_F(NodeSearch, BelowOnePlyTheQuiescenceSearchTakesOver) {
    auto ctx = NodeAt("4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 1);
    Search(ctx.get(), -100, 100, 63);
    EXPECT_EQ(ctx->sCounters.u64QNodes, 1u);
    EXPECT_EQ(ctx->sCounters.u64Nodes, 1u);
    EXPECT_EQ(ctx->rgPlyInfo[1].fInQsearch, TRUE);
    // At 64 the node is full width and each child of a quiet move is a quiescence node.
    ctx = NodeAt("4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 1);
    Search(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE, 64);
    EXPECT_EQ(ctx->rgPlyInfo[1].fInQsearch, FALSE);
    EXPECT_GT(ctx->sCounters.u64QNodes, 10u);
    // Checks are extended by a ply, so their children are full width again.
    EXPECT_GT(ctx->sCounters.u64Nodes, ctx->sCounters.u64QNodes + 1);
}

TEST_F(NodeSearch, NullMoveReduction) {
    auto ctx = SearchContext("rn2k3/8/8/8/8/8/8/RN2K3 w - - 0 1");
    const struct {
        uint32_t uDepth, uR;
    } cases[] = {{513, 192}, {512, 192}, {385, 192}, {384, 128}, {64, 128}};
    for (const auto &c : cases) EXPECT_EQ(SelectNullmoveRFactor(ctx.get(), c.uDepth), c.uR) << c.uDepth;
    // With a side down to two pieces (its king counted) only great depth gives 3 plies.
    ctx = SearchContext("r3k3/8/8/8/8/8/8/RN2K3 w - - 0 1");
    EXPECT_EQ(SelectNullmoveRFactor(ctx.get(), 512), 128u);
    EXPECT_EQ(SelectNullmoveRFactor(ctx.get(), 513), 192u);
}

TEST_F(NodeSearch, UpdatePVStopsAtItsEndAndAtTheLastPly) {
    auto ctx = SearchContext("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    const MOVE mv = MakeMoveWord(MoveWord(A1, A2, WHITE_ROOK, EMPTY, EMPTY, 0));
    // A line below without its end: the copy stops at the last entry.
    for (MOVE &m : ctx->rgPlyInfo[1].PV) m = HASHMOVE;
    ctx->rgPlyInfo[0].iKingScore[0] = 12345;
    UpdatePV(ctx.get(), mv);
    EXPECT_EQ(ctx->rgPlyInfo[0].PV[0].uMove, mv.uMove);
    for (uint32_t u = 1; u < MAX_PLY_PER_SEARCH; u++) EXPECT_EQ(ctx->rgPlyInfo[0].PV[u].uMove, HASHMOVE_WORD);
    EXPECT_EQ(ctx->rgPlyInfo[0].iKingScore[0], 12345);
    // A line with an end is copied up to and including it.
    ctx->rgPlyInfo[1].PV[3] = NULLMOVE;
    ctx->rgPlyInfo[0].PV[4] = DRAWMOVE;
    UpdatePV(ctx.get(), mv);
    EXPECT_EQ(ctx->rgPlyInfo[0].PV[3].uMove, NULLMOVE_WORD);
    EXPECT_EQ(ctx->rgPlyInfo[0].PV[4].uMove, DRAWMOVE_WORD);
    // At ply 63 only the move itself; past the last ply nothing.
    ctx->uPly = 63;
    ctx->rgPlyInfo[63].iKingScore[0] = 777;
    UpdatePV(ctx.get(), mv);
    EXPECT_EQ(ctx->rgPlyInfo[63].PV[63].uMove, mv.uMove);
    EXPECT_EQ(ctx->rgPlyInfo[63].iKingScore[0], 777);
    ctx->uPly = 64;
    ctx->rgPlyInfo[64].iKingScore[0] = 778;
    UpdatePV(ctx.get(), mv);
    EXPECT_EQ(ctx->rgPlyInfo[64].iKingScore[0], 778);
}

TEST_F(NodeSearch, ANullMoveChildAtThePlyLimitLeavesNoStaleReply) {
    // At ply 62 the null move's child stands at 63 and ends at once. A best
    // reply left in its record by an earlier search must not be read: here it
    // would claim that the piece which just moved (reduced) makes a threat.
    auto ctx = NodeAt("r1b1k3/pppp4/8/8/8/8/PPPP4/R1B1K3 w - - 0 1", 62);
    ctx->rgPlyInfo[61].mv = MakeMoveWord(MoveWord(B8, C6, BLACK_KNIGHT, EMPTY, EMPTY, 0));
    ctx->rgPlyInfo[61].iExtension = -64;
    ctx->rgPlyInfo[63].mvBest = MakeMoveWord(MoveWord(C6, E5, BLACK_KNIGHT, WHITE_ROOK, EMPTY, 0));
    SetIterationTables(30);
    const int32_t v = Search(ctx.get(), -100, -99, 128);
    EXPECT_GE(ctx->sCounters.u64NullmovesTried, 1u);
    EXPECT_NE(v, -101);
    EXPECT_EQ(ctx->rgPlyInfo[63].mvBest.uMove, NULLMOVE_WORD);
    EXPECT_EQ(ctx->mvNullmoveRefutation[63].uMove, NULLMOVE_WORD);
    EXPECT_EQ(ctx->uPly, 62u);
}

TEST_F(NodeSearch, StalemateIsADrawAndMateIsScoredByPly) {
    auto ctx = NodeAt("k7/8/1Q6/8/8/8/8/K7 b - - 0 1", 1);
    EXPECT_EQ(Search(ctx.get(), -100, 100, 128), 0);
    EXPECT_EQ(ctx->rgPlyInfo[1].PV[1].uMove, DRAWMOVE_WORD);
    ctx = NodeAt("k7/8/1Q6/8/8/8/8/K7 b - - 0 1", 1);
    EXPECT_EQ(Search(ctx.get(), 10, 100, 128), 0);
    EXPECT_EQ(ctx->rgPlyInfo[1].PV[1].uMove, NULLMOVE_WORD);
    ctx = NodeAt("k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", 3, true);
    EXPECT_EQ(Search(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE, 128), 3 - INFINITE_SCORE);
}

TEST_F(NodeSearch, TableHitsWithoutAMoveAfterANullMove) {
    const char *szFen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    for (uint32_t uType : {HASH_LOWER_BOUND, HASH_UPPER_BOUND}) {
        for (FLAG fAfterNull : {FALSE, TRUE}) {
            PrepareSearchTables();
            auto ctx = NodeAt(szFen, 1);
            if (uType == HASH_LOWER_BOUND) StoreLowerBound(NULLMOVE, &ctx->sPosition, 500, 640, FALSE);
            else StoreUpperBound(&ctx->sPosition, -500, 640, FALSE);
            ctx->sSearchState.fAfterNullmove = fAfterNull;
            const int32_t v = Search(ctx.get(), -100, 100, 128);
            const bool fTaken = uType == HASH_UPPER_BOUND || !fAfterNull;
            EXPECT_EQ(ctx->sCounters.u64Nodes == 1, fTaken) << uType << " " << fAfterNull;
            if (fTaken) {
                EXPECT_EQ(v, (uType == HASH_LOWER_BOUND) ? 500 : -500);
            }
        }
    }
}

TEST_F(NodeSearch, AnInternalPassThatFailsHighRanksTheMovesAfterItLast) {
    // Black's queen hangs to the knight; every other move is about even.
    auto ctx = NodeAt("rnb1kbnr/pppp1ppp/8/4p3/3q4/5N2/PPPPPPPP/RNBQKB1R w KQkq - 0 1", 1);
    GenerateMoves(ctx.get(), NULLMOVE, GENERATE_ALL_MOVES);
    MOVE_STACK *pStack = &ctx->sMoveStack;
    const uint32_t uBegin = pStack->uBegin[1], uEnd = pStack->uEnd[1];
    // Two quiet moves first, then the capture, then the rest.
    uint32_t uCapture = uEnd;
    int32_t iNext = 1000;
    for (uint32_t u = uBegin; u < uEnd; u++) {
        const std::string s = MoveText(pStack->rgEntry[u].mvEntry);
        if (s == "f3d4") uCapture = u;
        pStack->rgEntry[u].iSortValue = (s == "a2a3") ? 3000 : (s == "h2h3") ? 2000 : (s == "f3d4") ? 1500 : iNext--;
    }
    ASSERT_NE(uCapture, uEnd);
    const int32_t iBest = RescoreMovesViaSearch(ctx.get(), 300, -50, 50);
    EXPECT_GE(iBest, 50);
    EXPECT_EQ(MoveText(pStack->rgEntry[uBegin + 2].mvEntry), "f3d4");
    for (uint32_t u = uBegin; u < uBegin + 2; u++) {
        EXPECT_LT(pStack->rgEntry[u].iSortValue, 50);
        EXPECT_GT(pStack->rgEntry[u].iSortValue, -INFINITE_SCORE);
    }
    EXPECT_NE(pStack->rgEntry[uBegin + 2].iSortValue & 0x40000000, 0);
    EXPECT_GE(pStack->rgEntry[uBegin + 2].iSortValue & ~0x40000000, 50);
    for (uint32_t u = uBegin + 3; u < uEnd; u++) EXPECT_EQ(pStack->rgEntry[u].iSortValue, -INFINITE_SCORE);
    EXPECT_EQ(ctx->uPly, 1u);
}

// Nodes of a search at ply 1 from fresh tables.
uint64_t NodesOf(const char *szFen, FLAG fVerify, uint64_t *pu64NullTries = nullptr) {
    PrepareSearchTables();
    SetIterationTables(6);
    auto ctx = SearchContext(szFen);
    ctx->uPly = 1;
    ctx->sSearchState.fVerifyNullmove = fVerify;
    Search(ctx.get(), -600, -599, 320);
    if (pu64NullTries != nullptr) *pu64NullTries = ctx->sCounters.u64NullmovesTried;
    return ctx->sCounters.u64Nodes;
}

TEST_F(NodeSearch, NullMovesNeedThreePiecesAndAreVerifiedWithFewerThanFour) {
    uint64_t u64Tries = 0;
    NodesOf("4k3/8/8/8/8/8/8/R3K3 w - - 0 1", TRUE, &u64Tries);
    EXPECT_EQ(u64Tries, 0u);
    // King, rook and knight: the cutoff is checked by a search of its own.
    const char *szThree = "4k3/8/8/8/8/8/8/RN2K3 w - - 0 1";
    EXPECT_GT(NodesOf(szThree, TRUE, &u64Tries), NodesOf(szThree, FALSE));
    EXPECT_GE(u64Tries, 1u);
    // With four pieces nothing is verified.
    const char *szFour = "4k3/8/8/8/8/8/8/RNB1K3 w - - 0 1";
    EXPECT_EQ(NodesOf(szFour, TRUE, &u64Tries), NodesOf(szFour, FALSE));
    EXPECT_GE(u64Tries, 1u);
}

TEST_F(NodeSearch, AStoredMoveThatDoesNotFitTheBoardIsNotTried) {
    // A move word of another position with the same signature: no piece of its kind on its square.
    auto ctx = NodeAt("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 1);
    const MOVE mvForeign = MakeMoveWord(MoveWord(D4, D5, WHITE_QUEEN, EMPTY, EMPTY, 0));
    StoreLowerBound(mvForeign, &ctx->sPosition, -1000, 0, FALSE);
    const POSITION before = ctx->sPosition;
    const int32_t v = Search(ctx.get(), -100, 100, 192);
    EXPECT_LE(std::abs(v), 1000);
    EXPECT_EQ(PositionDifference(before, ctx->sPosition), "");
    // A castling word without the rook or the right is refused as well.
    ctx = NodeAt("4k3/8/8/8/8/8/8/4K3 w - - 0 1", 1);
    StoreLowerBound(MakeMoveWord(MoveWord(E1, G1, WHITE_KING, EMPTY, EMPTY, MOVE_FLAG_SPECIAL)), &ctx->sPosition,
                    -1000, 0, FALSE);
    Search(ctx.get(), -100, 100, 128);
    EXPECT_EQ(ctx->sPosition.rgSquare[E1].pPiece, WHITE_KING);
}

TEST_F(NodeSearch, ThePlyStackDumpShowsThePath) {
    ASSERT_EQ(SetRootPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), TRUE);
    auto ctx = SearchContext("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    GenerateMoves(ctx.get(), NULLMOVE, GENERATE_ALL_MOVES);
    ASSERT_TRUE(MakeMove(ctx.get(), FindMove(ctx.get(), "e2e4")));
    ctx->rgPlyInfo[1].fInQsearch = TRUE;
    GenerateMoves(ctx.get(), NULLMOVE, GENERATE_ALL_MOVES);
    ASSERT_TRUE(MakeMove(ctx.get(), FindMove(ctx.get(), "e7e5")));
    std::string sOut = CaptureTrace([&] { DumpPlyInfoStack(ctx.get(), -5, 7); });
    EXPECT_NE(sOut.find("Current Ply:  2"), std::string::npos) << sOut;
    EXPECT_NE(sOut.find("Current a..b: -5 .. 7\n"), std::string::npos) << sOut;
    EXPECT_NE(sOut.find("Root: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w"), std::string::npos) << sOut;
    EXPECT_NE(sOut.find("Horizon: "), std::string::npos) << sOut;
    EXPECT_NE(sOut.find("Now: rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w"), std::string::npos) << sOut;
    EXPECT_NE(sOut.find(std::string(76, '-')), std::string::npos) << sOut;
}

}  // namespace
