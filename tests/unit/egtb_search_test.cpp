// Searches with the generated tables: the longest rook and queen mates are found and announced
// with the tables' distance, the probe counters show the tables were used, and the tablebase
// path changes safely while other searching threads probe.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "control/command.h"
#include "egtb_support.h"
#include "eval_support.h"
#include "position/fen.h"
#include "position/move.h"
#include "position_support.h"
#include "root_support.h"
#include "search/iterate.h"
#include "search/probe.h"
#include "search/root.h"
#include "search_support.h"
#include "system/lock.h"
#include "system/unix.h"
#include "system/util.h"

namespace {

class TablebaseSearch : public RootTest {
  protected:
    // A position of the ending, white to move, that white mates in exactly uMoves moves.
    static std::string MateIn(const char *szEnding, uint32_t uMoves) {
        const SOLVED_TABLE &t = SharedGenerator().Table(Ending(szEnding));
        for (EGTB_INDEX index = 0; index < t.sLayout.uEntries; index++) {
            const int32_t v = t.rgValues[EGTB_WHITE_TO_MOVE][index];
            if (v <= 0 || v == EGTB_VALUE_UNKNOWN || MateMoves(v) != uMoves) continue;
            TB_MAN men[EGTB_MAX_MEN];
            if (MenOfIndex(t.sLayout, index, WHITE, men)) return FenOfMen(men, t.sLayout.uMen, WHITE);
        }
        ADD_FAILURE() << "no mate in " << uMoves << " in " << szEnding;
        return "";
    }

    // The tables' value of the position after the move, for the side then to move.
    static int32_t ValueAfter(SEARCHER_THREAD_CONTEXT *ctx, MOVE mv) {
        if (MakeUserMove(ctx, mv) != TRUE) return EGTB_VALUE_UNKNOWN;
        char *szFen = PositionToFen(&ctx->sPosition);
        std::vector<TB_MAN> men;
        uint32_t uToMove = WHITE;
        EXPECT_TRUE(MenOfFen(szFen, &men, &uToMove)) << szFen;
        SystemFreeMemory(szFen);
        UnmakeMove(ctx, mv);
        return SharedGenerator().Value(men.data(), static_cast<uint32_t>(men.size()), uToMove);
    }
};

}  // namespace

TEST_F(TablebaseSearch, TheLongestMatesAreAnnouncedWithTheTablesDistance) {
    ScratchTables tables({"krk", "kqk"});
    struct CASE {
        const char *szEnding;
        uint32_t uMoves;
    };
    for (const CASE &c : {CASE{"krk", 16}, CASE{"kqk", 10}}) {
        const std::string sFen = MateIn(c.szEnding, c.uMoves);
        const int32_t iMate = INFINITE_SCORE - static_cast<int32_t>(2 * c.uMoves - 1);
        {
            RegisteredPath path(tables.Path());
            EXPECT_EQ(path.Output(), "Found 3-men endgame tablebases.\n\n");
            auto ctx = SearchContext(sFen);
            AtomicWrite(&g_MoveTimer.bvFlags, 0);
            const std::string sOut = CaptureTrace([&] { (void)Iterate(ctx.get()); });
            EXPECT_EQ(ctx->iRootScore, iMate) << sFen;
            EXPECT_NE(sOut.find("FORCED MATE --> stop searching now\n"), std::string::npos) << sOut;
            EXPECT_GT(ctx->sCounters.uEgtbProbes, 0u);
            EXPECT_GT(ctx->sCounters.uEgtbHits, 0u);
            EXPECT_LE(ctx->sCounters.uEgtbHits, ctx->sCounters.uEgtbProbes);
            // The move played keeps the mate on time: black is then mated after one move fewer.
            EXPECT_EQ(MateMoves(ValueAfter(ctx.get(), ctx->mvRootMove)), c.uMoves - 1) << sFen;
        }
        // Without the tables the same search (to a depth limit) makes no probe and has no hit.
        g_Options.uSearchDepthLimit = 8;
        auto ctx = SearchContext(sFen);
        AtomicWrite(&g_MoveTimer.bvFlags, 0);
        (void)CaptureTrace([&] { (void)Iterate(ctx.get()); });
        EXPECT_EQ(ctx->sCounters.uEgtbProbes, 0u);
        EXPECT_EQ(ctx->sCounters.uEgtbHits, 0u);
        EXPECT_NE(ctx->iRootScore, iMate);
        g_Options.uSearchDepthLimit = 63;
    }
}

// "set EGTBPath", handled as during a search, while four threads probe: each registration waits
// for the running probe, and every probe either fails or gives the tables' score.
TEST_F(TablebaseSearch, SettingThePathWhileOtherThreadsProbe) {
    constexpr uint32_t THREADS = 4;
    constexpr uint32_t ROUNDS = 60;
    ScratchTables all({THREE_MEN_ENDINGS, std::end(THREE_MEN_ENDINGS)});
    ScratchTables onlyKrk({"krk"});
    const char *FENS[] = {"8/8/8/3k4/8/8/8/R3K3 w - -", "8/8/8/3k4/8/8/7r/4K3 b - -", "8/2k5/8/8/8/8/1Q6/4K3 b - -",
                          "8/8/8/8/2k5/8/4P3/4K3 w - -", "4k3/4p3/8/2K5/8/8/8/8 w - -", "8/8/8/3k4/8/8/8/B3K3 w - -"};
    struct PROBER {
        std::unique_ptr<EvalContext> ec;
        int32_t iExpected;
        uint32_t uWrong;
    };
    std::vector<PROBER> probers;
    for (uint32_t t = 0; t < THREADS * 2; t++) {
        const char *szFen = FENS[t % std::size(FENS)];
        std::vector<TB_MAN> men;
        uint32_t uToMove = WHITE;
        ASSERT_TRUE(MenOfFen(szFen, &men, &uToMove));
        probers.push_back({std::make_unique<EvalContext>(), ScoreOfStoredValue(SharedGenerator().Value(men.data(), static_cast<uint32_t>(men.size()), uToMove)), 0});
        probers.back().ec->Load(szFen);
    }
    RegisteredPath path(all.Path());
    std::atomic<bool> fDone{false};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < THREADS; t++) {
        threads.emplace_back([&, t] {
            // Each thread takes turns with two positions until the registrations are over.
            for (uint32_t u = 0; !fDone.load() || u < 2; u++) {
                PROBER &p = probers[t + THREADS * (u & 1)];
                int32_t iScore = 0;
                if (ProbeEGTB(p.ec->ctx(), &iScore) && iScore != p.iExpected) p.uWrong++;
            }
        });
    }
    const std::string sOut = CaptureTrace([&] {
        for (uint32_t i = 0; i < ROUNDS; i++) {
            // The last path has every table, so the probes after the rounds hit.
            const std::string sPath = (i % 3 == 0) ? "/no/such/dir" : (i % 3 == 1) ? onlyKrk.Path() : all.Path();
            QueueInput(("set EGTBPath " + sPath).c_str());
            ParseUserInput(TRUE);
        }
    });
    fDone = true;
    for (std::thread &th : threads) th.join();
    size_t uFound = 0;
    for (size_t i = sOut.find("Found 3-men endgame tablebases."); i != std::string::npos; i = sOut.find("Found 3-men", i + 1)) uFound++;
    EXPECT_EQ(uFound, 2 * ROUNDS / 3);
    uint32_t uHits = 0;
    for (const PROBER &p : probers) {
        EXPECT_EQ(p.uWrong, 0u);
        uHits += p.ec->ctx()->sCounters.uEgtbHits;
    }
    EXPECT_GT(uHits, 0u);
    EXPECT_EQ(TryAcquireSpinLock(&g_uEgtbLock), FALSE);
    ReleaseSpinLock(&g_uEgtbLock);
}
