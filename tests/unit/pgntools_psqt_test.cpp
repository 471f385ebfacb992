// "psqt": the table of quiet-move destinations, checked against a table that
// chess.js computed from tests/data/games.pgn, and on games written for the
// scaling, the kinds of moves counted, damaged files and the state left behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "control/pgntools.h"
#include "position/gamelist.h"
#include "position/pgn.h"
#include "pgntools_support.h"
#include "system/util.h"

namespace {

// The printed table, from its first line through its last.
std::string TableText(const std::string &sOut) {
    const size_t uStart = sOut.find("ULONG g_PSQT[12][128] = {\n");
    if (uStart == std::string::npos) return "";
    const size_t uEnd = sOut.find("};\n", uStart);
    return (uEnd == std::string::npos) ? "" : sOut.substr(uStart, uEnd + 3 - uStart);
}

// The values of the table by piece code - 2 and 0x88 index; empty when the form is wrong.
std::vector<std::vector<int>> TableValues(const std::string &sOut) {
    const std::string sTable = TableText(sOut);
    std::vector<std::vector<int>> v;
    static const std::regex ROW(R"(// Piece 0x[0-9a-d] \(..\)\n\{\n((?:\n(?:[ 0-9]{4},){16}){8})\},\n)");
    for (std::sregex_iterator it(sTable.begin(), sTable.end(), ROW), end; it != end; ++it) {
        std::vector<int> vRow;
        const std::string sValues = (*it)[1];
        static const std::regex VALUE(R"( *(\d+),)");
        for (std::sregex_iterator jt(sValues.begin(), sValues.end(), VALUE); jt != end; ++jt) {
            vRow.push_back(std::stoi((*jt)[1]));
        }
        v.push_back(vRow);
    }
    return v;
}

// The table with the given cells (piece code, 0x88 index) set and every other value 0.
std::vector<std::vector<int>> TableWith(const std::vector<std::tuple<int, int, int>> &vCells) {
    std::vector<std::vector<int>> v(12, std::vector<int>(128, 0));
    for (const auto &[iPiece, iSquare, iValue] : vCells) v[iPiece - 2][iSquare] = iValue;
    return v;
}

// Piece codes and squares of the cases.
constexpr int WP = 3, BN = 4, WN = 5, BK = 12, WK = 13;
constexpr int SQ_B1 = 0x71, SQ_C3 = 0x52, SQ_F3 = 0x55, SQ_G1 = 0x76, SQ_E4 = 0x44, SQ_G8 = 0x06, SQ_C8 = 0x02;
constexpr int SQ_B8 = 0x01, SQ_C6 = 0x22, SQ_F6 = 0x25;

std::string RunPsqt(const std::string &sPath) { return RunTool(LearnPsqtFromPgn, {"psqt", sPath}); }

class Psqt : public PgnTools {};

TEST_F(Psqt, TableOfTheGameCollectionMatchesChessJs) {
    const std::string sOut = RunPsqt(PgnToolsDataPath("games.pgn"));
    EXPECT_EQ(TableText(sOut), ReadWholeFile(PgnToolsDataPath("games_psqt.txt")));
    EXPECT_EQ(sOut.find("Error"), std::string::npos) << sOut;
    // The labels of the rows, in order.
    std::string sLabels;
    static const std::regex LABEL(R"(// Piece (0x[0-9a-f]+) \((..)\)\n)");
    for (std::sregex_iterator it(sOut.begin(), sOut.end(), LABEL), end; it != end; ++it) {
        sLabels += (*it)[1].str() + (*it)[2].str() + " ";
    }
    EXPECT_EQ(sLabels, "0x2*p 0x3.P 0x4*n 0x5.N 0x6*b 0x7.B 0x8*r 0x9.R 0xa*q 0xb.Q 0xc*k 0xd.K ");
}

// Counts the largest of which is 4 print as quarters of 1000; the largest
// count, 49, prints as 999, since 49 times the rounded 1/49 falls short of 1.
TEST_F(Psqt, CountsAreScaledToTheLargest) {
    struct CASE {
        const char *szName;
        std::string sPgn;
        std::vector<std::tuple<int, int, int>> vCells;
    };
    const std::string sFourTail =
        "11. Nf3 Nf6 12. Ng1 Ng8 13. Nf3 Nf6 14. Ng1 Ng8 15. Nf3 Nf6 16. Ng1 Ng8 17. Nf3 Nf6 "
        "18. Nc3 Nc6 19. Nb1 Nb8 20. Nc3 Nc6";
    const std::vector<CASE> vCases = {
        {"four", PgnGame(KnightShuffle(10) + sFourTail),
         {{WN, SQ_F3, 1000}, {WN, SQ_G1, 750}, {WN, SQ_C3, 500}, {WN, SQ_B1, 250},
          {BN, SQ_F6, 1000}, {BN, SQ_G8, 750}, {BN, SQ_C6, 500}, {BN, SQ_B8, 250}}},
        {"fortynine", PgnGame(KnightShuffle(49)) + PgnGame(KnightShuffle(49)) + PgnGame(KnightShuffle(27)),
         {{WN, SQ_F3, 999}, {WN, SQ_G1, 938}, {BN, SQ_F6, 999}, {BN, SQ_G8, 938}}},
    };
    for (const CASE &c : vCases) {
        const std::string sOut = RunPsqt(WriteTestFile(std::string("scale_") + c.szName + ".pgn", c.sPgn));
        EXPECT_EQ(TableValues(sOut), TableWith(c.vCells)) << c.szName << "\n" << sOut;
    }
}

// Castling counts for the king, a quiet promotion for the pawn; a capture,
// en passant or not, never counts, nor does anything before move 11.
TEST_F(Psqt, CapturesNeverCountCastlingAndQuietPromotionsDo) {
    const std::string sFen = "r3k2r/6P1/7n/8/3p4/8/4P3/RN2K2R w KQkq - 0 1";
    std::string sMoves;
    for (uint32_t n = 1; n <= 10; n++) sMoves += std::to_string(n) + ((n % 2) ? ". Nc3 Ng4 " : ". Nb1 Nh6 ");
    sMoves += "11. O-O O-O-O 12. e4 dxe3 13. g8=Q Rhxg8";
    const std::string sOut = RunPsqt(WriteTestFile("special.pgn", PgnGame(sMoves, "W", "B", sFen)));
    EXPECT_EQ(TableValues(sOut), TableWith({{WK, SQ_G1, 1000}, {BK, SQ_C8, 1000}, {WP, SQ_E4, 1000}, {WP, SQ_G8, 1000}}))
        << sOut;
}

// A game that cannot be replayed whole counts for nothing, not even the
// moves before its bad one; bytes that are no PGN at all give no game.
TEST_F(Psqt, DamagedGamesCountForNothing) {
    const std::string sGood = PgnGame(KnightShuffle(10) + "11. Nc3 Nc6");
    const std::string sBad = PgnGame(KnightShuffle(14) + "15. Nf3 Ke7");
    std::string sJunk = "[Broken tag\n\x01\x02\xff\xfe\n{ unclosed comment ( 1. e4\n\n";
    sJunk += std::string(3000, 'x') + "\n\n[Event \"cut off\"]\n1. e4 e5 2. Qh";
    const std::string sOut = RunPsqt(WriteTestFile("damaged.pgn", sBad + sGood + sJunk));
    EXPECT_EQ(TableValues(sOut), TableWith({{WN, SQ_C3, 1000}, {BN, SQ_C6, 1000}})) << sOut;
    EXPECT_NE(sOut.find("Error in PGN(?)  Can't play move \"Ke7\"\n"), std::string::npos) << sOut;
}

// With nothing counted the table still has its full form, every value 0.
TEST_F(Psqt, NothingCountedPrintsZeros) {
    const struct {
        const char *szName;
        std::string sText;
    } CASES[] = {
        {"empty.pgn", ""},
        {"short.pgn", PgnGame(KnightShuffle(10))},
        {"binary.pgn", std::string("\0\0\x80[\n\n\n]\0", 10) + std::string(5000, '\0')},
    };
    for (const auto &c : CASES) {
        const std::string sOut = RunPsqt(WriteTestFile(c.szName, c.sText));
        EXPECT_EQ(TableValues(sOut), TableWith({})) << c.szName << "\n" << sOut;
    }
}

// Sixteen copies of the collection multiply every count by a power of two,
// which leaves every scaled value as it was.
TEST_F(Psqt, ManyCopiesOfTheCollectionPrintTheSameTable) {
    const std::string sGames = ReadWholeFile(PgnToolsDataPath("games.pgn"));
    std::string sMany;
    for (int i = 0; i < 16; i++) sMany += sGames + "\n\n";
    const std::string sOut = RunPsqt(WriteTestFile("many.pgn", sMany));
    EXPECT_EQ(TableText(sOut), ReadWholeFile(PgnToolsDataPath("games_psqt.txt")));
}

// The progress goes to standard output and ends at 100 percent; the log gets the table only.
TEST_F(Psqt, ProgressIsShownButNotLogged) {
    FILE *pLog = tmpfile();
    ASSERT_NE(pLog, nullptr);
    FILE *pOld = ExchangeLogFile(pLog);
    const std::string sOut = RunPsqt(PgnToolsDataPath("games.pgn"));
    ExchangeLogFile(pOld);
    fflush(pLog);
    rewind(pLog);
    std::string sLog;
    for (int ch; (ch = fgetc(pLog)) != EOF;) sLog += static_cast<char>(ch);
    fclose(pLog);

    EXPECT_EQ(sLog, TableText(sOut));
    std::vector<double> vShown;
    static const std::regex PROGRESS(R"(\(([ 0-9]{2}[0-9]\.[0-9]{2}|[ 0-9][0-9]\.[0-9]{2})% done\)\r)");
    for (std::sregex_iterator it(sOut.begin(), sOut.end(), PROGRESS), end; it != end; ++it) {
        vShown.push_back(std::stod((*it)[1]));
    }
    ASSERT_EQ(vShown.size(), 40u) << sOut.substr(0, 400);
    for (size_t u = 1; u < vShown.size(); u++) EXPECT_LT(vShown[u - 1], vShown[u]);
    EXPECT_EQ(vShown.back(), 100.0);
}

// The official game holds the last game read, whether or not it replayed whole.
TEST_F(Psqt, LeavesTheLastGameInTheOfficialGame) {
    const std::string sLast = PgnGame("1. d4 d5 2. c4 e6", "Last White", "Last Black");
    RunPsqt(WriteTestFile("last.pgn", PgnGame(KnightShuffle(12)) + sLast));
    EXPECT_EQ(OfficialSans(), (std::vector<std::string>{"d4", "d5", "c4", "e6"}));
    EXPECT_STREQ(g_GameData.sHeader.sPlayer[WHITE].szName, "Last White");
    EXPECT_STREQ(g_GameData.sHeader.sPlayer[BLACK].szName, "Last Black");

    RunPsqt(WriteTestFile("lastbad.pgn", sLast + PgnGame("1. e4 e5 2. Ke3")));
    EXPECT_EQ(OfficialSans(), (std::vector<std::string>{"e4", "e5"}));
}

}  // namespace
