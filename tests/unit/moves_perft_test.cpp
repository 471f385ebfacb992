// Perft against the fixture's counts from an independent engine, the deep
// counts as a separate target, and the "perft" command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>

#include "moves_support.h"
#include "position/gamelist.h"
#include "position/move.h"
#include "position/perft.h"
#include "position_support.h"

namespace {

// The largest count run by default per position (smaller where assertions and sanitizers slow everything).
const uint64_t DEFAULT_LEAF_BUDGET = DEBUG_BUILD ? 20000 : 400000;
const uint32_t FIXTURE_POSITIONS = 200;
const uint32_t DEEP_SHARDS = 8;

const std::vector<PERFT_CASE> &Cases() {
    static const std::vector<PERFT_CASE> s_Cases = PerftCases();
    return s_Cases;
}

uint64_t CountLeaves(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, uint32_t uDepth) {
    g_uPerftNodeCount = 0;
    Perft(ctx, uDepth);
    return g_uPerftNodeCount;
}

// Every depth of one case whose count is within the budget; TRUE when at least one ran.
bool CheckCase(const PERFT_CASE &c, uint64_t uBudget) {
    auto ctx = LightContext(c.sFen);
    const POSITION sBefore = ctx->sPosition;
    bool fRan = false;
    for (size_t d = 1; d <= c.rgCounts.size() && c.rgCounts[d - 1] <= uBudget; d++) {
        EXPECT_EQ(CountLeaves(ctx.get(), static_cast<uint32_t>(d)), c.rgCounts[d - 1]) << c.sFen << " depth " << d;
        fRan = true;
    }
    EXPECT_EQ(ctx->uPly, 0u);
    EXPECT_EQ(PositionDifference(sBefore, ctx->sPosition), "") << c.sFen;
    return fRan;
}

TEST(PerftFixture, HasTheVariedPositions) {
    ASSERT_GE(Cases().size(), FIXTURE_POSITIONS);
    uint32_t uDeep = 0;
    for (const PERFT_CASE &c : Cases()) {
        ASSERT_GE(c.rgCounts.size(), 4u) << c.sFen;
        uDeep += c.rgCounts.size() >= 5;
    }
    EXPECT_GE(uDeep, 100u);
}

class PerftCounts : public testing::TestWithParam<uint32_t> {
  protected:
    static void SetUpTestSuite() { InitializePositionTables(); }
};

TEST_P(PerftCounts, MatchTheFixture) {
    ASSERT_LT(GetParam(), Cases().size());
    const PERFT_CASE &c = Cases()[GetParam()];
    EXPECT_TRUE(CheckCase(c, std::max(DEFAULT_LEAF_BUDGET, c.rgCounts[0]))) << c.sFen;
}

// One test per line of the fixture, however many it has.
INSTANTIATE_TEST_SUITE_P(Fixture, PerftCounts, testing::Range(0u, static_cast<uint32_t>(Cases().size())));

// Every count of the fixture, in shards; run only where QUORVEL_DEEP_PERFT is set (a separate CTest target).
class PerftDeep : public testing::TestWithParam<uint32_t> {
  protected:
    static void SetUpTestSuite() { InitializePositionTables(); }
};

TEST_P(PerftDeep, AllCountsMatchTheFixture) {
    if (getenv("QUORVEL_DEEP_PERFT") == nullptr) GTEST_SKIP() << "deep counts run in their own target";
    for (size_t i = GetParam(); i < Cases().size(); i += DEEP_SHARDS) {
        EXPECT_TRUE(CheckCase(Cases()[i], UINT64_MAX));
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, PerftDeep, testing::Range(0u, DEEP_SHARDS));

class PerftCommandTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { InitializePositionTables(); }

    static std::string Run(const std::string &sLine, POSITION *pos) {
        char szLine[256];
        snprintf(szLine, sizeof(szLine), "%s", sLine.c_str());
        char *argv[MAX_ARGS];
        const uint32_t argc = TokenizeLine(szLine, argv);
        return CaptureTrace([&] { PerftCommand(szLine, argc, argv, pos); });
    }
};

TEST_F(PerftCommandTest, PrintsEachDepthAndTheTotals) {
    POSITION pos = PositionFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    const POSITION sBefore = pos;
    std::string s = Run("perft 1", &pos);
    EXPECT_TRUE(std::regex_match(s, std::regex("1\\. 20 nodes, 1 generate\\.\n"
                                               "21 total nodes, 1 total generates in +\\d+\\.\\d\\d seconds\\.\n"
                                               "That's approx \\d+ moves/sec\n")))
        << s;
    s = Run("perft 3", &pos);
    EXPECT_TRUE(std::regex_match(s, std::regex("1\\. 20 nodes, 1 generate\\.\n2\\. 400 nodes, 22 generates\\.\n"
                                               "3\\. 8902 nodes, 443 generates\\.\n"
                                               "9765 total nodes, 443 total generates in +\\d+\\.\\d\\d seconds\\.\n"
                                               "That's approx \\d+ moves/sec\n")))
        << s;
    EXPECT_EQ(PositionDifference(sBefore, pos), "");
    EXPECT_EQ(g_uPerftNodeCount, 8902u);
    EXPECT_EQ(g_uPerftTotalNodes, 9765u);
}

TEST_F(PerftCommandTest, SingleNodeAndZeroDepth) {
    // One legal reply: no plural after a count of one.
    POSITION pos = PositionFromFen("7k/8/8/8/8/8/6q1/7K w - - 0 1");
    std::string s = Run("perft 1", &pos);
    EXPECT_EQ(s.substr(0, s.find('\n') + 1), "1. 1 node, 1 generate.\n");
    EXPECT_NE(s.find("2 total nodes, 1 total generates in "), std::string::npos) << s;
    s = Run("perft 0", &pos);
    EXPECT_TRUE(std::regex_match(s, std::regex("0 total nodes, 0 total generates in +0\\.\\d\\d seconds\\.\n"
                                               "That's approx 0 moves/sec\n")))
        << s;
    s = Run("perft none", &pos);
    EXPECT_EQ(s.substr(0, 2), "0 ") << s;
}

TEST_F(PerftCommandTest, RefusesMissingAndInvalidDepths) {
    POSITION pos = PositionFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(Run("perft", &pos), "Usage: perft <required_depth>\n");
    for (const char *sz : {"perft 4096", "perft -1", "perft 64", "perft 99999999999999999999"}) {
        EXPECT_EQ(Run(sz, &pos), "Error: invalid depth.\n") << sz;
    }
}

// Perft counts nothing below the last ply, however deep it is asked to go.
TEST_F(PerftCommandTest, NeverRunsPastTheLastPly) {
    auto ctx = LightContext("k7/8/8/8/8/8/8/K7 w - - 0 1");
    // Kings only: the tree from ply 58 on is small but deep enough to hit the end of the stack.
    ctx->uPly = MAX_PERFT_DEPTH - 5;
    ctx->sMoveStack.uBegin[ctx->uPly] = 0;
    g_uPerftNodeCount = 0;
    Perft(ctx.get(), 12);
    EXPECT_EQ(g_uPerftNodeCount, 0u);
    EXPECT_EQ(ctx->uPly, MAX_PERFT_DEPTH - 5);
    g_uPerftNodeCount = 0;
    Perft(ctx.get(), 5);
    EXPECT_GT(g_uPerftNodeCount, 0u);
}

}  // namespace
