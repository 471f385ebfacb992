// Split records and helper threads: start-up and shutdown, one split made by
// hand at a node (alone, with helpers, cut off, refused), and the busy report.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "control/main.h"
#include "eval/eval.h"
#include "moves_support.h"
#include "parallel_support.h"
#include "position/move.h"
#include "position/gamelist.h"
#include "search/hash.h"
#include "search/root.h"
#include "search/search.h"
#include "system/unix.h"

#if QUORVEL_MP
#include "parallel/split.h"

namespace {

// A quiet middlegame, and one where white wins a lot with any sensible move.
const char *const MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8";
const char *const WHITE_WINS = "4k3/ppp2ppp/8/8/8/8/PPP2PPP/RQ2K2R w - - 0 1";

// The result of one split made by hand, with the caller's variables before and after.
struct SPLIT_RESULT {
    int32_t iReturned;
    int32_t iAlpha;
    int32_t iBest;
    MOVE mvBest;
};

// Splits the node at the context's ply over its whole list, as if a first move had scored iBest.
SPLIT_RESULT SplitWholeList(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta, int32_t iBest,
                            uint32_t uDepth) {
    SPLIT_RESULT s = {0, iAlpha, iBest, NULLMOVE};
    const uint32_t uFirst = ctx->sMoveStack.uBegin[ctx->uPly];
    s.iReturned = StartParallelSearch(ctx, &s.iAlpha, iBeta, &s.iBest, &s.mvBest, uFirst, 0, uDepth);
    return s;
}

// The clock has run out: a thread stops the search at its next look at the
// clock, once per uCheckMask + 1 of its nodes.
void ExpireClock(uint32_t uCheckMask) {
    AtomicWrite(&g_MoveTimer.uNodeCheckMask, uCheckMask);
    g_MoveTimer.dSoftTimeLimit = 0;
    g_MoveTimer.dHardTimeLimit = 0;
}

// The move timer of a search without limits, not stopped.
void UnlimitedClock() {
    g_MoveTimer.dSoftTimeLimit = NO_TIME_LIMIT;
    g_MoveTimer.dHardTimeLimit = NO_TIME_LIMIT;
    AtomicWrite(&g_MoveTimer.uNodeCheckMask, NODE_MASK_NORMAL);
    AtomicWrite(&g_MoveTimer.bvFlags, 0);
}

class SplitRecords : public ParallelTest {};

TEST_F(SplitRecords, OneSearcherThreadStartsNoHelper) {
    g_Options.uSearcherThreads = 1;
    EXPECT_EQ(InitializeParallelSearch(), FALSE);
    EXPECT_EQ(g_uNumHelperThreads, 0u);
    EXPECT_EQ(AtomicRead(&g_uNumHelpersAvailable), 0u);
    EXPECT_EQ(g_HelperThreads, nullptr);
    // With no helper announced the node search never asks for a split.
    auto ctx = ContextAtOfficialRoot(MIDDLEGAME);
    ROOT_RESULT r = IterateTo(ctx.get(), 5);
    EXPECT_NE(r.iScore, INVALID_SCORE);
    EXPECT_EQ(ctx->sCounters.uSplits, 0u);
    EXPECT_EQ(CleanupParallelSearch(), TRUE);
}

TEST_F(SplitRecords, HelpersStartIdleAndCleanupJoinsEveryOne) {
    for (uint32_t uThreads : {2u, 4u}) {
        StartHelpers(uThreads);
        EXPECT_EQ(ParallelSearchSettles(), TRUE);
        std::set<uint32_t> handles;
        for (uint32_t u = 0; u < g_uNumHelperThreads; u++) {
            const HELPER_THREAD *pHelper = &g_HelperThreads[u];
            handles.insert(pHelper->uHandle);
            EXPECT_EQ(pHelper->sContext.uThreadNumber, u + 1);
            EXPECT_EQ(AtomicRead(&pHelper->uSplitIndex), HELPER_IDLE);
        }
        EXPECT_EQ(handles.size(), uThreads - 1);
        // A second start while the helpers run changes nothing.
        EXPECT_EQ(InitializeParallelSearch(), FALSE);
        EXPECT_EQ(g_uNumHelperThreads, uThreads - 1);

        testing::internal::CaptureStdout();
        EXPECT_EQ(CleanupParallelSearch(), TRUE);
        const std::string sOut = testing::internal::GetCapturedStdout();
        EXPECT_EQ(g_uNumHelperThreads, 0u);
        EXPECT_EQ(g_HelperThreads, nullptr);
        EXPECT_EQ(AtomicRead(&g_uNumHelpersAvailable), 0u);
        // Every helper said goodbye and has ended with exit value 0.
        size_t uLines = 0;
        for (size_t p = sOut.find("HELPER THREAD: thread terminating.\n"); p != std::string::npos;
             p = sOut.find("HELPER THREAD: thread terminating.\n", p + 1)) {
            uLines++;
        }
        EXPECT_EQ(uLines, uThreads - 1);
        for (uint32_t uHandle : handles) {
            uint32_t uCode = 1;
            EXPECT_EQ(SystemGetThreadExitCode(uHandle, &uCode), TRUE);
            EXPECT_EQ(uCode, 0u);
        }
    }
}

TEST_F(SplitRecords, AHelperThatLeftOnExitIsNeverGivenWork) {
    StartHelpers(4);
    auto ctx = ContextAtOfficialRoot(MIDDLEGAME);
    AtomicWrite(&g_fExitProgram, TRUE);
    // Idle helpers leave at once and no longer count as available.
    while (AtomicRead(&g_uNumHelpersAvailable) != 0) std::this_thread::yield();
    SetIterationTables(4);
    GenerateNodeMoves(ctx.get());
    SPLIT_RESULT s = SplitWholeList(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE, -INFINITE_SCORE, 2 * ONE_PLY);
    EXPECT_GE(s.iReturned, -INFINITE_SCORE);
    EXPECT_LE(s.iReturned, INFINITE_SCORE);
    for (uint32_t u = 0; u < g_uNumHelperThreads; u++) EXPECT_EQ(AtomicRead(&g_HelperThreads[u].uSplitIndex), HELPER_GONE);
    EXPECT_EQ(ParallelSearchSettles(), TRUE);
    testing::internal::CaptureStdout();
    EXPECT_EQ(CleanupParallelSearch(), TRUE);
    testing::internal::GetCapturedStdout();
    AtomicWrite(&g_fExitProgram, FALSE);
}

// Splits at the root of every mate in two: the record's moves, searched by all
// threads, give the mate score and a mating first move.
TEST_F(SplitRecords, ASplitAtTheRootOfAMateFindsTheMate) {
    for (uint32_t uThreads : {1u, 4u}) {
        StartHelpers(uThreads);
        for (const PROBLEM &p : Problems("mate2")) {
            auto ctx = ContextAtOfficialRoot(p.sFen);
            ClearHashTable();
            SetIterationTables(4);
            GenerateNodeMoves(ctx.get());
            ctx->sSearchState.fVerifyNullmove = TRUE;
            SPLIT_RESULT s = SplitWholeList(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE, -INFINITE_SCORE,
                                            4 * ONE_PLY + ONE_PLY / 2);
            EXPECT_EQ(s.iReturned, INFINITE_SCORE - 3) << p.sId << " threads " << uThreads;
            EXPECT_EQ(s.iBest, s.iReturned) << p.sId;
            EXPECT_EQ(s.iAlpha, s.iReturned) << p.sId;
            // The node's line starts with the best move and can be played.
            EXPECT_TRUE(IS_SAME_MOVE(ctx->rgPlyInfo[0].PV[0], s.mvBest)) << p.sId;
            EXPECT_TRUE(LineIsPlayable(ctx.get())) << p.sId;
            EXPECT_EQ(ctx->uPly, 0u);
            EXPECT_EQ(ctx->sMoveStack.uBegin[0], 0u);
            // With helpers the threads split again below the root.
            if (uThreads == 1) {
                EXPECT_EQ(ctx->sCounters.uSplits, 1u);
            }
            EXPECT_GE(ctx->sCounters.uSplits, 1u);
            EXPECT_EQ(ParallelSearchSettles(), TRUE) << p.sId;
        }
        CleanupParallelSearch();
    }
}

// A node below a root move: the helpers replay the path from the official root.
TEST_F(SplitRecords, ABetterMoveInsideTheWindowBecomesTheNodesLineAndAlpha) {
    for (uint32_t uThreads : {1u, 2u, 4u}) {
        StartHelpers(uThreads);
        auto ctx = ContextAtOfficialRoot(MIDDLEGAME);
        SetIterationTables(5);
        MakeMoveText(ctx.get(), "e2d3");
        MakeMoveText(ctx.get(), "b7b6");
        GenerateNodeMoves(ctx.get());
        const uint32_t uNodes = static_cast<uint32_t>(ctx->sCounters.u64Nodes);
        SPLIT_RESULT s = SplitWholeList(ctx.get(), -INFINITE_SCORE + 2, INFINITE_SCORE - 2, -INFINITE_SCORE,
                                        3 * ONE_PLY);
        EXPECT_GT(s.iReturned, -INFINITE_SCORE + 2);
        EXPECT_LT(s.iReturned, INFINITE_SCORE - 2);
        EXPECT_EQ(s.iAlpha, s.iReturned);
        EXPECT_EQ(s.iBest, s.iReturned);
        EXPECT_TRUE(IS_SAME_MOVE(ctx->rgPlyInfo[2].PV[2], s.mvBest));
        EXPECT_TRUE(LineIsPlayable(ctx.get()));
        // Every thread's nodes came back to the master.
        EXPECT_GT(ctx->sCounters.u64Nodes, uNodes);
        EXPECT_EQ(ctx->uPly, 2u);
        EXPECT_EQ(ctx->pSplitInfo[0], nullptr);
        EXPECT_EQ(ParallelSearchSettles(), TRUE);
        CleanupParallelSearch();
    }
}

TEST_F(SplitRecords, AFailHighStopsEveryThreadAndLeavesAlphaAndLine) {
    for (uint32_t uThreads : {1u, 4u}) {
        StartHelpers(uThreads);
        auto ctx = ContextAtOfficialRoot(WHITE_WINS);
        SetIterationTables(6);
        MakeMoveText(ctx.get(), "h2h3");
        MakeMoveText(ctx.get(), "h7h6");
        GenerateNodeMoves(ctx.get());
        const MOVE mvMark = HASHMOVE;
        ctx->rgPlyInfo[2].PV[2] = mvMark;
        const int32_t iAlpha = -100, iBeta = -99;
        SPLIT_RESULT s = SplitWholeList(ctx.get(), iAlpha, iBeta, iAlpha - 1, 5 * ONE_PLY);
        EXPECT_GE(s.iReturned, iBeta);
        EXPECT_LE(s.iReturned, INFINITE_SCORE);
        EXPECT_EQ(s.iBest, s.iReturned);
        EXPECT_NE(s.mvBest.uMove, NULLMOVE_WORD);
        EXPECT_EQ(s.iAlpha, iAlpha);
        EXPECT_EQ(ctx->rgPlyInfo[2].PV[2].uMove, mvMark.uMove);
        EXPECT_EQ(ctx->sCounters.uSplitsTerminated, 1u);
        // The cutoff move is one of the node's moves.
        bool fFound = false;
        for (uint32_t u = ctx->sMoveStack.uBegin[2]; u < ctx->sMoveStack.uEnd[2]; u++) {
            if (IS_SAME_MOVE(ctx->sMoveStack.rgEntry[u].mvEntry, s.mvBest)) fFound = true;
        }
        EXPECT_TRUE(fFound);
        EXPECT_EQ(ParallelSearchSettles(), TRUE);
        CleanupParallelSearch();
    }
}

// Every searching thread looks at the clock once per so many of its own
// nodes. A helper's count runs on from split to split: one that started again
// at each split would seldom get there, and the search would overrun its time.
TEST_F(SplitRecords, AHelperLooksAtTheClockWhenItsCountComesRoundAcrossSplits) {
    StartHelpers(2);
    auto ctx = ContextAtOfficialRoot(MIDDLEGAME);
    SetIterationTables(5);
    GenerateNodeMoves(ctx.get());
    // The clock has run out. The helper's next node is its turn to look; the
    // master's turn is further away than the whole split.
    constexpr uint32_t CHECK_MASK = 0xFFFFF;
    ExpireClock(CHECK_MASK);
    g_HelperThreads[0].sContext.sCounters.u64Nodes = CHECK_MASK;
    ctx->sCounters.u64Nodes = 1;
    testing::internal::CaptureStdout();
    SplitWholeList(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE, -INFINITE_SCORE, 4 * ONE_PLY);
    const std::string sOut = testing::internal::GetCapturedStdout();
    EXPECT_NE(AtomicRead(&g_MoveTimer.bvFlags) & TIMER_STOP_SEARCH, 0u);
    EXPECT_NE(sOut.find("HARD TIMER"), std::string::npos) << sOut;
    EXPECT_EQ(ParallelSearchSettles(), TRUE);
    // The master, waiting for the helper, would also see the clock in the
    // end; the helper's own count shows that the look was its turn.
    EXPECT_GE(g_HelperThreads[0].sContext.sCounters.u64Nodes, CHECK_MASK);
    UnlimitedClock();
}

// A master whose own moves are done waits for the threads still on its
// record, and looks at the clock meanwhile, so that a helper's long last move
// does not keep the search past its time. The test plays a helper that stays
// on the record until the stop comes, or until it gives up after a long while.
TEST_F(SplitRecords, AMasterWaitingForItsHelpersLooksAtTheClock) {
    StartHelpers(1);
    auto ctx = ContextAtOfficialRoot(MIDDLEGAME);
    SetIterationTables(5);
    GenerateNodeMoves(ctx.get());
    // The clock has run out, and no node count comes round to a look at it.
    constexpr uint32_t CHECK_MASK = 0xFFFFFFF;
    ExpireClock(CHECK_MASK);
    ctx->sCounters.u64Nodes = 1;
    bool fStopSeen = false;
    std::thread stayer([&fStopSeen] {
        SPLIT_INFO *r = &g_SplitInfo[0];
        while (AtomicRead(&r->uNumThreadsWorking) == 0) std::this_thread::yield();
        AcquireSpinLock(&r->uLock);
        AtomicWrite(&r->uNumThreadsWorking, AtomicRead(&r->uNumThreadsWorking) + 1);
        ReleaseSpinLock(&r->uLock);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(AtomicRead(&g_MoveTimer.bvFlags) & TIMER_STOP_SEARCH) && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::yield();
        }
        fStopSeen = (AtomicRead(&g_MoveTimer.bvFlags) & TIMER_STOP_SEARCH) != 0;
        AcquireSpinLock(&r->uLock);
        AtomicWrite(&r->uNumThreadsWorking, AtomicRead(&r->uNumThreadsWorking) - 1);
        ReleaseSpinLock(&r->uLock);
    });
    testing::internal::CaptureStdout();
    SplitWholeList(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE, -INFINITE_SCORE, 5 * ONE_PLY);
    const std::string sOut = testing::internal::GetCapturedStdout();
    stayer.join();
    EXPECT_TRUE(fStopSeen);
    EXPECT_NE(sOut.find("HARD TIMER"), std::string::npos) << sOut;
    EXPECT_EQ(ParallelSearchSettles(), TRUE);
    UnlimitedClock();
}

TEST_F(SplitRecords, RefusedSplitsChangeNothing) {
    StartHelpers(2);
    auto ctx = ContextAtOfficialRoot(MIDDLEGAME);
    SetIterationTables(4);
    MakeMoveText(ctx.get(), "a2a3");
    GenerateNodeMoves(ctx.get());
    const uint32_t uBegin = ctx->sMoveStack.uBegin[1];
    auto ExpectRefused = [&](const char *szWhy) {
        SPLIT_RESULT s = SplitWholeList(ctx.get(), 10, 20, 5, 3 * ONE_PLY);
        EXPECT_EQ(s.iReturned, INVALID_SCORE) << szWhy;
        EXPECT_EQ(s.iAlpha, 10) << szWhy;
        EXPECT_EQ(s.iBest, 5) << szWhy;
        EXPECT_EQ(s.mvBest.uMove, NULLMOVE_WORD) << szWhy;
        EXPECT_EQ(ctx->sMoveStack.uBegin[1], uBegin) << szWhy;
        EXPECT_EQ(ctx->sCounters.uSplits, 0u) << szWhy;
    };

    // Eight splits deep.
    SPLIT_INFO *pOuter = &g_SplitInfo[NUM_SPLIT_INFOS - 1];
    for (SPLIT_INFO *&p : ctx->pSplitInfo) p = pOuter;
    ExpectRefused("eight splits");
    for (SPLIT_INFO *&p : ctx->pSplitInfo) p = nullptr;
    EXPECT_EQ(ParallelSearchSettles(), TRUE);

    // Every record in use.
    for (SPLIT_INFO &r : g_SplitInfo) AtomicWrite(&r.uNumThreadsWorking, 2);
    ExpectRefused("no free record");
    for (SPLIT_INFO &r : g_SplitInfo) AtomicWrite(&r.uNumThreadsWorking, 0);

    // The stop bit: no record is claimed and the official root is not read.
    AtomicOr(&g_MoveTimer.bvFlags, TIMER_STOP_SEARCH);
    ExpectRefused("stop bit");
    AtomicAnd(&g_MoveTimer.bvFlags, ~TIMER_STOP_SEARCH);
    EXPECT_EQ(ParallelSearchSettles(), TRUE);

    // A search that did not start at the official root: helpers could not rebuild its nodes.
    ASSERT_EQ(SetRootToInitialPosition(), TRUE);
    ExpectRefused("another root");
    EXPECT_EQ(ParallelSearchSettles(), TRUE);
}

// The lowest free record is taken, and the record is free again afterwards.
TEST_F(SplitRecords, NestedRecordsAreTakenLowestFirstAndGivenBack) {
    StartHelpers(1);
    auto ctx = ContextAtOfficialRoot(MIDDLEGAME);
    SetIterationTables(4);
    GenerateNodeMoves(ctx.get());
    AtomicWrite(&g_SplitInfo[0].uNumThreadsWorking, 2);
    AtomicWrite(&g_SplitInfo[2].uNumThreadsWorking, 2);
    ctx->pSplitInfo[0] = &g_SplitInfo[0];
    SPLIT_RESULT s = SplitWholeList(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE, -INFINITE_SCORE, 2 * ONE_PLY);
    EXPECT_NE(s.iReturned, INVALID_SCORE);
    EXPECT_EQ(ctx->sCounters.uSplits, 1u);
    // Record 1 served and is free; the others were left alone.
    EXPECT_EQ(AtomicRead(&g_SplitInfo[1].uNumThreadsWorking), 0u);
    EXPECT_GT(g_SplitInfo[1].uNumMoves, 20u);
    EXPECT_EQ(AtomicRead(&g_SplitInfo[0].uNumThreadsWorking), 2u);
    EXPECT_EQ(AtomicRead(&g_SplitInfo[2].uNumThreadsWorking), 2u);
    EXPECT_EQ(ctx->pSplitInfo[0], &g_SplitInfo[0]);
    EXPECT_EQ(ctx->pSplitInfo[1], nullptr);
    ctx->pSplitInfo[0] = nullptr;
    AtomicWrite(&g_SplitInfo[0].uNumThreadsWorking, 0);
    AtomicWrite(&g_SplitInfo[2].uNumThreadsWorking, 0);
}

// A cutoff in the split a thread works under further out ends a split it
// makes below: the inner record is cut off too, so its helpers stop as well.
TEST_F(SplitRecords, ACutoffFurtherOutEndsTheSplitsBelowIt) {
    StartHelpers(4);
    auto ctx = ContextAtOfficialRoot(MIDDLEGAME);
    SetIterationTables(6);
    GenerateNodeMoves(ctx.get());
    SPLIT_INFO *pOuter = &g_SplitInfo[0];
    AtomicWrite(&pOuter->uNumThreadsWorking, 2);
    AtomicWrite(&pOuter->fTerminate, TRUE);
    ctx->pSplitInfo[0] = pOuter;
    SPLIT_RESULT s = SplitWholeList(ctx.get(), -50, 50, -60, 5 * ONE_PLY);
    EXPECT_EQ(s.iReturned, -60);
    EXPECT_EQ(s.iAlpha, -50);
    EXPECT_EQ(AtomicRead(&g_SplitInfo[1].fTerminate), TRUE);
    EXPECT_EQ(ctx->sCounters.uSplitsTerminated, 1u);
    EXPECT_EQ(ctx->pSplitInfo[1], nullptr);
    ctx->pSplitInfo[0] = nullptr;
    AtomicWrite(&pOuter->fTerminate, FALSE);
    AtomicWrite(&pOuter->uNumThreadsWorking, 0);
    EXPECT_EQ(ParallelSearchSettles(), TRUE);
}

// A crowded board has more moves than a legal game can: the record holds them
// all without spilling over the root position copied before them.
TEST_F(SplitRecords, ARecordHoldsTheLongestList) {
    const char *szFen = "Q4QbK/2Q4Q/4Q3/1Q4Q1/3Q4/Q4Q2/bqQ4Q/kqQbQQbq w - - 0 1";
    StartHelpers(4);
    auto ctx = ContextAtOfficialRoot(szFen);
    SetIterationTables(2);
    GenerateNodeMoves(ctx.get());
    const uint32_t uMoves = ctx->sMoveStack.uEnd[0] - ctx->sMoveStack.uBegin[0];
    ASSERT_GT(uMoves, MAX_MOVES_PER_PLY);
    SPLIT_RESULT s = SplitWholeList(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE, -INFINITE_SCORE, ONE_PLY);
    EXPECT_NE(s.iReturned, INVALID_SCORE);
    EXPECT_EQ(g_SplitInfo[0].uNumMoves, uMoves);
    EXPECT_EQ(SIG(&g_SplitInfo[0].sRootPosition), SIG(GetRootPosition()));
    EXPECT_EQ(PositionDifference(g_SplitInfo[0].sRootPosition, *GetRootPosition()), "");
    EXPECT_EQ(ParallelSearchSettles(), TRUE);
}

// The extensions of a split's moves compare the split node's own estimate with
// the root score, as the node search does: here a recapture near the root score.
TEST_F(SplitRecords, SplitMovesAreExtendedFromTheNodesEstimate) {
    // White is two rooks up and takes a knight that a pawn takes back.
    const char *szFen = "4k3/ppp2ppp/3p4/4n3/8/5N2/PPP2PPP/R3K2R w - - 0 1";
    auto ctx = ContextAtOfficialRoot(szFen);
    SetIterationTables(3);
    MakeMoveText(ctx.get(), "f3e5");
    const int32_t iEval = GetRoughEvalScore(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE, TRUE);
    ASSERT_LT(iEval, -800);
    SetRootScore(BLACK, iEval);

    // The node search at one ply: only the node's own moves are extended.
    GenerateNodeMoves(ctx.get());
    Search(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE, ONE_PLY);
    const uint32_t uBySearch = ctx->sCounters.uRecaptureExtensions;
    EXPECT_EQ(uBySearch, 1u);

    ctx->sCounters.uRecaptureExtensions = 0;
    GenerateNodeMoves(ctx.get());
    SPLIT_RESULT s = SplitWholeList(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE, -INFINITE_SCORE, ONE_PLY);
    EXPECT_NE(s.iReturned, INVALID_SCORE);
    EXPECT_EQ(ctx->sCounters.uRecaptureExtensions, uBySearch);
}

TEST_F(SplitRecords, TheBusyReportHasALinePerHelper) {
    EXPECT_EQ(HelperBusyPercent(0, 0), 0.0);
    EXPECT_EQ(HelperBusyPercent(1, 3), 25.0);
    EXPECT_EQ(HelperBusyPercent(5, 0), 100.0);

    StartHelpers(4);
    ClearHelperThreadIdleness();
    auto ctx = ContextAtOfficialRoot(MIDDLEGAME);
    IterateTo(ctx.get(), DEBUG_BUILD ? 5 : 7);
    EXPECT_GT(ctx->sCounters.uSplits, 0u);
    testing::internal::CaptureStdout();
    DumpHelperIdlenessReport();
    const std::string sOut = testing::internal::GetCapturedStdout();
    // "%5.2f": a helper busy the whole time prints 100.00, one character wider.
    const std::regex line(R"(Helper thread (\d): ((?:[ \d]\d|100)\.\d\d) percent busy\.)");
    uint32_t u = 0;
    std::istringstream in(sOut);
    for (std::string s; std::getline(in, s); u++) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(s, m, line)) << s;
        EXPECT_EQ(std::stoul(m[1]), u);
        const double d = std::stod(m[2]);
        EXPECT_GE(d, 0.0);
        EXPECT_LE(d, 100.0);
    }
    EXPECT_EQ(u, 3u);
    // Some helper did work during the search.
    bool fBusy = false;
    AcquireSpinLock(&g_uSplitLock);
    for (uint32_t h = 0; h < g_uNumHelperThreads; h++) fBusy = fBusy || g_HelperThreads[h].u64BusyTicks > 0;
    ReleaseSpinLock(&g_uSplitLock);
    EXPECT_TRUE(fBusy);
    ClearHelperThreadIdleness();
    AcquireSpinLock(&g_uSplitLock);
    for (uint32_t h = 0; h < g_uNumHelperThreads; h++) EXPECT_EQ(g_HelperThreads[h].u64BusyTicks, 0u);
    ReleaseSpinLock(&g_uSplitLock);
}

}  // namespace

#endif
