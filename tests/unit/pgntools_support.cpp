// Shared helpers of the PGN-tool tests.
#include "pgntools_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "control/input.h"
#include "control/pgntools.h"
#include "position/gamelist.h"
#include "position_support.h"
#include "search/root.h"
#include "search_support.h"
#include "system/lock.h"

// Prepares input for the PGN commands, runs them and gives back what they print. Game text is
// built as strings, written to files whose paths are kept in a list, and passed by path to a
// handler whose trace output is captured. The fixture surrounds this with known global options,
// timers and root position, and puts them back after the test. Written files outlive a single test
// and are removed when the suite ends.
std::string PgnToolsDataPath(const char *szName) {
    const char *szDir = getenv("QUORVEL_TEST_DATA");
    return std::string((szDir != nullptr) ? szDir : QUORVEL_TEST_DATA) + "/" + szName;
}

std::string ReadWholeFile(const std::string &sPath) {
    std::ifstream in(sPath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

static std::vector<std::string> s_vFiles;

std::string WriteTestFile(const std::string &sName, const std::string &sText) {
    // The process id keeps test programs running at the same time apart; within one process,
    // reusing a name overwrites the earlier file.
    const std::string sPath = testing::TempDir() + "pgntools_" + std::to_string(getpid()) + "_" + sName;
    std::ofstream out(sPath, std::ios::binary);
    out << sText;
    s_vFiles.push_back(sPath);
    return sPath;
}

std::string RunTool(PARSER_HANDLER pHandler, const std::vector<std::string> &vArgs) {
    std::string sLine;
    for (const std::string &s : vArgs) sLine += (sLine.empty() ? "" : " ") + s;
    // The handler takes writable strings, so it gets copies. The pointers in vArgv point into
    // vCopies, which must not grow or be changed until the handler returns.
    std::vector<std::string> vCopies = vArgs;
    std::vector<char *> vArgv;
    for (std::string &s : vCopies) vArgv.push_back(s.data());
    return CaptureTrace([&] {
        pHandler(sLine.data(), static_cast<uint32_t>(vArgv.size()), vArgv.data(), GetRootPosition());
    });
}

std::string PgnGame(const std::string &sMoves, const std::string &sWhite, const std::string &sBlack,
                    const std::string &sFen) {
    std::string s = "[Event \"Test\"]\n[White \"" + sWhite + "\"]\n[Black \"" + sBlack + "\"]\n[Result \"*\"]\n";
    if (!sFen.empty()) s += "[SetUp \"1\"]\n[FEN \"" + sFen + "\"]\n";
    // The blank line ends the tags, and the one after the result mark lets games be joined by
    // plain string addition.
    return s + "\n" + sMoves + " *\n\n";
}

std::string KnightShuffle(uint32_t uLast) {
    std::string s;
    for (uint32_t n = 1; n <= uLast; n++) {
        const bool fOut = (n % 2) == 1;
        s += std::to_string(n) + (fOut ? ". Nf3 Nf6 " : ". Ng1 Ng8 ");
        if (n % 8 == 0) s += "\n";
    }
    return s;
}

std::vector<std::string> OfficialSans() {
    std::vector<std::string> v;
    for (uint32_t n = 0; const GAME_MOVE *p = GetNthOfficialMoveRecord(n); n++) v.push_back(p->szMoveInSan);
    return v;
}

// Both characters end a line, so "\r\n" yields an extra empty line; text after the last line end
// is kept as a line too.
std::vector<std::string> OutputLines(const std::string &sText) {
    std::vector<std::string> v;
    std::string sLine;
    for (char ch : sText) {
        if (ch == '\n' || ch == '\r') {
            v.push_back(sLine);
            sLine.clear();
        } else {
            sLine += ch;
        }
    }
    if (!sLine.empty()) v.push_back(sLine);
    return v;
}

void PgnTools::SetUpTestSuite() { PrepareSearchTables(); }

void PgnTools::TearDownTestSuite() {
    ReleaseSearchTables();
    for (const std::string &s : s_vFiles) remove(s.c_str());
    s_vFiles.clear();
}

void PgnTools::SetUp() {
    // Must come before the assignments below, since TearDown restores this copy.
    sSavedOptions = g_Options;
    g_Options.fPostLines = FALSE;
    g_Options.fBatchMode = FALSE;
    g_Options.fXboard = FALSE;
    g_Options.eGameMode = GAME_MODE_FORCE;
    g_Options.uSearchDepthLimit = 63;
    ResetInputQueue();
    AtomicWrite(&g_fExitProgram, 0);
    ASSERT_TRUE(SetRootToInitialPosition());
}

void PgnTools::TearDown() {
    g_Options = sSavedOptions;
    g_dBestMoveSearchSeconds = BESTMOVE_SEARCH_SECONDS;
    ResetInputQueue();
    AtomicWrite(&g_fExitProgram, 0);
    AtomicWrite(&g_MoveTimer.bvFlags, 0);
    AtomicWriteTime(&g_MoveTimer.dSoftTimeLimit, NO_TIME_LIMIT);
    AtomicWriteTime(&g_MoveTimer.dHardTimeLimit, NO_TIME_LIMIT);
    SetRootToInitialPosition();
}
