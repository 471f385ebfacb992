// The root driver on several threads: thinking and pondering start the
// helpers' busy report afresh, the post-move report ends with a line per
// helper, the per-iteration split permission keeps shallow searches unsplit,
// and a reply that stops the ponder search is played once the helpers are idle.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "control/input.h"
#include "moves_support.h"
#include "parallel_support.h"
#include "position/gamelist.h"
#include "position_support.h"
#include "root_support.h"
#include "search/hash.h"
#include "search/iterate.h"
#include "search/root.h"
#include "search/search.h"
#include "system/unix.h"

#if QUORVEL_MP
#include "parallel/split.h"

namespace {

const char *const MIDDLEGAME =
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8";
// Idle ticks no search of a test can reach: the mark of a report not cleared.
constexpr uint64_t STALE_IDLE_TICKS = 1ull << 62;
constexpr uint32_t HELPERS = 3;

class ParallelRoot : public RootTest {
protected:
  void SetUp() override {
    static const bool s_fSystemReady = SystemDependentInitialization() == TRUE;
    ASSERT_TRUE(s_fSystemReady);
    RootTest::SetUp();
    g_Options.uSearcherThreads = HELPERS + 1;
    ASSERT_EQ(InitializeParallelSearch(), TRUE);
  }
  void TearDown() override {
    EXPECT_EQ(CleanupParallelSearch(), TRUE);
    g_Options.uSearcherThreads = 1;
    RootTest::TearDown();
  }
  static uint32_t ThinkOnRoot(std::string *psOut) {
    POSITION sCopy = *GetRootPosition();
    uint32_t uCode = 0;
    *psOut = CaptureTrace([&] { uCode = Think(&sCopy); });
    return uCode;
  }
  static uint32_t PonderOnRoot(std::string *psOut) {
    POSITION sCopy = *GetRootPosition();
    uint32_t uCode = 0;
    *psOut = CaptureTrace([&] { uCode = Ponder(&sCopy); });
    return uCode;
  }
  // Every helper's report as a search long ago would have left it.
  static void MakeReportStale() {
    AcquireSpinLock(&g_uSplitLock);
    for (uint32_t u = 0; u < g_uNumHelperThreads; u++) {
      g_HelperThreads[u].u64IdleTicks = STALE_IDLE_TICKS;
      g_HelperThreads[u].u64BusyTicks = 0;
    }
    ReleaseSpinLock(&g_uSplitLock);
  }
  // TRUE when no helper's report still holds the stale ticks.
  static bool ReportWasCleared() {
    bool fCleared = true;
    AcquireSpinLock(&g_uSplitLock);
    for (uint32_t u = 0; u < g_uNumHelperThreads; u++) {
      if (g_HelperThreads[u].u64IdleTicks >= STALE_IDLE_TICKS)
        fCleared = false;
    }
    ReleaseSpinLock(&g_uSplitLock);
    return fCleared;
  }
};

TEST_F(ParallelRoot, ThinkingReportsHowBusyEachHelperWas) {
  ASSERT_TRUE(SetRootPosition(MIDDLEGAME));
  g_Options.uSearchDepthLimit = DEBUG_BUILD ? 5 : 6;
  MakeReportStale();
  std::string s;
  EXPECT_EQ(ThinkOnRoot(&s), GAME_END_NONE);
  EXPECT_EQ(ParallelSearchSettles(), TRUE);
  EXPECT_TRUE(ReportWasCleared());
  // The move was played, and the report follows it.
  const std::string sMove = OfficialMoves();
  ASSERT_NE(sMove, "");
  const size_t uMove = s.find("move " + sMove + "\n");
  const size_t uSplit = s.find("Split ");
  ASSERT_NE(uMove, std::string::npos) << s;
  ASSERT_NE(uSplit, std::string::npos) << s;
  EXPECT_LT(uMove, uSplit);
  // One line per helper, in index order, right after the split lines.
  std::istringstream in(s.substr(uSplit));
  std::string sLine;
  std::getline(in, sLine);
  EXPECT_TRUE(std::regex_match(
      sLine, std::regex(R"(Split \d+ times total \(~ *\d+\.\d\dx/sec\)\.)")))
      << sLine;
  std::getline(in, sLine);
  EXPECT_TRUE(std::regex_match(
      sLine,
      std::regex(R"(  \.\.\.\d+ \( *\d+\.\d\d percent\) terminated early\.)")))
      << sLine;
  const std::regex helper(
      R"(Helper thread (\d+): ([ \d]\d\.\d\d|100\.00) percent busy\.)");
  for (uint32_t u = 0; u < HELPERS; u++) {
    ASSERT_TRUE(std::getline(in, sLine));
    std::smatch m;
    ASSERT_TRUE(std::regex_match(sLine, m, helper)) << sLine;
    EXPECT_EQ(std::stoul(m[1]), u);
    EXPECT_LE(std::stod(m[2]), 100.0);
  }
  std::getline(in, sLine);
  EXPECT_EQ(sLine.rfind("Hashing percentages:", 0), 0u) << sLine;
}

TEST_F(ParallelRoot, ShallowIterationsAreNeverSplit) {
  // Two plies from the start have no checks to extend: every node below the
  // root is at most one ply from the horizon, where no split is allowed.
  g_Options.uSearchDepthLimit = 2;
  std::string s;
  EXPECT_EQ(ThinkOnRoot(&s), GAME_END_NONE);
  EXPECT_EQ(s.find("Split "), std::string::npos) << s;
  EXPECT_EQ(s.find("Helper thread"), std::string::npos) << s;
  EXPECT_EQ(ParallelSearchSettles(), TRUE);
  // One ply more, and the root's replies are split.
  g_Options.uSearchDepthLimit = 3;
  EXPECT_EQ(ThinkOnRoot(&s), GAME_END_NONE);
  EXPECT_NE(s.find("Split "), std::string::npos) << s;
  EXPECT_EQ(ParallelSearchSettles(), TRUE);
}

TEST_F(ParallelRoot, MoveNowStopsEveryHelperAndPlays) {
  ASSERT_TRUE(SetRootPosition(MIDDLEGAME));
  QueueInput("?");
  std::string s;
  EXPECT_EQ(ThinkOnRoot(&s), GAME_END_NONE);
  EXPECT_NE(s.find("MOVE NOW COMMAND --> stop searching now\n"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("move " + OfficialMoves() + "\n"), std::string::npos) << s;
  EXPECT_EQ(ParallelSearchSettles(), TRUE);
}

TEST_F(ParallelRoot, AnotherReplyStopsThePonderSearchOnceHelpersAreIdle) {
  g_Options.eGameMode = GAME_MODE_ENGINE_BLACK;
  const MOVE mv = SanMove(GetRootPosition(), "e4");
  ASSERT_NE(mv.uMove, NULLMOVE_WORD);
  StoreExactScore(mv, GetRootPosition(), 0, 5 * ONE_PLY, FALSE);
  ASSERT_EQ(GetPonderMove(GetRootPosition()).uMove, mv.uMove);
  QueueInput("d2d4");
  MakeReportStale();
  std::string s;
  EXPECT_EQ(PonderOnRoot(&s), GAME_END_NONE);
  EXPECT_NE(s.find("NONPREDICTED MOVE PLAYED --> stop pondering now\n"),
            std::string::npos)
      << s;
  EXPECT_EQ(OfficialMoves(), "d4");
  EXPECT_TRUE(ReportWasCleared());
  EXPECT_EQ(ParallelSearchSettles(), TRUE);
}

} // namespace

#endif
