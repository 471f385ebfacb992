// "bestmove": three suite lines for each searched record, what the searches
// see of the game, the engine's choice even when a search stops at once, and
// the state the command leaves behind. Searches are shortened; a search
// whose time has run out stops at its first poll of the timers.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "control/input.h"
#include "control/pgntools.h"
#include "position/fen.h"
#include "position/gamelist.h"
#include "position/pgn.h"
#include "position/san.h"
#include "pgntools_support.h"
#include "system/lock.h"
#include "system/unix.h"
#include "system/util.h"

namespace {

struct SUITE_ENTRY {
    std::string sFen;
    std::string sGameMove;
    std::string sSolution;
};

// The setboard, gmmove and solution lines of the output, which must come in threes.
std::vector<SUITE_ENTRY> SuiteEntries(const std::string &sOut) {
    std::vector<SUITE_ENTRY> v;
    const std::vector<std::string> vLines = OutputLines(sOut);
    for (size_t u = 0; u < vLines.size(); u++) {
        if (vLines[u].rfind("setboard ", 0) != 0) continue;
        EXPECT_LT(u + 2, vLines.size());
        if (u + 2 >= vLines.size()) break;
        EXPECT_EQ(vLines[u + 1].rfind("gmmove ", 0), 0u) << vLines[u + 1];
        EXPECT_EQ(vLines[u + 2].rfind("solution ", 0), 0u) << vLines[u + 2];
        v.push_back({vLines[u].substr(9), vLines[u + 1].substr(7), vLines[u + 2].substr(9)});
    }
    return v;
}

// The records of a game numbered 21 to 59, as a plain replay leaves them.
std::vector<SUITE_ENTRY> RecordsToSearch(const std::string &sGame) {
    std::vector<SUITE_ENTRY> v;
    EXPECT_EQ(LoadPgn(sGame.c_str()), TRUE);
    for (uint32_t n = 0; const GAME_MOVE *p = GetNthOfficialMoveRecord(n); n++) {
        if (p->uNumber >= 21 && p->uNumber <= 59) v.push_back({p->szFenBeforeMove, p->szMoveInSan, ""});
    }
    return v;
}

// TRUE when the text names a legal move of the position.
bool IsLegalSan(const std::string &sFen, const std::string &sSan) {
    POSITION pos;
    if (FenToPosition(&pos, sFen.c_str()) != TRUE) return false;
    const MOVE mv = ParseMoveSan(sSan.c_str(), &pos);
    return mv.uMove != NULLMOVE_WORD;
}

std::string RunBestMove(const std::string &sPath) { return RunTool(GeneratePositionAndBestMoveSuite, {"bestmove", sPath}); }

class BestMove : public PgnTools {
  protected:
    void SetUp() override {
        PgnTools::SetUp();
        g_dBestMoveSearchSeconds = 0.0;
    }
};

// A game that ends with black's 30th move gives twenty records numbered 21
// to 30, each printed with its position and game move as the game list has
// them, and a legal move of that position as the engine's choice.
TEST_F(BestMove, ThreeLinesForEachRecordFrom21) {
    const std::string sGame = PgnGame(KnightShuffle(30));
    const std::vector<SUITE_ENTRY> vRecords = RecordsToSearch(sGame);
    ASSERT_EQ(vRecords.size(), 20u);
    SetRootToInitialPosition();
    g_dBestMoveSearchSeconds = 0.02;
    const std::vector<SUITE_ENTRY> vEntries = SuiteEntries(RunBestMove(WriteTestFile("thirty.pgn", sGame)));
    ASSERT_EQ(vEntries.size(), vRecords.size());
    for (size_t u = 0; u < vEntries.size(); u++) {
        EXPECT_EQ(vEntries[u].sFen, vRecords[u].sFen);
        EXPECT_EQ(vEntries[u].sGameMove, vRecords[u].sGameMove);
        EXPECT_TRUE(IsLegalSan(vEntries[u].sFen, vEntries[u].sSolution)) << vEntries[u].sFen << " " << vEntries[u].sSolution;
    }
}

// A search whose time is up stops at the first poll, in the middle of a
// pass, whose start cleared the root line: the engine's choice is still a
// legal move of the position, in every record of real games.
TEST_F(BestMove, SearchesStoppedAtOnceStillNameALegalMove) {
    FILE *pFile = fopen(PgnToolsDataPath("games.pgn").c_str(), "rb");
    ASSERT_NE(pFile, nullptr);
    std::string sGames;
    std::vector<SUITE_ENTRY> vRecords;
    for (int i = 0; i < 4; i++) {
        char *sz = ReadNextGameFromPgnFile(pFile);
        ASSERT_NE(sz, nullptr);
        sGames += std::string(sz) + "\n\n";
        for (const SUITE_ENTRY &e : RecordsToSearch(sz)) vRecords.push_back(e);
        SystemFreeMemory(sz);
    }
    fclose(pFile);

    const std::vector<SUITE_ENTRY> vEntries = SuiteEntries(RunBestMove(WriteTestFile("four.pgn", sGames)));
    ASSERT_EQ(vEntries.size(), vRecords.size());
    for (size_t u = 0; u < vEntries.size(); u++) {
        EXPECT_EQ(vEntries[u].sFen, vRecords[u].sFen);
        EXPECT_EQ(vEntries[u].sGameMove, vRecords[u].sGameMove);
        EXPECT_TRUE(IsLegalSan(vEntries[u].sFen, vEntries[u].sSolution)) << vEntries[u].sFen << " \"" << vEntries[u].sSolution << "\"";
    }
}

// While a position is searched the official game is that position alone, as
// "setboard" leaves it when the suite runs: the moves that followed it in
// the game are no history to find repetitions in. Commands that may run
// during a search show it: the first poll of each search takes one line.
TEST_F(BestMove, TheSearchSeesThePositionWithoutTheGame) {
    const std::string sGame = PgnGame(KnightShuffle(21));
    const std::vector<SUITE_ENTRY> vRecords = RecordsToSearch(sGame);
    ASSERT_EQ(vRecords.size(), 2u);
    SetRootToInitialPosition();
    char szMoves[] = "dump moves";
    char szBoard[] = "dump board";
    PushNewInput(szMoves);
    PushNewInput(szBoard);
    const std::string sOut = RunBestMove(WriteTestFile("dump.pgn", sGame));
    EXPECT_EQ(NumberOfPendingInputEvents(), 0u);

    const size_t uFirst = sOut.find("setboard ");
    ASSERT_NE(uFirst, std::string::npos) << sOut;
    const size_t uSecond = sOut.find("setboard ", uFirst + 1);
    ASSERT_NE(uSecond, std::string::npos) << sOut;
    const std::string sFirstSearch = sOut.substr(0, uFirst);
    const std::string sSecondSearch = sOut.substr(uFirst, uSecond - uFirst);
    EXPECT_NE(sFirstSearch.find("\twhite\tblack\n\t-----\t-----\n\n"), std::string::npos) << sFirstSearch;
    EXPECT_EQ(sFirstSearch.find("Nf3"), std::string::npos) << sFirstSearch;
    const std::string sBoard = vRecords[1].sFen.substr(0, vRecords[1].sFen.find(' '));
    EXPECT_NE(sSecondSearch.find("FEN: " + sBoard + " b "), std::string::npos) << sSecondSearch;
}

// Afterwards the official game is the last game, the depth limit is left for
// time alone to end searches, and thinking lines are as they were.
TEST_F(BestMove, LeavesTheLastGameAndTheDepthLimit) {
    const std::string sFirst = PgnGame(KnightShuffle(21), "First White", "First Black");
    const std::string sLast = PgnGame(KnightShuffle(22), "Last White", "Last Black");
    ASSERT_EQ(LoadPgn(sLast.c_str()), TRUE);
    const std::vector<std::string> vLast = OfficialSans();
    SetRootToInitialPosition();
    g_Options.fPostLines = TRUE;

    const std::string sOut = RunBestMove(WriteTestFile("two.pgn", sFirst + sLast));
    EXPECT_EQ(SuiteEntries(sOut).size(), 6u);
    EXPECT_EQ(OfficialSans(), vLast);
    EXPECT_STREQ(g_GameData.sHeader.sPlayer[WHITE].szName, "Last White");
    EXPECT_STREQ(g_GameData.sHeader.sPlayer[BLACK].szName, "Last Black");
    EXPECT_EQ(g_Options.uSearchDepthLimit, BESTMOVE_DEPTH_LIMIT);
    EXPECT_EQ(g_Options.fPostLines, TRUE);
}

// A game that cannot be replayed is skipped after its error line, and a last
// game that fails stays in the official game as far as it went.
TEST_F(BestMove, GamesThatDoNotReplayAreSkipped) {
    const std::string sBad = PgnGame(KnightShuffle(21) + "22. Ng1 Ke7");
    const std::string sGood = PgnGame(KnightShuffle(21));
    const std::string sJunk = std::string("[\x01\xff\n\n1. e4 {\n\n", 12) + std::string(4000, '(') + "\n\n";
    const std::string sOut = RunBestMove(WriteTestFile("bad.pgn", sGood + sJunk + sBad));
    EXPECT_EQ(SuiteEntries(sOut).size(), 2u) << sOut;
    EXPECT_NE(sOut.find("Error in PGN(?)  Can't play move \"Ke7\"\n"), std::string::npos) << sOut;
    EXPECT_EQ(OfficialSans().size(), 43u);
}

// Once "quit" has come no further position is searched.
TEST_F(BestMove, NothingMoreIsSearchedAfterQuit) {
    AtomicWrite(&g_fExitProgram, TRUE);
    const std::string sOut = RunBestMove(WriteTestFile("quit.pgn", PgnGame(KnightShuffle(25)) + PgnGame(KnightShuffle(25))));
    EXPECT_TRUE(SuiteEntries(sOut).empty()) << sOut;
}

// The progress line reaches standard output but not the log.
TEST_F(BestMove, ProgressIsShownButNotLogged) {
    FILE *pLog = tmpfile();
    ASSERT_NE(pLog, nullptr);
    FILE *pOld = ExchangeLogFile(pLog);
    const std::string sOut = RunBestMove(WriteTestFile("progress.pgn", PgnGame(KnightShuffle(21))));
    ExchangeLogFile(pOld);
    rewind(pLog);
    std::string sLog;
    for (int ch; (ch = fgetc(pLog)) != EOF;) sLog += static_cast<char>(ch);
    fclose(pLog);
    EXPECT_NE(sOut.find("% done)\r"), std::string::npos) << sOut;
    EXPECT_EQ(sLog.find("done"), std::string::npos) << sLog;
    EXPECT_NE(sLog.find("setboard "), std::string::npos) << sLog;
}

}  // namespace
