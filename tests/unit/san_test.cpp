// Move text: the classifier, coordinate text both ways, and SAN against
// chess.js's list of every legal move of every perft fixture position.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "moves_support.h"
#include "position/fen.h"
#include "position/generate.h"
#include "position/ics.h"
#include "position/move.h"
#include "position/piece.h"
#include "position/san.h"
#include "position_support.h"

namespace {

std::string DataPath(const char *szName) {
    const char *szDir = getenv("QUORVEL_TEST_DATA");
    return std::string((szDir != nullptr) ? szDir : QUORVEL_TEST_DATA) + "/" + szName;
}

// One position of tests/data/san.txt: chess.js's SAN by coordinate text.
struct SAN_CASE {
    std::string sFen;
    std::map<std::string, std::string> mSanByUci;
};

std::vector<SAN_CASE> SanCases() {
    std::ifstream in(DataPath("san.txt"));
    std::vector<SAN_CASE> v;
    std::string sLine;
    while (std::getline(in, sLine)) {
        if (sLine.rfind("fen ", 0) == 0) {
            v.push_back({sLine.substr(4), {}});
        } else if (!sLine.empty() && !v.empty()) {
            const size_t uBlank = sLine.find(' ');
            v.back().mSanByUci[sLine.substr(0, uBlank)] = sLine.substr(uBlank + 1);
        }
    }
    return v;
}

// The legal moves of the context's position, each with MOVE_FLAG_CHECKING set when it gives check.
std::vector<MOVE> LegalMovesWithChecks(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx) {
    const POSITION *pos = &ctx->sPosition;
    GenerateMoves(ctx, NULLMOVE, InCheck(pos, pos->uToMove) ? GENERATE_ESCAPES : GENERATE_ALL_MOVES);
    std::vector<MOVE> v = LegalAmong(ctx, CurrentMoves(ctx));
    for (MOVE &mv : v) {
        mv.bvFlags &= ~MOVE_FLAG_CHECKING;
        EXPECT_TRUE(MakeMove(ctx, mv));
        if (InCheck(&ctx->sPosition, ctx->sPosition.uToMove)) mv.bvFlags |= MOVE_FLAG_CHECKING;
        UnmakeMove(ctx, mv);
    }
    return v;
}

// A position that lives to the end of the test program, for calls that take its address.
const POSITION *Keep(const std::string &sFen) {
    static std::deque<POSITION> s_Kept;
    s_Kept.push_back(PositionFromFen(sFen));
    return &s_Kept.back();
}

class San : public testing::Test {
  protected:
    static void SetUpTestSuite() { InitializePositionTables(); }
};

TEST_F(San, LooksLikeMoveClassifiesWords) {
    const struct {
        const char *szWord;
        uint32_t uKind;
    } CASES[] = {
        {"e2e4", MOVE_TEXT_COORDINATE}, {"e2-e4", MOVE_TEXT_COORDINATE}, {"e7e8q", MOVE_TEXT_COORDINATE},
        {"E2E4", MOVE_TEXT_COORDINATE}, {"e4", MOVE_TEXT_SAN},           {"exd5", MOVE_TEXT_SAN},
        {"Nxf3+", MOVE_TEXT_SAN},       {"O-O", MOVE_TEXT_SAN},          {"o-o-o", MOVE_TEXT_SAN},
        {"0-0-0", MOVE_TEXT_SAN},       {"e8=Q", MOVE_TEXT_SAN},         {"Nbd7", MOVE_TEXT_SAN},
        {"N1d2", MOVE_TEXT_SAN},        {"Ng1f3", MOVE_TEXT_SAN},        {"bc4", MOVE_TEXT_SAN},
        {"E4", MOVE_TEXT_SAN},          {"nf3", MOVE_TEXT_NONE},         {"e", MOVE_TEXT_NONE},
        {"", MOVE_TEXT_NONE},           {"Qa1b2c3d4", MOVE_TEXT_NONE},   {"new", MOVE_TEXT_NONE},
        {"quit", MOVE_TEXT_NONE},       {"e9", MOVE_TEXT_NONE},          {"i4", MOVE_TEXT_NONE},
        // A piece letter, a rank and a square is SAN; coordinates keep their lower-case second square.
        {"B4b6", MOVE_TEXT_SAN},        {"B8xf6+", MOVE_TEXT_SAN},       {"N1d2", MOVE_TEXT_SAN},
        {"b4b6", MOVE_TEXT_COORDINATE}, {"B4B6", MOVE_TEXT_COORDINATE},  {"b2b4", MOVE_TEXT_COORDINATE},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", MOVE_TEXT_NONE},
    };
    for (const auto &c : CASES) EXPECT_EQ(LooksLikeMove(c.szWord), c.uKind) << c.szWord;
}

TEST_F(San, StripMoveKeepsAtMostEightCharacters) {
    EXPECT_STREQ(StripMove("Nxf3+!?"), "Nf3");
    EXPECT_STREQ(StripMove("e8=Q#\r\n"), "e8Q");
    // A text of any length is cut, however long it is.
    const std::string sLong(100000, 'a');
    EXPECT_STREQ(StripMove(sLong.c_str()), "aaaaaaaa");
    EXPECT_EQ(LooksLikeMove(sLong.c_str()), MOVE_TEXT_NONE);
    EXPECT_EQ(ParseMoveSan(sLong.c_str(), Keep(STARTING_POSITION_IN_FEN)).uMove, NULLMOVE_WORD);
    const std::string sLongMove = "e4" + std::string(5000, '+');
    const POSITION pos = PositionFromFen(STARTING_POSITION_IN_FEN);
    EXPECT_EQ(MoveText(ParseMoveSan(sLongMove.c_str(), &pos)), "e2e4");
    EXPECT_EQ(MoveText(ParseMoveIcs(("e2e4" + std::string(5000, 'x')).c_str(), &pos)), "e2e4");
}

TEST_F(San, MoveToIcsWritesCoordinates) {
    const POSITION pos = PositionFromFen("k7/4P3/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_STREQ(MoveToIcs(ParseMoveSan("e8=Q", &pos)), "e7e8Q");
    EXPECT_STREQ(MoveToIcs(ParseMoveSan("e8=N", &pos)), "e7e8N");
    EXPECT_EQ(MoveToIcs(NULLMOVE), nullptr);
    // A promotion to a king or a pawn names no piece of the notation.
    MOVE mv = ParseMoveSan("e8=Q", &pos);
    mv.pPromoted = WHITE_KING;
    EXPECT_EQ(MoveToIcs(mv), nullptr);
    mv.pPromoted = WHITE_PAWN;
    EXPECT_EQ(MoveToIcs(mv), nullptr);
}

TEST_F(San, ParseMoveIcsMakesShallowChecksOnly) {
    const POSITION start = PositionFromFen(STARTING_POSITION_IN_FEN);
    // e2e5 is impossible, but the squares and the owner are right.
    MOVE mv = ParseMoveIcs("e2e5", &start);
    EXPECT_EQ(MoveText(mv), "e2e5");
    EXPECT_TRUE(mv.bvFlags & MOVE_FLAG_SPECIAL);
    EXPECT_EQ(ParseMoveIcs("e7e5", &start).uMove, NULLMOVE_WORD);
    EXPECT_EQ(ParseMoveIcs("e3e4", &start).uMove, NULLMOVE_WORD);
    EXPECT_EQ(ParseMoveIcs("a1a2", &start).uMove, NULLMOVE_WORD);
    EXPECT_EQ(MoveText(ParseMoveIcs("E2E4", &start)), "e2e4");
    EXPECT_EQ(ParseMoveIcs("e2", &start).uMove, NULLMOVE_WORD);

    const POSITION castle = PositionFromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    EXPECT_EQ(ParseMoveIcs("e1g1", &castle).uMove, WHITE_SHORT_CASTLE_WORD);
    EXPECT_EQ(ParseMoveIcs("e1c1", &castle).uMove, WHITE_LONG_CASTLE_WORD);
    EXPECT_EQ(ParseMoveIcs("O-O", &castle).uMove, WHITE_SHORT_CASTLE_WORD);
    // The king's squares name castling only for the side to move.
    EXPECT_EQ(ParseMoveIcs("e8g8", &castle).uMove, NULLMOVE_WORD);
    const POSITION black = PositionFromFen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
    EXPECT_EQ(ParseMoveIcs("e1g1", &black).uMove, NULLMOVE_WORD);
    EXPECT_EQ(ParseMoveIcs("e8c8", &black).uMove, BLACK_LONG_CASTLE_WORD);
    EXPECT_EQ(ParseMoveIcs("0-0", &black).uMove, BLACK_SHORT_CASTLE_WORD);
    // Without the right there is no castling, in check or not.
    EXPECT_EQ(ParseMoveIcs("e1g1", Keep("4k3/8/8/8/8/8/8/R3K2R w Q - 0 1")).uMove, NULLMOVE_WORD);
    EXPECT_EQ(ParseMoveIcs("e1g1", Keep("4k3/8/8/8/8/8/4r3/R3K2R w Q - 0 1")).uMove, NULLMOVE_WORD);

    const POSITION promote = PositionFromFen("4k3/P7/8/8/8/8/1p6/4K3 w - - 0 1");
    EXPECT_EQ(ParseMoveIcs("a7a8q", &promote).pPromoted, WHITE_QUEEN);
    EXPECT_EQ(ParseMoveIcs("a7a8N", &promote).pPromoted, WHITE_KNIGHT);
    EXPECT_EQ(ParseMoveIcs("a7a8k", &promote).uMove, NULLMOVE_WORD);
    EXPECT_EQ(ParseMoveIcs("a7a8p", &promote).uMove, NULLMOVE_WORD);
    const POSITION pawn = PositionFromFen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    EXPECT_EQ(ParseMoveIcs("e2e3q", &pawn).uMove, NULLMOVE_WORD);
}

// A word that spells SAN and coordinates alike is SAN when a piece makes that
// move, and otherwise the coordinate move it spells.
TEST_F(San, AWordOfBothKindsIsSanFirstThenCoordinates) {
    struct Case {
        const char *szFen, *szWord, *szMove;
    };
    const Case rgCases[] = {
        {"4k3/8/8/8/8/8/1P1B4/4K3 w - - 0 1", "B2b4", "d2b4"},
        {"4k3/8/8/8/8/8/1P6/4K3 w - - 0 1", "B2b4", "b2b4"},
        {"k2B4/1r5r/p6p/P7/3BP2P/3B4/8/2KRN1N1 w - - 7 62", "B4b6", "d4b6"},
        {"4k3/8/8/8/8/8/1P6/4K3 w - - 0 1", "b2b4", "b2b4"},
        {"4k3/8/8/8/8/8/1P6/4K3 w - - 0 1", "Kd1", "e1d1"},
    };
    for (const Case &c : rgCases) {
        const POSITION pos = PositionFromFen(c.szFen);
        EXPECT_EQ(MoveText(ParseMoveText(c.szWord, &pos)), c.szMove) << c.szFen << " " << c.szWord;
    }
    const POSITION pos = PositionFromFen("4k3/8/8/8/8/8/1P6/4K3 w - - 0 1");
    EXPECT_EQ(ParseMoveText("B3b4", &pos).uMove, NULLMOVE_WORD);
    EXPECT_EQ(ParseMoveText("hello", &pos).uMove, NULLMOVE_WORD);
}

TEST_F(San, ParseMoveSanNeedsExactlyOneLegalMatch) {
    const POSITION knights = PositionFromFen("4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1");
    EXPECT_EQ(ParseMoveSan("Nd2", &knights).uMove, NULLMOVE_WORD);
    EXPECT_EQ(MoveText(ParseMoveSan("Nbd2", &knights)), "b1d2");
    EXPECT_EQ(MoveText(ParseMoveSan("N1d2", &knights)), "b1d2");
    EXPECT_EQ(MoveText(ParseMoveSan("Nfd2", &knights)), "f3d2");
    // Bishops on d3, d4 and d8: the rank tells two of them apart, in a word that also looks like b4b6.
    const POSITION bishops = PositionFromFen("k2B4/1r5r/p6p/P7/3BP2P/3B4/8/2KRN1N1 w - - 7 62");
    EXPECT_EQ(MoveText(ParseMoveSan("B4b6", &bishops)), "d4b6");
    EXPECT_EQ(MoveText(ParseMoveSan("B8xf6+", &bishops)), "d8f6");
    EXPECT_EQ(ParseMoveSan("Bdb6", &bishops).uMove, NULLMOVE_WORD);
    // A pinned knight does not count.
    const POSITION pinned = PositionFromFen("4k3/8/8/8/8/5N2/8/rN2K3 w - - 0 1");
    EXPECT_EQ(MoveText(ParseMoveSan("Nd2", &pinned)), "f3d2");

    EXPECT_EQ(ParseMoveSan("OO", Keep("4k3/8/8/8/8/8/5r2/4K2R w K - 0 1")).uMove, NULLMOVE_WORD);
    EXPECT_EQ(ParseMoveSan("O-O", Keep("4k3/8/8/8/8/8/8/4K2R w K - 0 1")).uMove,
              WHITE_SHORT_CASTLE_WORD);
    EXPECT_EQ(ParseMoveSan("O-O-O", Keep("4k3/8/8/8/8/8/1r6/R3K3 w Q - 0 1")).uMove,
              WHITE_LONG_CASTLE_WORD);
    EXPECT_EQ(ParseMoveSan("O-O-O", Keep("4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1")).uMove, NULLMOVE_WORD);

    const POSITION promote = PositionFromFen("k7/4P3/8/8/8/8/8/4K3 w - - 0 1");
    const MOVE mv = ParseMoveSan("e8=Q", &promote);
    EXPECT_EQ(mv.pPromoted, WHITE_QUEEN);
    EXPECT_TRUE(mv.bvFlags & MOVE_FLAG_SPECIAL);
    EXPECT_EQ(ParseMoveSan("e8", &promote).uMove, NULLMOVE_WORD);
    EXPECT_EQ(ParseMoveSan("E4", Keep(STARTING_POSITION_IN_FEN)).uMove, NULLMOVE_WORD);
    EXPECT_EQ(MoveText(ParseMoveIcs("E2E4", Keep(STARTING_POSITION_IN_FEN))), "e2e4");

    // A reply to check carries the flag that makes the move maker test it in full.
    const MOVE mvEscape = ParseMoveSan("Kd2", Keep("4k3/8/8/8/8/8/8/r3K3 w - - 0 1"));
    EXPECT_TRUE(mvEscape.bvFlags & MOVE_FLAG_ESCAPING_CHECK);

    // En passant reads the captured pawn from behind the square.
    const MOVE mvEp = ParseMoveSan("exd6", Keep("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"));
    EXPECT_EQ(MoveText(mvEp), "e5d6");
    EXPECT_EQ(mvEp.pCaptured, BLACK_PAWN);
    EXPECT_TRUE(mvEp.bvFlags & MOVE_FLAG_SPECIAL);
}

TEST_F(San, MoveToSanChoosesTheShortestFormThatReadsBack) {
    const struct {
        const char *szFen;
        const char *szUci;
        bool fCheck;
        const char *szSan;
    } CASES[] = {
        {STARTING_POSITION_IN_FEN, "g1f3", false, "Nf3"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", false, "exd5"},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e7e8q", true, "e8=Q+"},
        {"4k3/8/8/8/8/8/8/R4RK1 w - - 0 1", "a1d1", false, "Rad1"},
        {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "a1b2", false, "Qa1b2"},
        {"4k3/8/8/8/R7/8/8/R3K3 w - - 0 1", "a1a2", false, "R1a2"},
        // The file when it tells the pieces apart, else the rank, else both.
        {"k2B4/1r5r/p6p/P7/3BP2P/3B4/8/2KRN1N1 w - - 7 62", "d4b6", false, "B4b6"},
        {"k2B4/1r5r/p6p/P7/3BP2P/3B4/8/2KRN1N1 w - - 7 62", "d8f6", false, "B8f6"},
        {"4k3/8/1B6/8/8/8/1B3B2/4K3 w - - 0 1", "b2d4", false, "Bb2d4"},
        {"4k3/8/1B6/8/8/8/1B3B2/4K3 w - - 0 1", "f2d4", false, "Bfd4"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true, "O-O+"},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8c8", false, "O-O-O"},
    };
    for (const auto &c : CASES) {
        auto ctx = LightContext(c.szFen);
        MOVE mv = FindMove(ctx.get(), c.szUci);
        ASSERT_NE(mv.uMove, NULLMOVE_WORD) << c.szFen << " " << c.szUci;
        mv.bvFlags = (mv.bvFlags & ~MOVE_FLAG_CHECKING) | (c.fCheck ? MOVE_FLAG_CHECKING : 0);
        EXPECT_STREQ(MoveToSan(mv, &ctx->sPosition), c.szSan) << c.szFen;
    }
    EXPECT_EQ(MoveToSan(NULLMOVE, Keep(STARTING_POSITION_IN_FEN)), nullptr);
    // A special king move to a square castling never reaches.
    EXPECT_STREQ(MoveToSan(MakeMoveWord(MoveWord(E1, F1, WHITE_KING, 0, 0, MOVE_FLAG_SPECIAL)),
                           Keep("4k3/8/8/8/8/8/8/4K2R w K - 0 1")),
                 "ILLEGAL");
    // A move of the wrong side, and a pinned piece leaving its line, read back as nothing.
    const POSITION pinned = PositionFromFen("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    auto ctx = LightContext("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    EXPECT_STREQ(MoveToSan(FindMove(ctx.get(), "e2c3"), &pinned), "ILLEGAL");
    EXPECT_STREQ(MoveToSan(MakeMoveWord(MoveWord(E7, E6, BLACK_ROOK, 0, 0, 0)), &pinned), "ILLEGAL");
}

// Every legal move of every fixture position: SAN as chess.js writes it
// (its "#" is our "+": MoveToSan marks check only from MOVE_FLAG_CHECKING,
// which the test sets on each move that gives check), parsed back to the same
// move, with and without the check mark, and coordinate text both ways.
TEST_F(San, EveryFixtureMoveMatchesChessJs) {
    const std::vector<SAN_CASE> cases = SanCases();
    ASSERT_GE(cases.size(), 260u);
    size_t uMoves = 0;
    // Moves told apart by their rank, by piece letter: every kind that can need it occurs.
    std::map<char, size_t> mByRank;
    for (const SAN_CASE &c : cases) {
        auto ctx = LightContext(c.sFen);
        const POSITION pos = ctx->sPosition;
        const std::vector<MOVE> moves = LegalMovesWithChecks(ctx.get());
        ASSERT_EQ(moves.size(), c.mSanByUci.size()) << c.sFen;
        for (const MOVE mv : moves) {
            const std::string sUci = MoveText(mv);
            const auto it = c.mSanByUci.find(sUci);
            ASSERT_NE(it, c.mSanByUci.end()) << c.sFen << " " << sUci;
            std::string sExpected = it->second;
            if (sExpected.size() > 3 && isdigit(static_cast<unsigned char>(sExpected[1]))) mByRank[sExpected[0]]++;
            if (sExpected.back() == '#') sExpected.back() = '+';
            std::string sPlain = sExpected;
            if (sPlain.back() == '+') sPlain.pop_back();

            EXPECT_EQ(MoveToSan(mv, &pos), sExpected) << c.sFen << " " << sUci;
            MOVE mvPlain = mv;
            mvPlain.bvFlags &= ~MOVE_FLAG_CHECKING;
            EXPECT_EQ(MoveToSan(mvPlain, &pos), sPlain) << c.sFen << " " << sUci;

            for (const std::string &sText : {it->second, sPlain}) {
                const MOVE mvBack = ParseMoveSan(sText.c_str(), &pos);
                EXPECT_TRUE(IS_SAME_MOVE(mvBack, mv)) << c.sFen << " " << sText;
            }
            const MOVE mvIcs = ParseMoveIcs(sUci.c_str(), &pos);
            EXPECT_TRUE(IS_SAME_MOVE(mvIcs, mv)) << c.sFen << " " << sUci;
            std::string sIcs = MoveToIcs(mv);
            for (char &ch : sIcs) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
            EXPECT_EQ(sIcs, sUci);
            uMoves++;
        }
        EXPECT_EQ(PositionDifference(pos, ctx->sPosition), "") << c.sFen;
    }
    EXPECT_GT(uMoves, 4000u);
    for (const char ch : {'N', 'B', 'R', 'Q'}) EXPECT_GT(mByRank[ch], 0u) << ch;
}

// Random words built from move characters: nothing crashes, and whatever
// parses is a legal move of the position.
TEST_F(San, RandomTextParsesOnlyToLegalMoves) {
    static const char ALPHABET[] = "abcdefghABCDEFGH12345678xX+#=-OoNBRQKPnbrqkp09 !?";
    std::mt19937 gen(7);
    std::uniform_int_distribution<size_t> letter(0, sizeof(ALPHABET) - 2);
    std::uniform_int_distribution<size_t> length(0, 12);
    std::vector<POSITION> positions;
    for (const std::string &sFen : PerftFens()) positions.push_back(PositionFromFen(sFen));
    auto ctx = LightContext(STARTING_POSITION_IN_FEN);
    uint32_t uParsed = 0;
    for (size_t n = 0; n < (DEBUG_BUILD ? 4000u : 40000u); n++) {
        const POSITION &pos = positions[n % positions.size()];
        std::string sWord;
        for (size_t u = length(gen); u > 0; u--) sWord += ALPHABET[letter(gen)];
        for (const MOVE mv : {ParseMoveSan(sWord.c_str(), &pos), ParseMoveIcs(sWord.c_str(), &pos)}) {
            if (mv.uMove == NULLMOVE_WORD) continue;
            uParsed++;
            // The official game would find the generated move and make it, or refuse.
            ctx->sPosition = pos;
            ctx->uPly = 0;
            if (MakeUserMove(ctx.get(), mv)) UnmakeMove(ctx.get(), ctx->rgPlyInfo[0].mv);
            EXPECT_EQ(PositionDifference(pos, ctx->sPosition), "") << sWord;
        }
    }
    EXPECT_GT(uParsed, 0u);
}

}  // namespace
