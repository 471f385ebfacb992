// Search results against problems whose solutions an independent engine confirmed:
// mates in two and three with the exact mate score, and free pieces taken at depth 1.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "moves_support.h"
#include "search/context.h"
#include "search_support.h"

namespace {

class SearchProblems : public testing::Test {
  protected:
    void SetUp() override { PrepareSearchTables(1u << 18); }
    void TearDown() override { ReleaseSearchTables(); }

    // Solves a problem by iterating to uPlies; the best move in SAN and the score.
    static std::pair<std::string, int32_t> Solve(const PROBLEM &p, uint32_t uPlies) {
        auto ctx = SearchContext(p.sFen);
        ROOT_RESULT r = IterateTo(ctx.get(), uPlies);
        EXPECT_EQ(ctx->uPly, 0u) << p.sId;
        return {SanOf(ctx.get(), r.mvBest), r.iScore};
    }
};

// Problems with a second solution of the same length, each confirmed by
// stockfish 15.1 at depth 26 (the move followed by "mate -(N-1)" for the
// defender); the data names only one.
const std::map<std::string, std::string> OTHER_SOLUTIONS = {
    {"mate2.009", "a5"},   // after a6a5: mate -1 (Rd3 Qa2#, e3 Qa2#)
    {"mate3.026", "Qxh7"}, // after h5h7: mate -2 (Kf6 f4 Kxg4 Rf8#)
};

// The move the search chose is one of the problem's solutions (a mate's "bm"
// lists every move that mates as fast) or a confirmed other one.
bool IsSolution(const PROBLEM &p, const std::string &sMove) {
    auto it = OTHER_SOLUTIONS.find(p.sId);
    std::istringstream words(p.sBestMove);
    for (std::string sWord; words >> sWord;) {
        if (sWord == sMove) return true;
    }
    return it != OTHER_SOLUTIONS.end() && it->second == sMove;
}

// A side that mates with its n-th move mates at ply 2n - 1.
int32_t MateIn(uint32_t n) { return INFINITE_SCORE - static_cast<int32_t>(2 * n - 1); }

TEST_F(SearchProblems, MatesInTwoGetTheirMoveAndScore) {
    std::vector<PROBLEM> problems = Problems("mate2");
    ASSERT_EQ(problems.size(), 40u);
    for (const PROBLEM &p : problems) {
        auto [sMove, iScore] = Solve(p, 4);
        EXPECT_EQ(iScore, MateIn(2)) << p.sId << " " << p.sFen;
        EXPECT_TRUE(IsSolution(p, sMove)) << p.sId << " " << p.sFen << " played " << sMove;
    }
}

TEST_F(SearchProblems, MatesInThreeGetTheirMoveAndScore) {
    std::vector<PROBLEM> problems = Problems("mate3");
    ASSERT_EQ(problems.size(), 30u);
    for (const PROBLEM &p : problems) {
        auto [sMove, iScore] = Solve(p, 6);
        EXPECT_EQ(iScore, MateIn(3)) << p.sId << " " << p.sFen;
        EXPECT_TRUE(IsSolution(p, sMove)) << p.sId << " " << p.sFen << " played " << sMove;
    }
}

TEST_F(SearchProblems, HangingPiecesAreTakenAtDepthOne) {
    std::vector<PROBLEM> problems = Problems("hang");
    ASSERT_EQ(problems.size(), 30u);
    for (const PROBLEM &p : problems) {
        EXPECT_EQ(Solve(p, 1).first, p.sBestMove) << p.sId << " " << p.sFen;
    }
}

TEST_F(SearchProblems, TacticsWinningMaterialAreFoundAtDepthFour) {
    std::vector<PROBLEM> problems = Problems("tactic");
    ASSERT_EQ(problems.size(), 40u);
    for (const PROBLEM &p : problems) {
        EXPECT_EQ(Solve(p, 4).first, p.sBestMove) << p.sId << " " << p.sFen;
    }
}

}  // namespace
