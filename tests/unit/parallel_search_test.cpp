// Whole searches on several threads: the problems an independent engine
// confirmed get the scores one thread finds, and stops, cutoffs and the exit
// flag leave every record and helper idle and consistent.
#include <gtest/gtest.h>

#include <thread>

#include "control/main.h"
#include "moves_support.h"
#include "parallel_support.h"
#include "position/gamelist.h"
#include "search/hash.h"
#include "search/root.h"
#include "search/search.h"
#include "system/unix.h"

#if QUORVEL_MP
#include "parallel/split.h"

namespace {

const char *const MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8";
const char *const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// A side that mates with its n-th move mates at ply 2n - 1.
int32_t MateIn(uint32_t n) { return INFINITE_SCORE - static_cast<int32_t>(2 * n - 1); }

class ParallelSearch : public ParallelTest, public testing::WithParamInterface<uint32_t> {
  protected:
    // Iterates to uPlies from the problem's position as the official root; the
    // search must come back to the root with every record and helper idle.
    static ROOT_RESULT Solve(const std::string &sFen, uint32_t uPlies, uint32_t *puSplits = nullptr) {
        auto ctx = ContextAtOfficialRoot(sFen);
        ClearHashTable();
        ROOT_RESULT r = IterateTo(ctx.get(), uPlies);
        EXPECT_EQ(ctx->uPly, 0u) << sFen;
        for (const SPLIT_INFO *p : ctx->pSplitInfo) EXPECT_EQ(p, nullptr) << sFen;
        EXPECT_EQ(ParallelSearchSettles(), TRUE) << sFen;
        if (puSplits != nullptr) *puSplits += ctx->sCounters.uSplits;
        return r;
    }
};

TEST_P(ParallelSearch, MatesGetTheirExactScore) {
    const struct {
        const char *szKind;
        uint32_t uMoves;
        uint32_t uPlies;
    } kinds[] = {{"mate2", 2, 4}, {"mate3", 3, 6}};
    StartHelpers(GetParam());
    uint32_t uSplits = 0;
    for (const auto &k : kinds) {
        for (const PROBLEM &p : Problems(k.szKind)) {
            ROOT_RESULT r = Solve(p.sFen, k.uPlies, &uSplits);
            EXPECT_EQ(r.iScore, MateIn(k.uMoves)) << p.sId << " " << p.sFen;
        }
    }
    EXPECT_GT(uSplits, 0u);
}

// One thread's best move and score at the same depth, for the problems whose
// searches are small enough to be the same on any number of threads.
TEST_P(ParallelSearch, FreePiecesAndTacticsGetTheMoveOfOneThread) {
    std::vector<std::pair<PROBLEM, ROOT_RESULT>> single;
    for (const char *szKind : {"hang", "tactic"}) {
        for (const PROBLEM &p : Problems(szKind)) {
            const uint32_t uPlies = (p.sId.rfind("hang", 0) == 0) ? 1 : 4;
            single.push_back({p, Solve(p.sFen, uPlies)});
        }
    }
    StartHelpers(GetParam());
    uint32_t uSplits = 0;
    for (const auto &[p, one] : single) {
        const uint32_t uPlies = (p.sId.rfind("hang", 0) == 0) ? 1 : 4;
        ROOT_RESULT r = Solve(p.sFen, uPlies, &uSplits);
        auto ctx = ContextAtOfficialRoot(p.sFen);
        EXPECT_EQ(SanOf(ctx.get(), r.mvBest), p.sBestMove) << p.sId << " " << p.sFen;
        EXPECT_TRUE(IS_SAME_MOVE(r.mvBest, one.mvBest)) << p.sId;
    }
    EXPECT_GT(uSplits, 0u);
}

// A hard time limit seen by any thread stops them all; everything unwinds.
TEST_P(ParallelSearch, AStopUnwindsEveryThread) {
    StartHelpers(GetParam());
    for (const char *szFen : {MIDDLEGAME, KIWIPETE}) {
        auto ctx = ContextAtOfficialRoot(szFen);
        ClearHashTable();
        g_MoveTimer.dSoftTimeLimit = 0;
        g_MoveTimer.dHardTimeLimit = 0;
        AtomicWrite(&g_MoveTimer.uNodeCheckMask, 0x3FFF);
        testing::internal::CaptureStdout();
        ROOT_RESULT r = IterateTo(ctx.get(), 40);
        const std::string sOut = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r.iScore, INVALID_SCORE) << szFen;
        EXPECT_NE(sOut.find("HARD TIMER"), std::string::npos);
        EXPECT_EQ(ctx->uPly, 0u);
        EXPECT_EQ(ParallelSearchSettles(), TRUE) << szFen;
        g_MoveTimer.dSoftTimeLimit = NO_TIME_LIMIT;
        g_MoveTimer.dHardTimeLimit = NO_TIME_LIMIT;
        AtomicWrite(&g_MoveTimer.uNodeCheckMask, 0x7FFF);
        AtomicWrite(&g_MoveTimer.bvFlags, 0);
    }
}

// The exit flag while helpers search: they finish their records and then leave;
// the master's search runs to its end and the helpers are joined.
TEST_P(ParallelSearch, TheExitFlagDuringASearchLetsHelpersFinishTheirWork) {
    StartHelpers(GetParam());
    auto ctx = ContextAtOfficialRoot(KIWIPETE);
    std::thread watcher([] {
        // As soon as any helper works, the program is told to exit.
        for (;;) {
            bool fBusy = false;
            AcquireSpinLock(&g_uSplitLock);
            for (uint32_t u = 0; u < g_uNumHelperThreads; u++) {
                if (AtomicRead(&g_HelperThreads[u].uSplitIndex) != HELPER_IDLE) fBusy = true;
            }
            ReleaseSpinLock(&g_uSplitLock);
            if (fBusy) break;
            std::this_thread::yield();
        }
        AtomicWrite(&g_fExitProgram, TRUE);
    });
    testing::internal::CaptureStdout();
    ROOT_RESULT r = IterateTo(ctx.get(), DEBUG_BUILD ? 5 : 7);
    watcher.join();
    EXPECT_NE(r.iScore, INVALID_SCORE);
    EXPECT_GT(ctx->sCounters.uSplits, 0u);
    EXPECT_EQ(ctx->uPly, 0u);
    EXPECT_EQ(ParallelSearchSettles(), TRUE);
    EXPECT_EQ(CleanupParallelSearch(), TRUE);
    const std::string sOut = testing::internal::GetCapturedStdout();
    AtomicWrite(&g_fExitProgram, FALSE);
    size_t uLines = 0;
    for (size_t p = sOut.find("HELPER THREAD"); p != std::string::npos; p = sOut.find("HELPER THREAD", p + 1)) uLines++;
    EXPECT_EQ(uLines, GetParam() - 1);
}

// Searches below the official root that go on from one search to the next
// (helpers keep their caches and killers) stay consistent.
TEST_P(ParallelSearch, RepeatedSearchesComeBackIdle) {
    StartHelpers(GetParam());
    for (int i = 0; i < 3; i++) {
        for (const char *szFen : {MIDDLEGAME, KIWIPETE}) {
            ROOT_RESULT r = Solve(szFen, DEBUG_BUILD ? 4 : 6);
            EXPECT_NE(r.mvBest.uMove, NULLMOVE_WORD) << szFen;
            EXPECT_GT(r.iScore, -MIN_MATE_SCORE) << szFen;
            EXPECT_LT(r.iScore, MIN_MATE_SCORE) << szFen;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, ParallelSearch, testing::Values(2u, 4u),
                         [](const testing::TestParamInfo<uint32_t> &i) { return std::to_string(i.param); });

}  // namespace

#endif
