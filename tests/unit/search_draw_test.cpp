// The draw test of every node: the fifty-move rule and repetitions on the path.
#include <gtest/gtest.h>

#include <random>

#include "moves_support.h"
#include "position/fen.h"
#include "position/gamelist.h"
#include "position/move.h"
#include "position/piece.h"
#include "search/context.h"
#include "search/draw.h"
#include "position/san.h"
#include "search_support.h"
#include "system/unix.h"

namespace {

class DrawTest : public testing::Test {
  protected:
    void SetUp() override { PrepareSearchTables(); }
    void TearDown() override { ReleaseSearchTables(); }
};

// Plays coordinate moves on the context as the search would.
void Play(SEARCHER_THREAD_CONTEXT *ctx, const std::vector<std::string> &moves) {
    for (const std::string &s : moves) {
        MOVE mv = FindMove(ctx, s);
        ASSERT_NE(mv.uMove, NULLMOVE_WORD) << s;
        ASSERT_TRUE(MakeMove(ctx, mv)) << s;
    }
}

// The repetition walk exactly as first written down: every second record
// back, stopping after a pawn move or capture; nothing of the game before the root.
bool LiteralIsDraw(const SEARCHER_THREAD_CONTEXT *ctx) {
    const POSITION *pos = &ctx->sPosition;
    if (pos->uFiftyMoveCount > 99) return true;
    if (pos->uFiftyMoveCount <= 3) return false;
    for (int32_t q = static_cast<int32_t>(ctx->uPly) - 2; q >= 0; q -= 2) {
        if (ctx->rgPlyInfo[q].u64Sig == SIG(pos)) return true;
        MOVE mv = ctx->rgPlyInfo[q].mv;
        if (IS_PAWN(mv.pMoved) || mv.pCaptured != 0) return false;
    }
    return false;
}

TEST_F(DrawTest, FiftyMoveCount) {
    // A FEN gives at most 99; the count of a searched line goes on from there.
    const struct {
        uint32_t uFifty;
        FLAG fDraw;
    } cases[] = {{100, TRUE}, {99, FALSE}, {150, TRUE}, {0, FALSE}, {4, FALSE}};
    for (const auto &c : cases) {
        auto ctx = SearchContext("4k3/8/8/8/8/8/8/R3K3 w - - 0 80");
        ctx->sPosition.uFiftyMoveCount = c.uFifty;
        EXPECT_EQ(IsDraw(ctx.get()), c.fDraw) << c.uFifty;
    }
}

TEST_F(DrawTest, AMateOnTheHundredthPlyIsAMate) {
    auto ctx = SearchContext("6k1/5ppp/8/8/8/8/8/R5K1 w - - 99 80");
    Play(ctx.get(), {"a1a8"});
    EXPECT_EQ(ctx->sPosition.uFiftyMoveCount, 100u);
    EXPECT_EQ(IsDraw(ctx.get()), FALSE);
    // With a way out of the check the count decides.
    auto ctx2 = SearchContext("6k1/5pp1/8/8/8/8/8/R5K1 w - - 99 80");
    Play(ctx2.get(), {"a1a8"});
    EXPECT_EQ(IsDraw(ctx2.get()), TRUE);
    // The search sees the mate.
    auto ctx3 = SearchContext("6k1/5ppp/8/8/8/8/8/R5K1 w - - 99 80");
    EXPECT_EQ(IterateTo(ctx3.get(), 2).iScore, INFINITE_SCORE - 1);
}

// A count larger than the path and the game: the walk looks at the whole path,
// then at the game's records back to its first, and no further.
TEST_F(DrawTest, ALargeCountWalksNoFurtherThanThePathAndTheGame) {
    ASSERT_TRUE(SetRootPosition("4k1n1/8/8/8/8/8/8/4K1N1 w - - 90 60"));
    for (const char *szSan : {"Nf3", "Nf6", "Ng1", "Ng8"}) {
        ASSERT_TRUE(OfficiallyMakeMove(ParseMoveSan(szSan, GetRootPosition()), 0)) << szSan;
    }
    const auto RootContext = [] {
        char *szRoot = PositionToFen(GetRootPosition());
        auto ctx = SearchContext(szRoot);
        SystemFreeMemory(szRoot);
        return ctx;
    };
    auto ctx = RootContext();
    ASSERT_EQ(ctx->sPosition.uFiftyMoveCount, 94u);
    // After the game's first move: found in its records.
    Play(ctx.get(), {"g1f3"});
    EXPECT_EQ(IsDraw(ctx.get()), TRUE);
    // Never played: the walk passes every record and stops at the list's head.
    auto ctx2 = RootContext();
    Play(ctx2.get(), {"g1h3"});
    EXPECT_EQ(IsDraw(ctx2.get()), FALSE);
    Play(ctx2.get(), {"g8h6", "e1d1", "e8d8", "d1e1"});
    EXPECT_EQ(ctx2->sPosition.uFiftyMoveCount, 99u);
    EXPECT_EQ(IsDraw(ctx2.get()), FALSE);
    // From 100 on the count alone decides, without a walk.
    Play(ctx2.get(), {"d8e8"});
    EXPECT_EQ(IsDraw(ctx2.get()), TRUE);
    ASSERT_TRUE(SetRootToInitialPosition());
}

TEST_F(DrawTest, ARepetitionOnThePathIsADrawAtOnce) {
    auto ctx = SearchContext("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    Play(ctx.get(), {"g1f3", "g8f6"});
    EXPECT_EQ(IsDraw(ctx.get()), FALSE);
    Play(ctx.get(), {"f3g1"});
    EXPECT_EQ(IsDraw(ctx.get()), FALSE);
    // Four plies back: the start position, a single earlier occurrence.
    Play(ctx.get(), {"f6g8"});
    EXPECT_EQ(IsDraw(ctx.get()), TRUE);
}

TEST_F(DrawTest, ThreeReversiblePliesNeverRepeat) {
    // Records that claim the same signature do not count while the count is 3.
    auto ctx = SearchContext("4k3/8/8/8/8/8/8/R3K3 w - - 3 40");
    ctx->uPly = 2;
    ctx->rgPlyInfo[0].u64Sig = SIG(&ctx->sPosition);
    EXPECT_EQ(IsDraw(ctx.get()), FALSE);
    ctx->sPosition.uFiftyMoveCount = 4;
    EXPECT_EQ(IsDraw(ctx.get()), TRUE);
}

TEST_F(DrawTest, PositionsRepeatOnlyAfterThePawnMove) {
    auto ctx = SearchContext("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    Play(ctx.get(), {"g1f3", "g8f6", "e2e4", "f6g8", "f3g1", "g8f6"});
    // The knights stand as at ply 2, but the pawn has moved since.
    EXPECT_EQ(IsDraw(ctx.get()), FALSE);
    Play(ctx.get(), {"g1f3", "f6g8"});
    // As after e2e4 f6g8: four plies back.
    EXPECT_EQ(IsDraw(ctx.get()), TRUE);
}

TEST_F(DrawTest, TheBoundedWalkAgreesWithTheLiteralOneOverRandomShuffles) {
    const char *szStarts[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "4k3/8/8/8/8/8/8/R3K2R w KQ - 30 60",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    };
    std::mt19937 rng(7);
    uint32_t uDraws = 0, uChecked = 0;
    for (const char *szFen : szStarts) {
        for (int game = 0; game < 40; game++) {
            auto ctx = SearchContext(szFen);
            for (int ply = 0; ply < 40; ply++) {
                EXPECT_EQ(IsDraw(ctx.get()) == TRUE, LiteralIsDraw(ctx.get())) << szFen << " ply " << ply;
                uChecked++;
                if (LiteralIsDraw(ctx.get())) uDraws++;
                // Mostly reversible moves, so that positions come round again.
                const POSITION *pos = &ctx->sPosition;
                GenerateMoves(ctx.get(), NULLMOVE, InCheck(pos, pos->uToMove) ? GENERATE_ESCAPES : GENERATE_ALL_MOVES);
                std::vector<MOVE> legal = LegalAmong(ctx.get(), CurrentMoves(ctx.get()));
                std::vector<MOVE> quiet;
                for (MOVE mv : legal) {
                    if (!IS_PAWN(mv.pMoved) && mv.pCaptured == 0) quiet.push_back(mv);
                }
                std::vector<MOVE> &pick = (quiet.empty() || rng() % 10 == 0) ? legal : quiet;
                if (pick.empty()) break;
                ASSERT_TRUE(MakeMove(ctx.get(), pick[rng() % pick.size()]));
            }
        }
    }
    EXPECT_GT(uDraws, 20u);
    EXPECT_GT(uChecked, 5000u);
}

}  // namespace
