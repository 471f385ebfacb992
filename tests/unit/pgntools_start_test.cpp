// The start both PGN tools share: the file name, a file that is missing, a
// name whose status cannot be read, and names that are no regular file (a
// directory, a device, a pipe that must not be waited on); each
// answers its line and changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "control/pgntools.h"
#include "position/gamelist.h"
#include "position/pgn.h"
#include "pgntools_support.h"
#include "pipe_watchdog.h"

namespace {

class PgnToolStart : public PgnTools {};

TEST_F(PgnToolStart, RefusedFilesChangeNothing) {
    const std::string sFile = WriteTestFile("plain.pgn", PgnGame(KnightShuffle(25)));
    const std::string sDir = testing::TempDir();
    const std::string sPipe = WriteTestFile("held.pgn", "");
    ASSERT_EQ(unlink(sPipe.c_str()), 0);
    ASSERT_EQ(mkfifo(sPipe.c_str(), 0600), 0);
    PipeWatchdog watchdog({sPipe});
    const struct {
        std::vector<std::string> vArgs;
        std::string sExpected;
    } CASES[] = {
        {{}, "Error (missing filename)\n"},
        {{"/nonexistent/games.pgn"}, "LearnPsqtFromPgn: file \"/nonexistent/games.pgn\" doesn't exist.\n"},
        {{"%s%n%s.pgn"}, "LearnPsqtFromPgn: file \"%s%n%s.pgn\" doesn't exist.\n"},
        {{sFile + "/inside"}, "Stat failed.\n"},
        {{sDir}, "LearnPsqtFromPgn: error reading file \"" + sDir + "\".\n"},
        {{"/dev/zero"}, "LearnPsqtFromPgn: error reading file \"/dev/zero\".\n"},
        {{sPipe}, "LearnPsqtFromPgn: error reading file \"" + sPipe + "\".\n"},
    };
    const struct {
        const char *szName;
        PARSER_HANDLER pHandler;
    } TOOLS[] = {{"bestmove", GeneratePositionAndBestMoveSuite}, {"psqt", LearnPsqtFromPgn}};

    for (const auto &t : TOOLS) {
        for (const auto &c : CASES) {
            ASSERT_EQ(LoadPgn(PgnGame("1. e4 c5 2. Nf3", "Kept", "Kept too").c_str()), TRUE);
            g_Options.uSearchDepthLimit = 12;
            std::vector<std::string> vArgs = {t.szName};
            vArgs.insert(vArgs.end(), c.vArgs.begin(), c.vArgs.end());
            EXPECT_EQ(RunTool(t.pHandler, vArgs), c.sExpected) << t.szName;
            EXPECT_EQ(OfficialSans(), (std::vector<std::string>{"e4", "c5", "Nf3"})) << t.szName;
            EXPECT_STREQ(g_GameData.sHeader.sPlayer[WHITE].szName, "Kept");
            EXPECT_EQ(g_Options.uSearchDepthLimit, 12u) << t.szName;
        }
    }
    EXPECT_EQ(watchdog.Stop(), 0u) << "a tool waited on a pipe";
}

}  // namespace
