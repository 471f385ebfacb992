// Iterative deepening and the root search: the per-iteration tables, the
// classification of the root, the stops, the depth limits and the order of
// the root moves between passes.
#include <gtest/gtest.h>

#include "moves_support.h"
#include "position/generate.h"
#include "position/move.h"
#include "position/piece.h"
#include "position_support.h"
#include "root_support.h"
#include "search/iterate.h"
#include "search/root.h"
#include "search/search.h"
#include "search_support.h"
#include "system/lock.h"
#include "system/unix.h"

namespace {

// Tests the deepening loop and, below it, single passes over the root moves. Run builds a fresh
// context, calls Iterate and keeps the context, so that a test can read the chosen move, score,
// depth and line afterwards. RootPasses skips the loop: it generates the root list and the depth
// tables itself, then calls RootSearch with a window of its choice. The move timer, the options
// and the per-depth tables are globals, so a test that runs several searches must reset the stop
// flags between them.
class Iteration : public RootTest {
  protected:
    // Iterate on the position, its output captured.
    uint32_t Run(const char *szFen, std::string *psOut = nullptr) {
        // Replaces the context of an earlier Run, which is freed here; references into the old one
        // must not be kept.
        m_ctx = SearchContext(szFen);
        uint32_t uCode = 0;
        std::string s = CaptureTrace([&] { uCode = Iterate(m_ctx.get()); });
        if (psOut != nullptr) *psOut = s;
        return uCode;
    }
    // The move is legal in the context's root position.
    bool IsLegal(MOVE mv) {
        // The null move is ruled out before anything is made. The move is taken back through the
        // record at ply 0, so the position is unchanged when the test goes on.
        if (mv.uMove == NULLMOVE_WORD || !MakeUserMove(m_ctx.get(), mv)) return false;
        UnmakeMove(m_ctx.get(), m_ctx->rgPlyInfo[0].mv);
        return true;
    }
    std::unique_ptr<SEARCHER_THREAD_CONTEXT> m_ctx;
};

TEST(IterationTables, ReductionsAndSplitPermissionByDepth) {
    PrepareIterationTables(1);
    EXPECT_EQ(g_uIterateDepth, 1u);
    EXPECT_EQ(g_uHardExtendLimit, 4u);
    // The steps lie at 2, 2.5, 3 and 4 times the depth, as the depth 10 loop below shows with 20,
    // 25, 30 and 40. At depth 1 the 2.5 is cut to 2, so the value 16 has no ply of its own and
    // index 2 goes straight to 32.
    const uint32_t d1[] = {0, 0, 32, 48, 320, 320};
    for (uint32_t x = 0; x < ArrayLength(d1); x++) EXPECT_EQ(g_uExtensionReduction[x], d1[x]) << x;
    EXPECT_EQ(g_fCanSplit[0], FALSE);
    for (uint32_t x = 1; x < MAX_PLY_PER_SEARCH; x++) EXPECT_EQ(g_fCanSplit[x], TRUE) << x;

    PrepareIterationTables(10);
    for (uint32_t x = 0; x < MAX_PLY_PER_SEARCH; x++) {
        const uint32_t r = (x < 20) ? 0 : (x < 25) ? 16 : (x < 30) ? 32 : (x < 40) ? 48 : 320;
        EXPECT_EQ(g_uExtensionReduction[x], r) << x;
        EXPECT_EQ(g_fCanSplit[x], (x >= 1) ? TRUE : FALSE) << x;
    }
    // The first ply that may split moves down the tree as the depth grows: 1 at depth 10, 2 at
    // depth 11 and 4 at depth 20.
    PrepareIterationTables(11);
    EXPECT_EQ(g_fCanSplit[1], FALSE);
    EXPECT_EQ(g_fCanSplit[2], TRUE);
    PrepareIterationTables(20);
    EXPECT_EQ(g_fCanSplit[3], FALSE);
    EXPECT_EQ(g_fCanSplit[4], TRUE);
}

TEST(IterationTables, SortLimitsByPly) {
    InitializeSearchDepthArray();
    const uint32_t expected[] = {0, 17, 12, 9, 7, 6, 5, 5};
    for (uint32_t x = 0; x < ArrayLength(expected); x++) EXPECT_EQ(g_uSearchSortLimits[x], expected[x]) << x;
    // The limit stays at 5 from ply 6 on to the last entry checked, rather than falling further.
    EXPECT_EQ(g_uSearchSortLimits[63], 5u);
}

TEST_F(Iteration, TheDepthLimitIsKeptBetweenOneAndSixtyThree) {
    // Pairs of requested and effective limit. Zero is raised to 1, and anything above 63 is
    // lowered to it, including the largest unsigned value, which must not be taken for a negative
    // number.
    const uint32_t cases[][2] = {{0, 1}, {1, 1}, {5, 5}, {63, 63}, {64, 63}, {4095, 63}, {0xFFFFFFFF, 63}};
    for (const auto &c : cases) {
        g_Options.uSearchDepthLimit = c[0];
        EXPECT_EQ(IterationLimit(), c[1]) << c[0];
    }
}

// Iterate reports a finished game through its return code alone. The node count of zero shows that
// this is settled before any search.
TEST_F(Iteration, ARootWithoutALegalMoveIsClassifiedSilently) {
    struct CASE {
        const char *szFen;
        uint32_t uCode;
    };
    const CASE cases[] = {
        {"6k1/8/8/8/8/8/5PPP/r5K1 w - - 0 1", GAME_END_WHITE_MATED},
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", GAME_END_BLACK_MATED},
        {"k7/8/1Q6/8/8/8/8/K7 b - - 0 1", GAME_END_STALEMATE},
    };
    for (const CASE &c : cases) {
        std::string s;
        EXPECT_EQ(Run(c.szFen, &s), c.uCode) << c.szFen;
        EXPECT_EQ(s, "") << c.szFen;
        EXPECT_EQ(m_ctx->sCounters.u64Nodes, 0u);
    }
}

TEST_F(Iteration, MateInOneStopsAsAForcedMate) {
    std::string s;
    EXPECT_EQ(Run("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", &s), GAME_END_NONE);
    EXPECT_EQ(MoveText(m_ctx->mvRootMove), "a1a8");
    // The mate is one half-move away, so the score lies 1 below INFINITE_SCORE.
    EXPECT_EQ(m_ctx->iRootScore, INFINITE_SCORE - 1);
    // An iteration searches the root half a ply deeper than its number, so the first one runs at
    // one and a half plies.
    EXPECT_EQ(m_ctx->uRootDepth, ONE_PLY + ONE_PLY / 2);
    EXPECT_EQ(MoveText(m_ctx->rgPlyInfo[0].PV[0]), "a1a8");
    EXPECT_EQ(s, "FORCED MATE --> stop searching now\n");
    EXPECT_NE(g_MoveTimer.bvFlags & TIMER_STOP_SEARCH, 0u);
    EXPECT_EQ(g_Options.u64LastSearchNodes, m_ctx->sCounters.u64Nodes);
}

TEST_F(Iteration, ASingleLegalMoveIsPlayedWithoutASearchAndStillRecordsTheEnd) {
    // A marker value that a real count has to overwrite. The end time is zeroed for the same
    // reason, so that stale data cannot pass for a recorded end.
    g_Options.u64LastSearchNodes = 12345;
    g_MoveTimer.dEndTime = 0;
    const double dBefore = SystemTimeStamp();
    std::string s;
    // The king's one legal move is to take the rook on a2: b1 is covered by the rook on h1 and b2
    // by the rook on a2.
    EXPECT_EQ(Run("k7/8/8/8/8/8/r7/K6r w - - 0 1", &s), GAME_END_NONE);
    EXPECT_EQ(s, "ONLY MOVE --> stop searching now\n");
    EXPECT_EQ(MoveText(m_ctx->mvRootMove), "a1a2");
    EXPECT_EQ(m_ctx->iRootScore, 0);
    // A depth of zero, like the score of zero, marks a move chosen without a finished iteration.
    EXPECT_EQ(m_ctx->uRootDepth, 0u);
    EXPECT_STREQ(m_ctx->szLastPV, "only");
    EXPECT_EQ(MoveText(m_ctx->rgPlyInfo[0].PV[0]), "a1a2");
    EXPECT_EQ(m_ctx->rgPlyInfo[0].PV[1].uMove, NULLMOVE_WORD);
    EXPECT_EQ(g_MoveTimer.bvFlags, TIMER_STOP_SEARCH | TIMER_OBVIOUS_MOVE);
    EXPECT_EQ(g_Options.u64LastSearchNodes, m_ctx->sCounters.u64Nodes);
    EXPECT_GE(g_MoveTimer.dEndTime, dBefore);

    // While pondering the search is not stopped: the prediction may still come true.
    AtomicWrite(&g_MoveTimer.bvFlags, 0);
    // The stop flag of the first run was cleared above, so the check below can tell that this run
    // sets the obvious-move flag without it.
    g_Options.fPonderingNow = TRUE;
    EXPECT_EQ(Run("k7/8/8/8/8/8/r7/K6r w - - 0 1", &s), GAME_END_NONE);
    EXPECT_EQ(s, "ONLY PONDER --> move immediately if prediction correct.\n");
    EXPECT_EQ(g_MoveTimer.bvFlags, TIMER_OBVIOUS_MOVE);
}

// Stops the search in two ways, by a flag set beforehand and by a clock that has run out. Iterate
// must hand back a legal move in both cases, since the caller has to play something.
TEST_F(Iteration, ASearchStoppedBeforeItsFirstRootMoveStillHasALegalMove) {
    const char *fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        // The best-sorted move, the knight taking the queen, is pinned.
        "4k3/8/8/8/1b2q3/2N5/3K4/8 w - - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    };
    for (const char *szFen : fens) {
        SCOPED_TRACE(szFen);
        // "?" before the search, and a clock that has run out at the first poll.
        AtomicWrite(&g_MoveTimer.bvFlags, TIMER_STOP_SEARCH);
        EXPECT_EQ(Run(szFen), GAME_END_NONE);
        EXPECT_TRUE(IsLegal(m_ctx->mvRootMove)) << MoveText(m_ctx->mvRootMove);
        EXPECT_TRUE(IS_SAME_MOVE(m_ctx->rgPlyInfo[0].PV[0], m_ctx->mvRootMove));

        AtomicWrite(&g_MoveTimer.bvFlags, 0);
        AtomicWrite(&g_MoveTimer.uNodeCheckMask, 0);
        g_MoveTimer.dStartTime = SystemTimeStamp();
        // Both limits equal the start time, so they have already passed when the search first
        // looks at the clock. The soft one is expected to be reported.
        g_MoveTimer.dSoftTimeLimit = g_MoveTimer.dHardTimeLimit = g_MoveTimer.dStartTime;
        std::string s;
        EXPECT_EQ(Run(szFen, &s), GAME_END_NONE);
        EXPECT_EQ(s.rfind("SOFT TIMER (", 0), 0u) << s;
        EXPECT_EQ(m_ctx->uRootDepth, 0u) << "no root move finished";
        // It is the move the root search took first (the list is read before
        // the legality tests generate it again).
        const MOVE_STACK_ENTRY first = m_ctx->sMoveStack.rgEntry[m_ctx->sMoveStack.uBegin[0]];
        // The entry is marked as searched although its search was cut short, so the flag does not
        // prove that a score exists.
        EXPECT_NE(first.bvEntryFlags & ENTRY_FLAG_SEARCHED, 0u);
        EXPECT_TRUE(IsLegal(m_ctx->mvRootMove)) << MoveText(m_ctx->mvRootMove);
        // In the pinned-knight position the first entry can be an illegal capture. The comparison
        // is then skipped, while the legality check above still holds.
        if (IsLegal(first.mvEntry)) {
            EXPECT_TRUE(IS_SAME_MOVE(first.mvEntry, m_ctx->mvRootMove));
        }
        // The limits, the poll mask and the flags go back to normal, because the next position
        // starts with the flag test and must not run into this expired clock.
        g_MoveTimer.dSoftTimeLimit = g_MoveTimer.dHardTimeLimit = NO_TIME_LIMIT;
        AtomicWrite(&g_MoveTimer.uNodeCheckMask, 0x7FFF);
        AtomicWrite(&g_MoveTimer.bvFlags, 0);
    }
}

TEST_F(Iteration, ADepthLimitOfZeroSearchesOnePly) {
    g_Options.uSearchDepthLimit = 0;
    std::string s;
    EXPECT_EQ(Run("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", &s), GAME_END_NONE);
    EXPECT_EQ(s, "DEPTH LIMIT --> stop searching now\n");
    EXPECT_EQ(g_uIterateDepth, 1u);
    // The limit of 0 counts as 1, which gives the one and a half plies of a first iteration.
    EXPECT_EQ(m_ctx->uRootDepth, ONE_PLY + ONE_PLY / 2);
    EXPECT_TRUE(IsLegal(m_ctx->mvRootMove));
}

TEST_F(Iteration, NoIterationGoesPastSixtyThree) {
    // A drawn ending that every node recognizes: only the depth limit ends it.
    g_Options.uSearchDepthLimit = 4095;
    std::string s;
    EXPECT_EQ(Run("k7/8/8/8/8/8/8/K7 w - - 0 1", &s), GAME_END_NONE);
    // The requested 4095 is cut to MAX_ITERATIONS. Two bare kings never give a forced mate, so no
    // other stop gets in first.
    EXPECT_EQ(g_uIterateDepth, MAX_ITERATIONS);
    EXPECT_EQ(m_ctx->uRootDepth, MAX_ITERATIONS * ONE_PLY + ONE_PLY / 2);
    EXPECT_EQ(s, "DEPTH LIMIT --> stop searching now\n");
    EXPECT_TRUE(IsLegal(m_ctx->mvRootMove));
}

TEST_F(Iteration, EachDepthUpToTheLimitIsSearched) {
    g_Options.uSearchDepthLimit = 4;
    std::string s;
    EXPECT_EQ(Run("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8", &s), GAME_END_NONE);
    EXPECT_EQ(g_uIterateDepth, 4u);
    // The half ply is added once, not per iteration: depth 4 gives four and a half plies.
    EXPECT_EQ(m_ctx->uRootDepth, 4 * ONE_PLY + ONE_PLY / 2);
    EXPECT_EQ(s, "DEPTH LIMIT --> stop searching now\n");
    EXPECT_TRUE(IsLegal(m_ctx->mvRootMove));
    EXPECT_TRUE(IS_SAME_MOVE(m_ctx->rgPlyInfo[0].PV[0], m_ctx->mvRootMove));
    // The line shown last starts with the move played.
    EXPECT_EQ(std::string(m_ctx->szLastPV).rfind(SanOf(m_ctx.get(), m_ctx->mvRootMove), 0), 0u) << m_ctx->szLastPV;
}

class RootPasses : public Iteration {
  protected:
    // Prepares a direct call of RootSearch, which works on a root list that is already generated.
    // A side in check gets escapes instead of the full move list. The tables are set for depth 2,
    // matching the two and a half plies most of these tests search.
    void Prepare(const char *szFen) {
        m_ctx = SearchContext(szFen);
        const POSITION *pos = &m_ctx->sPosition;
        GenerateMoves(m_ctx.get(), NULLMOVE, InCheck(pos, pos->uToMove) ? GENERATE_ESCAPES : GENERATE_ALL_MOVES);
        PrepareIterationTables(2);
    }
    std::vector<MOVE_STACK_ENTRY> Entries() { return CurrentList(m_ctx.get()); }
};

TEST_F(RootPasses, AFullPassMarksEveryMoveAndPutsTheBestFirstNextTime) {
    Prepare("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8");
    int32_t v = 0;
    // The window is fully open, so the pass can neither fail low nor fail high and has to go
    // through the whole list.
    CaptureTrace([&] { v = RootSearch(m_ctx.get(), -INFINITE_SCORE, INFINITE_SCORE, 2 * ONE_PLY + ONE_PLY / 2); });
    EXPECT_GT(v, -INFINITE_SCORE);
    EXPECT_EQ(m_ctx->iRootScore, v);
    uint32_t uBest = 0;
    for (const MOVE_STACK_ENTRY &e : Entries()) {
        EXPECT_NE(e.bvEntryFlags & ENTRY_FLAG_SEARCHED, 0u);
        // The best move is recognized by its sort value. Exactly one entry may carry it, or the
        // order of the next pass would be ambiguous.
        if (e.iSortValue == ROOT_SORT_BEST) {
            uBest++;
            EXPECT_TRUE(IS_SAME_MOVE(e.mvEntry, m_ctx->mvRootMove));
        }
    }
    EXPECT_EQ(uBest, 1u);
    // A second pass searches the best move first and keeps just one best.
    for (uint32_t i = m_ctx->sMoveStack.uBegin[0]; i < m_ctx->sMoveStack.uEnd[0]; i++) {
        // The flags of the first pass would otherwise mark the moves as already done for the
        // second.
        m_ctx->sMoveStack.rgEntry[i].bvEntryFlags &= ~ENTRY_FLAG_SEARCHED;
    }
    // Copied now because the second pass may settle on another root move. What is tested is that
    // the old best was taken first, not that it stays best.
    const MOVE mvFirst = m_ctx->mvRootMove;
    CaptureTrace([&] { RootSearch(m_ctx.get(), -INFINITE_SCORE, INFINITE_SCORE, 2 * ONE_PLY + ONE_PLY / 2); });
    EXPECT_TRUE(IS_SAME_MOVE(m_ctx->sMoveStack.rgEntry[m_ctx->sMoveStack.uBegin[0]].mvEntry, mvFirst));
    uBest = 0;
    for (const MOVE_STACK_ENTRY &e : Entries()) uBest += (e.iSortValue == ROOT_SORT_BEST) ? 1 : 0;
    EXPECT_EQ(uBest, 1u);
}

TEST_F(RootPasses, AFailHighReturnsAtOnceAndLeavesItsMoveToBeSearchedAgain) {
    Prepare("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8");
    int32_t v = 0;
    // With beta at -30000 any ordinary score is enough to fail high, so the first move already
    // ends the pass. That is why both cutoff counters must read 1.
    CaptureTrace([&] { v = RootSearch(m_ctx.get(), -INFINITE_SCORE, -30000, 2 * ONE_PLY + ONE_PLY / 2); });
    EXPECT_GE(v, -30000);
    EXPECT_EQ(m_ctx->sCounters.u64BetaCutoffs, 1u);
    EXPECT_EQ(m_ctx->sCounters.u64BetaCutoffsOnFirstMove, 1u);
    uint32_t uSearched = 0;
    for (const MOVE_STACK_ENTRY &e : Entries()) uSearched += (e.bvEntryFlags & ENTRY_FLAG_SEARCHED) ? 1 : 0;
    // Even the move that failed high stays unmarked, so a repeat with a wider window will search
    // it again.
    EXPECT_EQ(uSearched, 0u);
    // A fail-high line carries only the move that failed high.
    EXPECT_EQ(std::string(m_ctx->szLastPV).rfind(SanOf(m_ctx.get(), m_ctx->mvRootMove), 0), 0u) << m_ctx->szLastPV;
    EXPECT_EQ(std::string(m_ctx->szLastPV).find(' '), std::string::npos) << m_ctx->szLastPV;
}

TEST_F(RootPasses, APassThatFailsLowRaisesNoBestMove) {
    Prepare("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8");
    // Cleared so that a null move after the pass proves that RootSearch left it alone.
    m_ctx->mvRootMove = NULLMOVE;
    int32_t v = 0;
    // Alpha at 30000 is out of reach for this quiet middlegame, so no move can raise it. The ply
    // record still names a best move, but the root move must not be taken from such a pass.
    CaptureTrace([&] { v = RootSearch(m_ctx.get(), 30000, INFINITE_SCORE, 2 * ONE_PLY + ONE_PLY / 2); });
    EXPECT_LE(v, 30000);
    EXPECT_EQ(m_ctx->mvRootMove.uMove, NULLMOVE_WORD);
    EXPECT_NE(m_ctx->rgPlyInfo[0].mvBest.uMove, NULLMOVE_WORD);
}

TEST_F(RootPasses, AStoppedPassReturnsNoScore) {
    Prepare("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    AtomicWrite(&g_MoveTimer.bvFlags, TIMER_STOP_SEARCH);
    // A stopped pass has no usable result, so callers must test for INVALID_SCORE before they
    // compare the value with a window.
    EXPECT_EQ(RootSearch(m_ctx.get(), -INFINITE_SCORE, INFINITE_SCORE, 3 * ONE_PLY), INVALID_SCORE);
}

}  // namespace
