// Test suites and scripts: the problem commands, judging the engine's moves,
// the verdicts and statistics, and script files read as outside input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "control/command.h"
#include "control/input.h"
#include "control/main.h"
#include "control/script.h"
#include "position/fen.h"
#include "position/gamelist.h"
#include "position/ics.h"
#include "position/san.h"
#include "search/context.h"
#include "search/root.h"
#include "pipe_watchdog.h"
#include "search_support.h"
#include "system/lock.h"
#include "system/unix.h"

namespace {

// The problem mate2.002 of tests/data/problems.epd: Qg6 mates in two.
const char QG6_MATES[] = "8/5Q2/5b2/5Pk1/8/P1P5/5RPP/RN3K2 w - - 0 1";
// Black to move is checkmated.
const char BLACK_MATED[] = "k6R/8/1K6/8/8/8/8/8 b - - 0 1";

// The commands under test work on process-wide state: the options, the suite counters, the exit
// flag, the input queue and the root position. The fixture resets these before each test, so no
// test may rely on what an earlier one left behind.
class Script : public testing::Test {
  protected:
    void SetUp() override {
        PrepareSearchTables();
        // The options are copied before the first change below, and TearDown writes the copy back,
        // so the settings forced here last for one test only.
        sSavedOptions = g_Options;
        g_Options.fPostLines = FALSE;
        g_Options.fVerbosePosting = TRUE;
        g_Options.eGameMode = GAME_MODE_FORCE;
        g_Options.eClockType = CLOCK_TYPE_NONE;
        g_fExitProgram = 0;
        ResetInputQueue();
        memset(&g_SuiteCounters, 0, sizeof(g_SuiteCounters));
        // Tests that set no position of their own play from here, so moves such as e4 or Nf3 are
        // read against the starting position. A failed ASSERT in SetUp skips the test body, but
        // TearDown still runs.
        ASSERT_TRUE(SetRootToInitialPosition());
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char szTemplate[] = "/tmp/quorvel-script-XXXXXX";
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        sDir = szTemplate;
    }
    void TearDown() override {
        ResetInputQueue();
        // A test that runs "quit" leaves this flag at 1. It is cleared here so that the exit
        // request ends with the test.
        g_fExitProgram = 0;
        memset(&g_SuiteCounters, 0, sizeof(g_SuiteCounters));
        g_Options = sSavedOptions;
        ReleaseSearchTables();
        // The quotes keep the path one word for the shell. rm removes a symbolic link itself and
        // not its target, so the links to /dev/null and back to this directory go without touching
        // what they name.
        std::string sCommand = "rm -rf '" + sDir + "'";
        EXPECT_EQ(system(sCommand.c_str()), 0);
    }

    // Runs one line through the command parser, as if typed; returns what it printed.
    static std::string Run(const std::string &sLine) {
        // PushNewInput is given a writable pointer, so the line is copied first, and the caller's
        // string stays as it was.
        std::string s = sLine;
        PushNewInput(s.data());
        testing::internal::CaptureStdout();
        // One call runs one queued command. For "script x;ping 99" that is the script alone, and
        // "ping 99" is still pending when this returns.
        ParseUserInput(FALSE);
        return testing::internal::GetCapturedStdout();
    }

    // A file in the test's directory holding exactly the given bytes.
    std::string File(const std::string &sName, const std::string &sBytes) {
        std::string sPath = sDir + "/" + sName;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a caller opens the path. Binary mode and the string's own length keep carriage
        // returns and zero bytes as given, and an existing file of that name is replaced.
        std::ofstream(sPath, std::ios::binary) << sBytes;
        return sPath;
    }

    // The text is read against the current root, so a test has to set its position before it calls
    // this. Text that matches no single legal move gives the null move.
    static MOVE San(const char *sz) { return ParseMoveSan(sz, GetRootPosition()); }

    // Builds the state a finished search leaves for PostMoveTestSuiteReport. The depth is in units
    // of 64 to a ply: 7 * 64 + 32 is 480, which the suite totals count as 7 plies, the remainder
    // being dropped.
    static std::unique_ptr<SEARCHER_THREAD_CONTEXT> ContextWithRootMove(MOVE mv, uint32_t uDepth) {
        auto ctx = std::make_unique<SEARCHER_THREAD_CONTEXT>();
        InitializeSearcherContext(GetRootPosition(), ctx.get());
        ctx->mvRootMove = mv;
        ctx->uRootDepth = uDepth;
        return ctx;
    }

    GAME_OPTIONS sSavedOptions;
    std::string sDir;
};

// The count of non-overlapping matches of a regular expression.
size_t Count(const std::string &sText, const std::string &sPattern) {
    // The iterators keep a pointer to the regex, so it must be a named object that outlives the
    // walk. The pattern is a regular expression, so literal parentheses and dots in it need
    // escaping by the caller.
    std::regex re(sPattern);
    return static_cast<size_t>(std::distance(std::sregex_iterator(sText.begin(), sText.end(), re), std::sregex_iterator()));
}

// The statistics block with every number but the times given.
std::string StatisticsPattern(unsigned uCorrect, unsigned uIncorrect, unsigned uProblems, const std::string &sNodes,
                              const std::string &sDepth) {
    // The counts go in as plain digits, but sNodes and sDepth are inserted as patterns: "0\\.0"
    // demands exactly 0.0, while "[1-9][0-9]*" accepts any total above zero. The " +" parts absorb
    // the padding of right-aligned numbers. Use regex_match when the block must be the whole
    // output and regex_search when other text surrounds it.
    return "\nTEST SCRIPT execution complete\\.  Final statistics:\n"
           "--------------------------------------------------\n"
           "    correct solutions   : " + std::to_string(uCorrect) + "\n"
           "    incorrect solutions : " + std::to_string(uIncorrect) + "\n"
           "    total problems      : " + std::to_string(uProblems) + "\n"
           "    total nodecount     : " + sNodes + "\n"
           "    avg\\. search speed   : +[0-9]+\\.[0-9] nps\n"
           "    avg\\. solution time  : [0-9]+\\.[0-9] sec\n"
           "    avg\\. search depth   : +" + sDepth + " ply\n"
           "    script time         : +[0-9]+\\.[0-9] sec\n";
}

TEST_F(Script, IdDropsEveryBlankAndIdAlonePrintsIt) {
    struct CASE {
        const char *szLine;
        const char *szId;
    };
    // Blanks and tabs go wherever they stand, but quotes are ordinary characters and stay, so "bk.
    // 07" followed by a tab and x becomes one word. The last case also shows that the command word
    // may be upper case.
    const CASE cases[] = {
        {"id WAC 001", "WAC001"},
        {"id   \"bk. 07\"\t x", "\"bk.07\"x"},
        {"ID mate2.001", "mate2.001"},
    };
    for (const CASE &c : cases) {
        Run(c.szLine);
        EXPECT_STREQ(g_SuiteCounters.szId, c.szId) << c.szLine;
        EXPECT_EQ(Run("id"), std::string("The current position's id is: \"") + c.szId + "\"\n");
    }
}

TEST_F(Script, AnIdLongerThanTheBufferIsCut) {
    const std::string sLong(300, 'x');
    // The two runs of 200 and 40 characters are joined without the blank between them, giving 240,
    // which still fits. The cut is reached by the 300 characters further down.
    Run("id " + sLong.substr(0, 200) + " " + sLong.substr(0, 40));
    EXPECT_EQ(strlen(g_SuiteCounters.szId), 240u);
    // The parser reads lines of any length; the id keeps its first 255 characters.
    std::string sLine = "id " + sLong;
    // Emptied first, so the check after it sees only what the long line stored.
    g_SuiteCounters.szId[0] = '\0';
    Run(sLine);
    EXPECT_EQ(std::string(g_SuiteCounters.szId), sLong.substr(0, SUITE_TEXT_CHARS - 1));
}

TEST_F(Script, SolutionAndAvoidListsKeepFourMovesInSan) {
    EXPECT_EQ(Run("solution"), "There is 0 solution move set:\n");
    EXPECT_EQ(Run("avoid"), "There is 0 avoid move set:\n");
    // The fifth move, g3, is dropped without a message: every call prints nothing, and the count
    // stays at 4. The d2d4 typed here is listed below as d4, because moves are stored as moves and
    // written out in SAN.
    for (const char *sz : {"e4", "d2d4", "Nf3", "c4", "g3"}) EXPECT_EQ(Run(std::string("solution ") + sz), "");
    EXPECT_EQ(g_SuiteCounters.uNumSolutions, 4u);
    EXPECT_EQ(Run("solution"), "There are 4 solution moves set:\n    e4\n    d4\n    Nf3\n    c4\n");
    Run("avoid a3");
    EXPECT_EQ(Run("avoid"), "There is 1 avoid move set:\n    a3\n");
    Run("avoid h2h4");
    EXPECT_EQ(Run("avoid"), "There are 2 avoid moves set:\n    a3\n    h4\n");
    // Either list is enough to make a suite; once both are empty the answer is FALSE.
    EXPECT_EQ(WeAreRunningASuite(), TRUE);
}

TEST_F(Script, MovesThatAreNotLegalAreRefused) {
    // Each text fails in its own way at the starting position: zz9 is no move at all, e2e5 has a
    // right owner but an impossible path, e1g1 and O-O are blocked castling, Ke2 runs into its own
    // pawn, and Nf6 and a7a6 belong to Black. The e2e5 case matters because ParseMoveIcs alone
    // accepts it, so the command has to test legality as well.
    for (const char *sz : {"zz9", "e2e5", "e1g1", "Nf6", "Ke2", "a7a6", "O-O"}) {
        EXPECT_EQ(Run(std::string("solution ") + sz), std::string("Error (bad move): ") + sz + "\n") << sz;
        EXPECT_EQ(Run(std::string("avoid ") + sz), std::string("Error (bad move): ") + sz + "\n") << sz;
    }
    EXPECT_EQ(g_SuiteCounters.uNumSolutions, 0u);
    EXPECT_EQ(g_SuiteCounters.uNumAvoids, 0u);
    EXPECT_EQ(WeAreRunningASuite(), FALSE);
}

TEST_F(Script, NothingIsJudgedWithoutSolutionsOrAvoids) {
    // With both lists empty there is nothing to compare with, so even a legal move is not counted
    // as found, and the report below neither prints nor counts a problem.
    EXPECT_EQ(CheckTestSuiteMove(San("e4")), FALSE);
    EXPECT_EQ(g_SuiteCounters.fFoundSolution, FALSE);
    auto ctx = ContextWithRootMove(San("e4"), 5 * 64 + 32);
    testing::internal::CaptureStdout();
    PostMoveTestSuiteReport(ctx.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g_SuiteCounters.uNumProblems, 0u);
}

TEST_F(Script, TheTimeIsWhenTheBestMoveLastTurnedRight) {
    ASSERT_TRUE(SetRootPosition(QG6_MATES));
    Run("solution Qg6");
    const MOVE mvRight = San("Qg6");
    const MOVE mvWrong = San("Re2");
    const double dNow = SystemTimeStamp();

    // Found 100 seconds into the search; staying right keeps that time.
    AtomicWriteTime(&g_MoveTimer.dStartTime, dNow - 100.0);
    EXPECT_EQ(CheckTestSuiteMove(mvRight), TRUE);
    const double dFirst = g_SuiteCounters.dTimeToSolution;
    EXPECT_GE(dFirst, 100.0);
    // The start is moved to 10 seconds ago while the move stays right. A time taken again would
    // now be near 10, so equality with dFirst shows that the first time was kept.
    AtomicWriteTime(&g_MoveTimer.dStartTime, dNow - 10.0);
    EXPECT_EQ(CheckTestSuiteMove(mvRight), TRUE);
    EXPECT_EQ(g_SuiteCounters.dTimeToSolution, dFirst);

    // Lost, then found again: the second time counts.
    EXPECT_EQ(CheckTestSuiteMove(mvWrong), FALSE);
    EXPECT_EQ(g_SuiteCounters.fFoundSolution, FALSE);
    // A wrong best move wipes the stored time, which lets the next right one be timed afresh. It
    // then comes to at least 10 seconds and stays under dFirst, which is at least 100.
    EXPECT_EQ(g_SuiteCounters.dTimeToSolution, 0.0);
    EXPECT_EQ(CheckTestSuiteMove(mvRight), TRUE);
    EXPECT_EQ(g_SuiteCounters.fFoundSolution, TRUE);
    EXPECT_GE(g_SuiteCounters.dTimeToSolution, 10.0);
    EXPECT_LT(g_SuiteCounters.dTimeToSolution, dFirst);
}

TEST_F(Script, MovesAreJudgedByTheirSquaresOnly) {
    ASSERT_TRUE(SetRootPosition("4k3/1P6/8/8/8/8/8/4K2R w K - 0 1"));
    Run("solution b8=Q");
    // The knight promotion shares the squares b7 and b8 with the queen promotion asked for, so it
    // counts as the solution.
    EXPECT_EQ(CheckTestSuiteMove(San("b8=N")), TRUE);
    EXPECT_EQ(CheckTestSuiteMove(San("Kd2")), FALSE);

    // Only avoid moves: anything else is right.
    memset(&g_SuiteCounters, 0, sizeof(g_SuiteCounters));
    // Both spellings name the same castling move, and the list does not merge duplicates, so the
    // count becomes 2.
    Run("avoid O-O");
    Run("avoid e1g1");
    EXPECT_EQ(g_SuiteCounters.uNumAvoids, 2u);
    EXPECT_EQ(CheckTestSuiteMove(San("O-O")), FALSE);
    for (const char *sz : {"Kf1", "b8=Q", "Rh8+"}) EXPECT_EQ(CheckTestSuiteMove(San(sz)), TRUE) << sz;
}

TEST_F(Script, TheReportScoresTheProblemAndClearsIt) {
    ASSERT_TRUE(SetRootPosition(QG6_MATES));
    struct CASE {
        const char *szMove;
        const char *szExpected;
    };
    // The order of the cases matters, because the score carries over: Qg6 gives 1 of 1, then Re2,
    // which is both no solution and a listed avoid move, gives 1 of 2.
    const CASE cases[] = {
        {"Qg6", "Problem mate2\\.002 solved in [0-9]+\\.[0-9] sec\\.\nCurrent suite score: 1 correct of 1 problems\\.\n"},
        {"Re2", ">>>>> Problem mate2\\.002 was not solved\\. <<<<<\n\nCurrent suite score: 1 correct of 2 problems\\.\n"},
    };
    for (const CASE &c : cases) {
        Run("id mate2.002");
        Run("solution Qg6");
        Run("avoid Re2");
        // No CheckTestSuiteMove call comes before the report in this test, so the report has to
        // judge the root move itself. Setting the start time here gives it a fresh clock to
        // measure the solving time from.
        AtomicWriteTime(&g_MoveTimer.dStartTime, SystemTimeStamp());
        auto ctx = ContextWithRootMove(San(c.szMove), 7 * 64 + 32);
        testing::internal::CaptureStdout();
        PostMoveTestSuiteReport(ctx.get());
        const std::string sOut = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(std::regex_match(sOut, std::regex(c.szExpected))) << sOut;
        // Scoring clears what belongs to one problem, its moves, id and found flag, so the next
        // problem starts empty. The totals checked after the loop have to survive this.
        EXPECT_EQ(g_SuiteCounters.uNumSolutions + g_SuiteCounters.uNumAvoids, 0u);
        EXPECT_EQ(g_SuiteCounters.mvSolutions[0].uMove | g_SuiteCounters.mvAvoids[0].uMove, 0u);
        EXPECT_STREQ(g_SuiteCounters.szId, "");
        EXPECT_EQ(g_SuiteCounters.fFoundSolution, FALSE);
        EXPECT_EQ(WeAreRunningASuite(), FALSE);
    }
    EXPECT_EQ(g_SuiteCounters.uNumCorrect, 1u);
    EXPECT_EQ(g_SuiteCounters.uNumIncorrect, 1u);
    // Two reports at depth 480 add 480 / 64 = 7 each, the half ply being dropped both times.
    EXPECT_EQ(g_SuiteCounters.uTotalDepth, 14u);
}

TEST_F(Script, ScriptLinesAreReadAsOutsideInput) {
    const std::string s255(255, 'a');
    const std::string s254(254, 'b');
    const std::string s300(300, 'c');
    struct CASE {
        std::string sBytes;
        std::vector<std::pair<std::string, bool>> lines;  // text and too-long flag
    };
    // A buffer holds 255 characters and the terminator. 254 characters and their line feed fit
    // exactly; 255 lose only the line feed and are not too long; a 256th character sets the flag,
    // and the rest is skipped up to the next line feed, so the following "x" is read as its own
    // line. Zero bytes become blanks, since they would otherwise end the text early, and a last
    // line needs no line feed.
    const CASE cases[] = {
        {"", {}},
        {"\n", {{"\n", false}}},
        {"sd 3\ngo", {{"sd 3\n", false}, {"go", false}}},
        {"id a\r\n", {{"id a\r\n", false}}},
        {s254 + "\nx\n", {{s254 + "\n", false}, {"x\n", false}}},
        {s255 + "\nx\n", {{s255, false}, {"x\n", false}}},
        {s255 + "d\nx", {{s255, true}, {"x", false}}},
        {s300 + "\n" + s300, {{s300.substr(0, 255), true}, {s300.substr(0, 255), true}}},
        {std::string("a\0b\n", 4), {{"a b\n", false}}},
        {std::string("\0\0", 2), {{"  ", false}}},
    };
    for (const CASE &c : cases) {
        const std::string sPath = File("lines.txt", c.sBytes);
        FILE *pFile = fopen(sPath.c_str(), "rb");
        ASSERT_NE(pFile, nullptr);
        std::vector<std::pair<std::string, bool>> got;
        // ReadScriptLine gets no size, so the caller's buffer must have this length.
        char szLine[SUITE_TEXT_CHARS];
        FLAG fTooLong = FALSE;
        while (ReadScriptLine(pFile, szLine, &fTooLong) == TRUE) got.emplace_back(szLine, fTooLong == TRUE);
        fclose(pFile);
        EXPECT_EQ(got, c.lines) << c.sBytes.size() << " bytes";
    }
}

TEST_F(Script, ScriptArgumentsAndFilesThatCannotBeRun) {
    EXPECT_EQ(Run("script"), "Error (Usage: script <filename>): script\n");
    const std::string sMissing = sDir + "/missing.txt";
    EXPECT_EQ(Run("script " + sMissing), "Error (file doesn't exist): " + sMissing + "\n");
    // A name is only a name: no format, no pattern.
    const std::string sOdd = sDir + "/%s%n*?.txt";
    EXPECT_EQ(Run("script " + sOdd), "Error (file doesn't exist): " + sOdd + "\n");
    EXPECT_EQ(ScriptNestingDepth(), 0u);
}

// A script name held by a pipe, a socket, a device, a directory or a link to
// one is refused at once, never waited on; a link to a script is a script.
TEST_F(Script, NamesThatAreNoRegularFileAreRefusedWithoutWaiting) {
    const std::string sPipe = sDir + "/held", sLinkedPipe = sDir + "/linked";
    ASSERT_EQ(mkfifo(sPipe.c_str(), 0600), 0);
    ASSERT_EQ(symlink(sPipe.c_str(), sLinkedPipe.c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", (sDir + "/null").c_str()), 0);
    ASSERT_EQ(symlink(sDir.c_str(), (sDir + "/folder").c_str()), 0);
    ASSERT_EQ(symlink(File("real.txt", "id linked\n").c_str(), (sDir + "/script").c_str()), 0);
    const int iSocket = BindUnixSocket(sDir + "/socket");
    ASSERT_GE(iSocket, 0);

    // Opening a pipe for reading normally blocks until someone opens it for writing, so a script
    // command that did so would hang the test. The watchdog therefore has to exist before the
    // first command, and Stop returning 0 shows that none of them waited.
    PipeWatchdog watchdog({sPipe});
    for (const char *szName : {"held", "linked", "null", "folder", "socket"}) {
        const std::string sName = sDir + "/" + szName;
        EXPECT_EQ(Run("script " + sName), "Error (file can't be opened): " + sName + "\n") << szName;
    }
    EXPECT_EQ(Run("script " + sDir), "Error (file can't be opened): " + sDir + "\n");
    EXPECT_EQ(watchdog.Stop(), 0u) << "the script waited on a pipe";
    close(iSocket);
    EXPECT_EQ(ScriptNestingDepth(), 0u);

    const std::string sOut = Run("script " + sDir + "/script");
    // rfind with position 0 tests for a prefix, so the echo of the linked script's line has to be
    // the first thing printed.
    EXPECT_EQ(sOut.rfind("SCRIPT> id linked\n", 0), 0u) << sOut;
    EXPECT_STREQ(g_SuiteCounters.szId, "linked");
}

TEST_F(Script, AnEmptyScriptPrintsZeroCountersAndAverages) {
    const std::string sOut = Run("script " + File("empty.txt", ""));
    EXPECT_TRUE(std::regex_match(sOut, std::regex(StatisticsPattern(0, 0, 0, "0", "0\\.0")))) << sOut;
    // The pattern above accepts any number for speed and time, so these two lines pin them to 0.0.
    // With no problems and no time spent, the averages must not come from a division by zero.
    EXPECT_NE(sOut.find("    avg. search speed   :    0.0 nps\n"), std::string::npos) << sOut;
    EXPECT_NE(sOut.find("    avg. solution time  : 0.0 sec\n"), std::string::npos) << sOut;
}

TEST_F(Script, LinesRunAsTypedAndEmptyPartsNeverWaitForInput) {
    // The empty parts are the risk here: if ";" or a blank line were taken as a request for more
    // input, the script would wait and this test would never end.
    const std::string sOut = Run("script " + File("lines.txt", "id one\n;\n;;\n\n# note\nsolution e4;id two\nid\n"));
    // Each line is echoed with its own line feed.
    for (const char *sz : {"SCRIPT> id one\n\n", "SCRIPT> ;\n\n", "SCRIPT> ;;\n\n", "SCRIPT> \n\n", "SCRIPT> id\n\n"}) {
        EXPECT_NE(sOut.find(sz), std::string::npos) << sz << sOut;
    }
    // Every part of a line runs, in order, before the next line: the last line's
    // "id" shows the id the line before set, and nothing is left queued.
    EXPECT_EQ(g_SuiteCounters.uNumSolutions, 1u);
    EXPECT_STREQ(g_SuiteCounters.szId, "two");
    EXPECT_NE(sOut.find("SCRIPT> id\n\nThe current position's id is: \"two\"\n"), std::string::npos) << sOut;
    EXPECT_EQ(NumberOfPendingInputEvents(), 0u);
    // With the queue empty, a new line is the next thing to run, so one call answers it at once.
    EXPECT_EQ(Run("ping 1"), "pong 1\n");
}

TEST_F(Script, EachLineRunsWholeBeforeTheNextAndBeforeQueuedInput) {
    // A problem set up, searched and scored, then a search long enough to look at
    // the input (a short clock polls it often), and "ping 99" queued behind the script.
    const std::string sScript = File("problem.txt", std::string("setboard ") + QG6_MATES + "\nid first;sd 4\n" +
                                                        "solution Qg6\ngo\nid after;ping 1;id\n" +
                                                        "new;force;time 500;sd 5\ngo\n");
    const std::string sOut = Run("script " + sScript + ";ping 99");
    // The searches inside the script look at the input while "ping 99" is already queued, yet they
    // must leave it alone until the script is over.
    EXPECT_EQ(sOut.find("pong 99"), std::string::npos) << sOut;
    EXPECT_NE(sOut.find("Problem first solved in "), std::string::npos) << sOut;
    EXPECT_NE(sOut.find("SCRIPT> id after;ping 1;id\n\npong 1\nThe current position's id is: \"after\"\n"),
              std::string::npos)
        << sOut;
    // The second search has no solution or avoid move set, so it is not scored and the block still
    // shows one problem, solved.
    EXPECT_TRUE(std::regex_search(sOut, std::regex(StatisticsPattern(1, 0, 1, "[1-9][0-9]*", "[0-9]\\.[0-9]"))))
        << sOut;
    // The queued line comes after the whole script.
    ASSERT_EQ(NumberOfPendingInputEvents(), 1u);
    // Only now is the queued command taken, by a second call of the parser.
    testing::internal::CaptureStdout();
    ParseUserInput(FALSE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "pong 99\n");
}

TEST_F(Script, OverlongAndBinaryLinesAreHandledAsInput) {
    std::string sJunk;
    // Every byte but ";", which would leave parts queued past the last line.
    for (int i = 0; i < 2000; i++) {
        // Because 37 is odd, any 256 steps in a row give all 256 byte values, and 2000 steps
        // repeat that more than seven times. Zero bytes, carriage returns and line feeds are
        // included: i = 83 gives 3082, which is 10 modulo 256. Line feeds come 256 steps apart
        // with ";" left out, so each junk line stays within the length limit.
        const char ch = static_cast<char>((i * 37 + 11) % 256);
        if (ch != ';') sJunk.push_back(ch);
    }
    const std::string sLong = "id " + std::string(400, 'q');
    const std::string sOut = Run("script " + File("junk.txt", sLong + "\n" + sJunk + "\nid after\n"));
    EXPECT_NE(sOut.find("Error (script line longer than 255 characters, skipped): id qqq"), std::string::npos) << sOut;
    // The line of 403 characters is reported but neither echoed nor run in part, so no id of q's
    // may appear.
    EXPECT_EQ(Count(sOut, "SCRIPT> id q"), 0u);
    EXPECT_STREQ(g_SuiteCounters.szId, "after");
    EXPECT_NE(sOut.find("TEST SCRIPT execution complete."), std::string::npos);
    EXPECT_EQ(ScriptNestingDepth(), 0u);
}

TEST_F(Script, AQuitLineStopsReadingAndStillPrintsTheStatistics) {
    const std::string sOut = Run("script " + File("quit.txt", "id before\nquit\nid after\n"));
    EXPECT_EQ(AtomicRead(&g_fExitProgram), 1u);
    EXPECT_NE(sOut.find("SCRIPT> quit\n"), std::string::npos);
    // The exit flag is looked at between lines, so the rest of the file is not even echoed, while
    // the statistics still follow.
    EXPECT_EQ(sOut.find("SCRIPT> id after"), std::string::npos) << sOut;
    EXPECT_STREQ(g_SuiteCounters.szId, "before");
    EXPECT_TRUE(std::regex_search(sOut, std::regex(StatisticsPattern(0, 0, 0, "0", "0\\.0")))) << sOut;
}

TEST_F(Script, ScriptsThatRunThemselvesStopAtTheNestingBound) {
    // Directly, and through a second script.
    const std::string sSelf = sDir + "/self.txt";
    File("self.txt", "script " + sSelf + "\nid done\n");
    const std::string sA = sDir + "/a.txt";
    const std::string sB = sDir + "/b.txt";
    File("a.txt", "script " + sB + "\n");
    File("b.txt", "script " + sA + "\n");
    struct CASE {
        std::string sPath;
        std::string sRefused;
    };
    // In the pair, a.txt runs at the odd levels and b.txt at the even ones. With a bound of 8,
    // level 8 is b.txt, and the script it asks for, a.txt, is the one refused; an odd bound would
    // end on a.txt and refuse b.txt.
    const CASE cases[] = {{sSelf, sSelf}, {sA, (MAX_SCRIPT_NESTING % 2 == 0) ? sA : sB}};
    for (const CASE &c : cases) {
        const std::string sOut = Run("script " + c.sPath);
        // Only the innermost level is refused, and a refused script never starts, so there is one
        // error but one statistics block for each of the levels that ran.
        EXPECT_EQ(Count(sOut, "Error \\(scripts nest at most 8 deep\\): "), 1u) << sOut;
        EXPECT_NE(sOut.find("Error (scripts nest at most 8 deep): " + c.sRefused + "\n"), std::string::npos);
        EXPECT_EQ(Count(sOut, "TEST SCRIPT execution complete"), MAX_SCRIPT_NESTING);
        EXPECT_EQ(ScriptNestingDepth(), 0u);
        // Every level goes on after the refused line: the outermost ran its last line.
        if (c.sPath == sSelf) {
            EXPECT_STREQ(g_SuiteCounters.szId, "done");
        }
    }
}

// The "saw N nodes" counts of the search reports.
std::vector<unsigned long long> SearchReportNodes(const std::string &sOut) {
    std::vector<unsigned long long> nodes;
    std::regex re("saw ([0-9]+) nodes");
    // Group 1 of each match holds the digits alone, and the counts come out in the order the
    // searches were reported.
    for (auto it = std::sregex_iterator(sOut.begin(), sOut.end(), re); it != std::sregex_iterator(); ++it) {
        nodes.push_back(std::stoull((*it)[1]));
    }
    return nodes;
}

TEST_F(Script, ASuiteThinksOnEachProblemAndSumsUp) {
    // The three problems cover a solved one, a wrong one and one with only an avoid move. The
    // second lists moves other than the mating Qg6, so it is expected to fail. In the third the
    // king is in check from e2 and has two legal replies, Kxe2 and Qxe2, so avoiding the queen
    // capture leaves the king's. "GO" and "go now" must start a search just as "go" does.
    const std::string sScript = std::string("setboard ") + QG6_MATES + "\nid mate2.002\nsolution Qg6\nsd 4\ngo\n"
                                + std::string("setboard ") + QG6_MATES + "\nid wrong\nsolution Re2\nsolution Ra2\nsd 2\nGO\n"
                                + "setboard 4k3/8/8/8/8/8/4q3/3QK3 w - - 0 1\nid onlyavoid\navoid Qxe2\nsd 3\ngo now\n";
    const std::string sOut = Run("script " + File("suite.txt", sScript));
    EXPECT_TRUE(std::regex_search(sOut, std::regex("\nProblem mate2\\.002 solved in [0-9]+\\.[0-9] sec\\.\n"))) << sOut;
    EXPECT_NE(sOut.find("\n>>>>> Problem wrong was not solved. <<<<<\n\nCurrent suite score: 1 correct of 2 problems.\n"),
              std::string::npos);
    EXPECT_TRUE(std::regex_search(sOut, std::regex("\nProblem onlyavoid solved in [0-9]+\\.[0-9] sec\\.\n"))) << sOut;
    EXPECT_NE(sOut.find("Current suite score: 2 correct of 3 problems.\n"), std::string::npos);
    EXPECT_EQ(Count(sOut, "\nmove "), 3u);

    // The node total is the sum of the three searches.
    const std::vector<unsigned long long> nodes = SearchReportNodes(sOut);
    // The count is asserted before the elements are read, as a missing report would make the
    // indexing below run past the end.
    ASSERT_EQ(nodes.size(), 3u);
    const unsigned long long u64Sum = nodes[0] + nodes[1] + nodes[2];
    EXPECT_EQ(g_SuiteCounters.u64TotalNodes, u64Sum);
    // The mate is found at iteration 3 at the latest; the others stop at 2 and 3.
    EXPECT_TRUE(std::regex_search(sOut, std::regex(StatisticsPattern(2, 1, 3, std::to_string(u64Sum), "[0-9]\\.[0-9]"))))
        << sOut;
    EXPECT_EQ(WeAreRunningASuite(), FALSE);
}

TEST_F(Script, AGoThatPlaysNoMoveAddsNoNodes) {
    // A stale count from an earlier search is planted here. The mated side has no move to play, so
    // the total must stay 0 and not pick up 12345.
    g_Options.u64LastSearchNodes = 12345;
    const std::string sOut = Run("script " + File("mated.txt", std::string("setboard ") + BLACK_MATED + "\ngo\n"));
    EXPECT_TRUE(std::regex_search(sOut, std::regex(StatisticsPattern(0, 0, 0, "0", "0\\.0")))) << sOut;
    EXPECT_EQ(Count(sOut, "\nmove "), 0u);
}

}  // namespace
