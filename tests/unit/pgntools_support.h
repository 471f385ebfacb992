// Shared helpers of the PGN-tool tests: a fixture with the search tables,
// files made for a test, the commands run with their output kept, and games
// written for the cases.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/command.h"
#include "control/main.h"

std::string PgnToolsDataPath(const char *szName);
std::string ReadWholeFile(const std::string &sPath);

// A file with the text under the test's temporary directory; removed by the fixture.
std::string WriteTestFile(const std::string &sName, const std::string &sText);

// The command line "NAME ARG..." run through its handler; returns what it printed.
std::string RunTool(PARSER_HANDLER pHandler, const std::vector<std::string> &vArgs);

// One game: tags for the players, the movetext and the result mark.
std::string PgnGame(const std::string &sMoves, const std::string &sWhite = "White Player",
                    const std::string &sBlack = "Black Player", const std::string &sFen = "");

// Movetext in which both sides move a knight out and back: white Nf3/Ng1 and
// black Nf6/Ng8 on odd and even moves, from move number 1 to uLast (both
// colours), numbered; a game of it ends with black's move uLast.
std::string KnightShuffle(uint32_t uLast);

// The SAN texts of the official game's moves, in order.
std::vector<std::string> OfficialSans();

// The lines of a text, split at line feeds and carriage returns (the progress line ends in one).
std::vector<std::string> OutputLines(const std::string &sText);

class PgnTools : public testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;
    GAME_OPTIONS sSavedOptions;
};
