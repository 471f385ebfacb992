// The benchmark's table and a benchmark that is told to stop before it starts.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "control/bench.h"
#include "control/input.h"
#include "control/main.h"
#include "position/fen.h"
#include "position/gamelist.h"
#include "search_support.h"
#include "system/unix.h"

namespace {

const char INITIAL_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The root position's FEN without its two trailing numbers.
std::string RootBoard() {
    char *sz = PositionToFen(GetRootPosition());
    std::string s = sz;
    SystemFreeMemory(sz);
    return s.substr(0, s.rfind(' ', s.rfind(' ') - 1));
}

std::string WithoutNumbers(const std::string &s) { return s.substr(0, s.rfind(' ', s.rfind(' ') - 1)); }

class Bench : public testing::Test {
  protected:
    void SetUp() override {
        PrepareSearchTables();
        sSavedOptions = g_Options;
        g_Options.fPostLines = FALSE;
        g_fExitProgram = 0;
    }
    void TearDown() override {
        g_fExitProgram = 0;
        g_Options = sSavedOptions;
        ReleaseSearchTables();
    }
    GAME_OPTIONS sSavedOptions;
};

TEST_F(Bench, SixRowsEverySetUpAsANewGame) {
    ASSERT_EQ(g_uBenchRows, 6u);
    const uint32_t uDepths[] = {11, 11, 13, 11, 11, 11};
    for (uint32_t u = 0; u < g_uBenchRows; u++) {
        EXPECT_EQ(g_BenchRows[u].uDepth, uDepths[u]) << u;
        ASSERT_EQ(SetRootPosition(g_BenchRows[u].szFen), TRUE) << g_BenchRows[u].szFen;
        // Each row reads back as written, but for the trailing numbers.
        EXPECT_EQ(RootBoard(), WithoutNumbers(g_BenchRows[u].szFen));
    }
}

TEST_F(Bench, AQuitBeforeTheFirstRowSearchesNothingAndStillReports) {
    ASSERT_EQ(SetRootPosition(g_BenchRows[2].szFen), TRUE);
    g_Options.uSearchDepthLimit = 7;
    g_fExitProgram = 1;
    char szLine[] = "bench";
    char *argv[] = {szLine};
    testing::internal::CaptureStdout();
    BenchCommand(szLine, 1, argv, GetRootPosition());
    const std::string sOut = testing::internal::GetCapturedStdout();
    // No time measured means a speed of 0, never a division by zero.
    EXPECT_TRUE(std::regex_search(sOut, std::regex("^Searched 0 nodes in +[0-9]+\\.[0-9] sec\\.\n"
                                                   "BENCHMARK>> +0\\.0 nodes/sec\n")))
        << sOut;
    EXPECT_EQ(g_Options.uSearchDepthLimit, 7u);
    // The final reset still runs: a new game from the initial position.
    EXPECT_EQ(RootBoard(), WithoutNumbers(INITIAL_FEN));
}

}  // namespace
