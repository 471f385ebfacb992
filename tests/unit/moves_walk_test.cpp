// Walks of the perft trees that check every make and unmake against the
// from-scratch computations, check prediction against making the move, and
// the replies to check against filtering every move.
#include <gtest/gtest.h>

#include <algorithm>

#include "moves_support.h"
#include "position/dump.h"
#include "position/escape.h"
#include "position/generate.h"
#include "position/move.h"
#include "position/piece.h"
#include "position/sig.h"
#include "position_support.h"

namespace {

struct WALK {
    uint64_t uLeaves = 0;
    uint64_t uMade = 0;
    uint64_t uRefused = 0;
    uint64_t uChecks = 0;
    uint64_t uInCheckNodes = 0;
    std::vector<std::string> path;
    bool fFailed = false;
};

std::string Where(const std::string &sRoot, const WALK &w) {
    std::string s = sRoot + " after";
    for (const std::string &m : w.path) s += " " + m;
    return s;
}

// Reports the first failure of a walk and stops it.
#define WALK_EXPECT(cond, msg)                                             \
    do {                                                                   \
        if (!(cond)) {                                                     \
            ADD_FAILURE() << Where(sRoot, *pWalk) << ": " << msg; \
            pWalk->fFailed = true;                                         \
            return;                                                        \
        }                                                                  \
    } while (0)

void Walk(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, uint32_t uDepth, const std::string &sRoot, WALK *pWalk) {
    if (uDepth == 0) {
        pWalk->uLeaves++;
        return;
    }
    POSITION *pos = &ctx->sPosition;
    const POSITION sBefore = *pos;
    const uint32_t uPly = ctx->uPly;
    const bool fInCheck = InCheck(pos, pos->uToMove);

    GenerateMoves(ctx, NULLMOVE, GENERATE_UNSCORED);
    const std::vector<MOVE> unscored = CurrentMoves(ctx);
    GenerateMoves(ctx, NULLMOVE, GENERATE_ALL_MOVES);
    const std::vector<MOVE> all = CurrentMoves(ctx);
    if (fInCheck) {
        pWalk->uInCheckNodes++;
        // Every move made with the full legality test: the legal replies to check.
        // Castling out of check is never generated there, and the move maker trusts that.
        std::vector<MOVE> flagged;
        for (MOVE mv : all) {
            mv.bvFlags |= MOVE_FLAG_ESCAPING_CHECK;
            if (!IS_CASTLE(mv)) flagged.push_back(mv);
        }
        const std::multiset<uint32_t> expected = MoveSet(LegalAmong(ctx, flagged));
        GenerateMoves(ctx, NULLMOVE, GENERATE_ESCAPES);
        const std::vector<MOVE> escapes = CurrentMoves(ctx);
        WALK_EXPECT(MoveSet(LegalAmong(ctx, escapes)) == expected, "escapes differ from the filtered moves");
        WALK_EXPECT(MoveSet(unscored) == MoveSet(escapes), "unscored generation in check is not the escapes");
        for (MOVE mv : unscored) WALK_EXPECT(IS_ESCAPING_CHECK(mv), MoveText(mv) << " lacks the escape flag");
    } else {
        WALK_EXPECT(MoveSet(unscored) == MoveSet(all), "unscored and scored generation differ");
    }

    // The marks of this ply stay valid below it: deeper plies have their own.
    for (MOVE mv : unscored) {
        const uint32_t uPredicted = WouldGiveCheck(ctx, mv);
        WALK_EXPECT(uPredicted == 0 || uPredicted == MOVE_FLAG_CHECKING, "prediction " << uPredicted);
        pWalk->path.push_back(MoveText(mv));
        if (MakeMove(ctx, mv)) {
            pWalk->uMade++;
            WALK_EXPECT(ctx->uPly == uPly + 1, "ply not raised");
            WALK_EXPECT(pos->u64NonPawnSig == ComputeSig(pos), "non-pawn signature out of step");
            WALK_EXPECT(pos->u64PawnSig == ComputePawnSig(pos), "pawn signature out of step");
            WALK_EXPECT(VerifyPositionConsistency(pos, TRUE), "inconsistent after the move");
            WALK_EXPECT(!InCheck(pos, FLIP(pos->uToMove)), "the mover's king is attacked");
            const bool fCheck = InCheck(pos, pos->uToMove) != FALSE;
            pWalk->uChecks += fCheck;
            WALK_EXPECT(fCheck == (uPredicted != 0), "check predicted " << uPredicted << ", given " << fCheck);
            Walk(ctx, uDepth - 1, sRoot, pWalk);
            if (pWalk->fFailed) return;
            UnmakeMove(ctx, mv);
        } else {
            pWalk->uRefused++;
        }
        pWalk->path.pop_back();
        WALK_EXPECT(ctx->uPly == uPly, "ply not restored after " << MoveText(mv));
        const std::string sDiff = PositionDifference(sBefore, *pos);
        WALK_EXPECT(sDiff.empty(), "not restored after " << MoveText(mv) << ": " << sDiff);
        WALK_EXPECT(VerifyPositionConsistency(pos, TRUE), "inconsistent after taking back " << MoveText(mv));
    }
}

// The walk of one position to the deepest fixture depth within the budget; its leaves must match the fixture.
const uint64_t WALK_LEAF_BUDGET = DEBUG_BUILD ? 2500 : 10000;

class CheckedWalk : public testing::TestWithParam<uint32_t> {
  protected:
    static void SetUpTestSuite() { InitializePositionTables(); }
};

const std::vector<PERFT_CASE> &Cases() {
    static const std::vector<PERFT_CASE> s_Cases = PerftCases();
    return s_Cases;
}

TEST_P(CheckedWalk, FixtureTreesStayConsistent) {
    ASSERT_LT(GetParam(), Cases().size());
    const PERFT_CASE &c = Cases()[GetParam()];
    size_t d = 1;
    while (d < c.rgCounts.size() && c.rgCounts[d] <= WALK_LEAF_BUDGET) d++;
    auto ctx = LightContext(c.sFen);
    WALK w;
    Walk(ctx.get(), static_cast<uint32_t>(d), c.sFen, &w);
    if (w.fFailed) return;
    EXPECT_EQ(w.uLeaves, c.rgCounts[d - 1]) << c.sFen << " depth " << d;
}

INSTANTIATE_TEST_SUITE_P(Fixture, CheckedWalk, testing::Range(0u, static_cast<uint32_t>(Cases().size())));

// Positions from random play, two plies deep for a share of them.
TEST(CheckedWalkRandomPlay, TreesStayConsistent) {
    InitializePositionTables();
    const std::vector<std::string> fens = RandomPlayFens();
    ASSERT_GE(fens.size(), 2500u);
    const size_t uDeepEvery = DEBUG_BUILD ? 16 : 4;
    WALK w;
    for (size_t i = 0; i < fens.size() && !w.fFailed; i++) {
        auto ctx = LightContext(fens[i]);
        Walk(ctx.get(), (i % uDeepEvery == 0) ? 2 : 1, fens[i], &w);
    }
    EXPECT_GT(w.uMade, 100000u);
    EXPECT_GT(w.uRefused, 1000u);
    EXPECT_GT(w.uChecks, 2000u);
    EXPECT_GT(w.uInCheckNodes, 100u);
}

}  // namespace
