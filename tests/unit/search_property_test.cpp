// Properties of the searches over many legal positions: the context comes
// back as it was, scores stay in range, quiet positions score their static
// evaluation, equal searches count equal nodes, and stops are prompt and clean.
#include <gtest/gtest.h>

#include <cstring>

#include "eval/eval.h"
#include "moves_support.h"
#include "position/escape.h"
#include "position/gamelist.h"
#include "position/generate.h"
#include "position/move.h"
#include "position/piece.h"
#include "position_support.h"
#include "search/context.h"
#include "search/draw.h"
#include "search/hash.h"
#include "search/poshash.h"
#include "search/qsearch.h"
#include "search/root.h"
#include "search/search.h"
#include "search_support.h"
#include "system/lock.h"
#include "system/util.h"
#if QUORVEL_MP
#include "parallel/split.h"
#endif

namespace {

class SearchProperties : public testing::Test {
  protected:
    void SetUp() override { PrepareSearchTables(1u << 16); }
    void TearDown() override { ReleaseSearchTables(); }
};

// Every n-th of the varied legal positions.
std::vector<std::string> SomePositions(size_t uStep) {
    std::vector<std::string> all = VariedLegalFens();
    std::vector<std::string> v;
    for (size_t u = 0; u < all.size(); u += uStep) v.push_back(all[u]);
    return v;
}

// What a search must leave as it found it: the position, the ply, the lists of
// the plies above it and the search state.
struct SNAPSHOT {
    POSITION sPosition;
    uint32_t uPly;
    std::vector<MOVE_STACK_ENTRY> rgList;
    uint32_t uBegin, uEnd;
    SEARCH_STATE sState;
};

SNAPSHOT Take(const SEARCHER_THREAD_CONTEXT *ctx) {
    const MOVE_STACK &s = ctx->sMoveStack;
    return {ctx->sPosition, ctx->uPly, std::vector<MOVE_STACK_ENTRY>(s.rgEntry + s.uBegin[0], s.rgEntry + s.uEnd[0]),
            s.uBegin[0], s.uEnd[0], ctx->sSearchState};
}

void ExpectSame(const SNAPSHOT &a, const SEARCHER_THREAD_CONTEXT *ctx, const std::string &sWhat,
                bool fRootList = true) {
    SNAPSHOT b = Take(ctx);
    EXPECT_EQ(PositionDifference(a.sPosition, b.sPosition), "") << sWhat;
    EXPECT_EQ(SIG(&a.sPosition), SIG(&b.sPosition)) << sWhat;
    EXPECT_EQ(a.uPly, b.uPly) << sWhat;
    EXPECT_EQ(memcmp(&a.sState, &b.sState, sizeof(SEARCH_STATE)), 0) << sWhat;
    if (!fRootList) return;
    EXPECT_EQ(a.uBegin, b.uBegin) << sWhat;
    EXPECT_EQ(a.uEnd, b.uEnd) << sWhat;
    ASSERT_EQ(a.rgList.size(), b.rgList.size()) << sWhat;
    for (size_t u = 0; u < a.rgList.size(); u++) {
        EXPECT_EQ(a.rgList[u].mvEntry.uMove, b.rgList[u].mvEntry.uMove) << sWhat;
        EXPECT_EQ(a.rgList[u].iSortValue, b.rgList[u].iSortValue) << sWhat;
    }
}

TEST_F(SearchProperties, SearchAndQSearchLeaveTheContextAsTheyFoundIt) {
    SetIterationTables(3);
    uint32_t uSearched = 0;
    for (const std::string &sFen : SomePositions(DEBUG_BUILD ? 120 : 30)) {
        auto ctx = SearchContext(sFen);
        const POSITION *pos = &ctx->sPosition;
        const FLAG fInCheck = InCheck(pos, pos->uToMove);
        // A quiescence search one ply below the root (its list is its own).
        const SEARCH_STATE sState = ctx->sSearchState;
        ctx->uPly = 1;
        ctx->rgPlyInfo[0].mv = MakeMoveWord(fInCheck ? MOVE_FLAG_CHECKING << 28 : 0);
        ctx->sSearchState.uQsearchCheckDepth = 1;
        const SNAPSHOT sBeforeQ = Take(ctx.get());
        const int32_t q = QSearch(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE);
        EXPECT_LE(std::abs(q), 32766) << sFen;
        ExpectSame(sBeforeQ, ctx.get(), "qsearch " + sFen, false);
        ctx->uPly = 0;
        ctx->rgPlyInfo[0].mv = NULLMOVE;
        ctx->sSearchState = sState;
        GenerateMoves(ctx.get(), NULLMOVE, fInCheck ? GENERATE_ESCAPES : GENERATE_ALL_MOVES);
        const SNAPSHOT sRoot = Take(ctx.get());
        // A full-width search below each of the first root moves.
        uint32_t uTried = 0;
        for (uint32_t i = sRoot.uBegin; i < sRoot.uEnd && uTried < 3; i++) {
            MOVE mv = ctx->sMoveStack.rgEntry[i].mvEntry;
            mv.bvFlags = mv.bvFlags | WouldGiveCheck(ctx.get(), mv);
            if (!MakeMove(ctx.get(), mv)) continue;
            uTried++;
            const SNAPSHOT sChild = Take(ctx.get());
            // As below any root move: verification allowed, quiescence state as the first horizon left it.
            ctx->sSearchState.fVerifyNullmove = TRUE;
            ctx->sSearchState.uQsearchCheckDepth = 1;
            const SNAPSHOT sBefore = Take(ctx.get());
            const int32_t v = Search(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE, 3 * ONE_PLY);
            EXPECT_LE(std::abs(v), 32766) << sFen << " " << MoveText(mv);
            ExpectSame(sBefore, ctx.get(), "search " + sFen + " " + MoveText(mv));
            // A null window below it as well.
            const int32_t w = Search(ctx.get(), v - 1, v, 3 * ONE_PLY);
            EXPECT_LE(std::abs(w), 32766) << sFen;
            ExpectSame(sBefore, ctx.get(), "null window " + sFen);
            ctx->sSearchState = sChild.sState;
            UnmakeMove(ctx.get(), mv);
            uSearched++;
        }
        ExpectSame(sRoot, ctx.get(), "root " + sFen);
    }
    EXPECT_GT(uSearched, DEBUG_BUILD ? 60u : 300u);
}

const char *const DETERMINISM_FENS[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
};

// Not in check, nothing to capture or promote, no checking move and nothing in trouble.
bool IsQuiet(SEARCHER_THREAD_CONTEXT *ctx) {
    const POSITION *pos = &ctx->sPosition;
    if (InCheck(pos, pos->uToMove) || !SideCanStandPat(pos, pos->uToMove)) return false;
    GenerateMoves(ctx, NULLMOVE, GENERATE_ALL_MOVES);
    for (MOVE mv : CurrentMoves(ctx)) {
        if (IS_CAPTURE_OR_PROMOTION(mv) || WouldGiveCheck(ctx, mv) != 0) return false;
    }
    return true;
}

TEST_F(SearchProperties, InAQuietPositionQSearchIsTheStaticEvaluation) {
    SetIterationTables(4);
    uint32_t uCompared = 0;
    // Two contexts serve every position (a full one is large in the multiprocessor build).
    auto ctx = SearchContext(DETERMINISM_FENS[1]);
    auto other = SearchContext(DETERMINISM_FENS[1]);
    for (const std::string &sFen : SomePositions(DEBUG_BUILD ? 20 : 4)) {
        POSITION pos = PositionFromFen(sFen);
        // The static score first: its reports of pieces in trouble decide whether the side may stand pat.
        ReInitializeSearcherContext(&pos, other.get());
        const int32_t e = Eval(other.get(), 2 - INFINITE_SCORE, INFINITE_SCORE - 1);
        ReInitializeSearcherContext(&pos, ctx.get());
        if (!IsQuiet(ctx.get())) continue;
        // The window is the one the node searches with after mate-distance pruning at ply 0.
        ctx->sSearchState.uQsearchCheckDepth = 1;
        // A position whose half-move clock has reached the fifty-move limit is a draw.
        const bool fDrawn = pos.uFiftyMoveCount >= FIFTY_MOVE_DRAW_PLIES;
        EXPECT_EQ(QSearch(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE), fDrawn ? 0 : e) << sFen;
        uCompared++;
    }
    EXPECT_GE(uCompared, DEBUG_BUILD ? 5u : 20u);
}

// Nodes, best move and score of a search from fresh tables.
ROOT_RESULT FreshSearch(const std::string &sFen, uint32_t uPlies, uint64_t *pu64Nodes) {
    PrepareSearchTables(1u << 16);
    auto ctx = SearchContext(sFen);
    ROOT_RESULT r = IterateTo(ctx.get(), uPlies);
    *pu64Nodes = ctx->sCounters.u64Nodes;
    return r;
}

TEST_F(SearchProperties, TheSameSearchCountsTheSameNodes) {
    for (const char *szFen : DETERMINISM_FENS) {
        uint64_t a = 0, b = 0;
        const uint32_t uPlies = DEBUG_BUILD ? 4 : 6;
        ROOT_RESULT r1 = FreshSearch(szFen, uPlies, &a);
        ROOT_RESULT r2 = FreshSearch(szFen, uPlies, &b);
        EXPECT_EQ(a, b) << szFen;
        EXPECT_GT(a, 1000u) << szFen;
        EXPECT_EQ(r1.mvBest.uMove, r2.mvBest.uMove) << szFen;
        EXPECT_EQ(r1.iScore, r2.iScore) << szFen;
    }
}

#if QUORVEL_MP
TEST_F(SearchProperties, ASplitThatFindsNoRecordSearchesTheMovesItself) {
    // With an idle helper announced, every node past its first move asks for a
    // split; every record is in use, so the result must be as without helpers.
    for (const char *szFen : DETERMINISM_FENS) {
        uint64_t a = 0, b = 0;
        ASSERT_EQ(SetRootPosition(szFen), TRUE);
        ROOT_RESULT r1 = FreshSearch(szFen, 5, &a);
        for (SPLIT_INFO &r : g_SplitInfo) AtomicWrite(&r.uNumThreadsWorking, 2);
        AtomicWrite(&g_uNumHelpersAvailable, 1);
        ROOT_RESULT r2 = FreshSearch(szFen, 5, &b);
        AtomicWrite(&g_uNumHelpersAvailable, 0);
        for (SPLIT_INFO &r : g_SplitInfo) AtomicWrite(&r.uNumThreadsWorking, 0);
        EXPECT_EQ(a, b) << szFen;
        EXPECT_EQ(r1.mvBest.uMove, r2.mvBest.uMove) << szFen;
        EXPECT_EQ(r1.iScore, r2.iScore) << szFen;
    }
    SetRootToInitialPosition();
}
#endif

// A checksum of the whole hash table.
uint64_t TableDigest() {
    uint64_t h = 1469598103934665603ull;
    const auto *p = reinterpret_cast<const uint8_t *>(g_pHashTable);
    for (size_t u = 0; u < g_uHashTableSizeBytes; u++) h = (h ^ p[u]) * 1099511628211ull;
    return h;
}

TEST_F(SearchProperties, AStoppedSearchReturnsAtOnceAndChangesNothing) {
    auto ctx = SearchContext(DETERMINISM_FENS[0]);
    IterateTo(ctx.get(), 3);
    const uint64_t u64Digest = TableDigest();
    MOVE mvKillers[MAX_PLY_PER_SEARCH][2];
    memcpy(mvKillers, ctx->mvKiller, sizeof(mvKillers));
    const uint64_t u64Nodes = ctx->sCounters.u64Nodes;
    AtomicOr(&g_MoveTimer.bvFlags, TIMER_STOP_SEARCH);
    GenerateMoves(ctx.get(), NULLMOVE, GENERATE_ALL_MOVES);
    MOVE mv = ctx->sMoveStack.rgEntry[ctx->sMoveStack.uBegin[0]].mvEntry;
    ASSERT_TRUE(MakeMove(ctx.get(), mv));
    EXPECT_EQ(Search(ctx.get(), -INFINITE_SCORE, INFINITE_SCORE, 10 * ONE_PLY), INVALID_SCORE);
    EXPECT_EQ(ctx->sCounters.u64Nodes, u64Nodes + 1);
    EXPECT_EQ(TableDigest(), u64Digest);
    EXPECT_EQ(memcmp(mvKillers, ctx->mvKiller, sizeof(mvKillers)), 0);
    UnmakeMove(ctx.get(), mv);
}

TEST_F(SearchProperties, AHardLimitStopsAtThePollingNodeAndUnwinds) {
    for (const char *szFen : DETERMINISM_FENS) {
        PrepareSearchTables(1u << 16);
        auto ctx = SearchContext(szFen);
        const POSITION before = ctx->sPosition;
        AtomicWrite(&g_MoveTimer.uNodeCheckMask, 1023);
        g_MoveTimer.dSoftTimeLimit = 0.0;
        g_MoveTimer.dHardTimeLimit = 0.0;
        ROOT_RESULT r;
        CaptureTrace([&] { r = IterateTo(ctx.get(), 30); });
        EXPECT_EQ(r.iScore, INVALID_SCORE) << szFen;
        EXPECT_EQ(ctx->sCounters.u64Nodes, 1024u) << szFen;
        EXPECT_EQ(ctx->uPly, 0u);
        EXPECT_EQ(PositionDifference(before, ctx->sPosition), "") << szFen;
        EXPECT_EQ(ctx->sSearchState.uQsearchDepth, 0u) << szFen;
    }
}

}  // namespace
