// The tablebase generator against facts found without it: the longest mates of the three-men
// endings, an independent king-and-pawn bitbase, and Stockfish's mates on random positions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "egtb_support.h"
#include "kpk_bitbase.h"

namespace {

// The longest mate for the side to move among a table's values, counted in moves (wins or losses).
uint32_t LongestMate(const std::vector<int16_t> &values, bool fWins) {
    uint32_t uLongest = 0;
    for (int16_t v : values) {
        if (v != EGTB_VALUE_UNKNOWN && (fWins ? v > 0 : v < 0)) uLongest = std::max(uLongest, MateMoves(v));
    }
    return uLongest;
}

std::string DataPath(const char *szName) {
    const char *szDir = getenv("QUORVEL_TEST_DATA");
    return std::string(szDir ? szDir : QUORVEL_TEST_DATA) + "/" + szName;
}

}  // namespace

TEST(TablebaseGenerator, LongestMatesOfTheThreeMenEndings) {
    struct CASE {
        const char *szEnding;
        uint32_t uLongestWin;  // moves, the stronger side (white) to move; 0: it never wins
    };
    const CASE CASES[] = {{"kqk", 10}, {"krk", 16}, {"kbk", 0}, {"knk", 0}, {"kpk", 28}};
    for (const CASE &c : CASES) {
        const SOLVED_TABLE &t = SharedGenerator().Table(Ending(c.szEnding));
        EXPECT_EQ(LongestMate(t.rgValues[EGTB_WHITE_TO_MOVE], true), c.uLongestWin) << c.szEnding;
        // With the lone king to move its longest defence is no longer, and it never wins.
        EXPECT_LE(LongestMate(t.rgValues[EGTB_BLACK_TO_MOVE], false), c.uLongestWin) << c.szEnding;
        EXPECT_EQ(LongestMate(t.rgValues[EGTB_BLACK_TO_MOVE], true), 0u) << c.szEnding;
        EXPECT_EQ(LongestMate(t.rgValues[EGTB_WHITE_TO_MOVE], false), 0u) << c.szEnding;
    }
}

// Every legal king-and-pawn position, white's pawn, either side to move: the generator's win or
// draw is the bitbase's.
TEST(TablebaseGenerator, KingAndPawnVerdictsAgreeWithTheBitbase) {
    static const KpkBitbase bitbase;
    TablebaseGenerator &gen = SharedGenerator();
    uint32_t uPositions = 0, uWins = 0, uWrong = 0;
    for (int stm = BLACK; stm <= static_cast<int>(WHITE); stm++) {
        for (int wk = 0; wk < 64; wk++) {
            for (int bk = 0; bk < 64; bk++) {
                for (int p = 8; p < 56; p++) {
                    if (!KpkBitbase::IsLegal(wk, bk, p, stm)) continue;
                    uPositions++;
                    // The bitbase counts rows from rank 8, the tables ranks from rank 1.
                    const TB_MAN men[] = {{WHITE, KING, static_cast<uint32_t>(wk ^ 56)},
                                          {BLACK, KING, static_cast<uint32_t>(bk ^ 56)},
                                          {WHITE, PAWN, static_cast<uint32_t>(p ^ 56)}};
                    const int32_t v = gen.Value(men, 3, static_cast<uint32_t>(stm));
                    ASSERT_NE(v, EGTB_VALUE_UNKNOWN) << FenOfMen(men, 3, static_cast<uint32_t>(stm));
                    const bool fWhiteWins = (stm == static_cast<int>(WHITE)) ? v > 0 : v < 0;
                    uWins += fWhiteWins;
                    if (fWhiteWins != bitbase.WhiteWins(wk, bk, p, stm) && uWrong++ < 10) {
                        ADD_FAILURE() << FenOfMen(men, 3, static_cast<uint32_t>(stm)) << " stored " << v;
                    }
                }
            }
        }
    }
    EXPECT_EQ(uWrong, 0u);
    EXPECT_EQ(uPositions, 331352u);
    EXPECT_GT(uWins, uPositions / 2);
}

// Stockfish may find a longer mate than the shortest, never a shorter one: the table's distance is
// never longer than Stockfish's, mostly the same, and where Stockfish mates the table does too.
TEST(TablebaseGenerator, MatesAreNeverLongerThanStockfishs) {
    std::ifstream in(DataPath("egtb_stockfish.txt"));
    ASSERT_TRUE(in.good());
    TablebaseGenerator &gen = SharedGenerator();
    uint32_t uMates = 0, uEqual = 0;
    std::string sLine;
    while (std::getline(in, sLine)) {
        if (sLine.empty() || sLine[0] == '#') continue;
        const size_t uSemicolon = sLine.find(';');
        ASSERT_NE(uSemicolon, std::string::npos) << sLine;
        std::vector<TB_MAN> men;
        uint32_t uToMove;
        ASSERT_TRUE(MenOfFen(sLine.substr(0, uSemicolon), &men, &uToMove)) << sLine;
        std::istringstream score(sLine.substr(uSemicolon + 1));
        std::string sKind;
        int iStockfish = 0;
        score >> sKind >> iStockfish;
        const int32_t v = gen.Value(men.data(), static_cast<uint32_t>(men.size()), uToMove);
        ASSERT_NE(v, EGTB_VALUE_UNKNOWN) << sLine;
        if (sKind != "mate") continue;
        uMates++;
        // Stockfish's "mate -n": the side to move is mated after n moves of its own.
        EXPECT_EQ(v > 0, iStockfish > 0) << sLine << " stored " << v;
        EXPECT_NE(v, 0) << sLine;
        EXPECT_LE(MateMoves(v), static_cast<uint32_t>(std::abs(iStockfish))) << sLine << " stored " << v;
        uEqual += MateMoves(v) == static_cast<uint32_t>(std::abs(iStockfish));
    }
    EXPECT_GE(uMates, 200u);
    EXPECT_GT(2 * uEqual, uMates) << uEqual << " of " << uMates << " mates as long as Stockfish's";
}
