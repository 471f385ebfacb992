// Reading and writing FEN and EPD positions, with the refusals of malformed text.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "position/fen.h"
#include "position/gamelist.h"
#include "position/piece.h"
#include "position/sig.h"
#include "position_support.h"
#include "system/unix.h"

namespace {

// Drives the FEN reader and writer through fixed rows, generated positions and random damage.
// ReadFen starts from a patterned position, runs FenToPosition under CaptureTrace and hands back
// the verdict, the position and the printed text as one READ_RESULT; WriteFen turns a position
// back into text. Many tests then pass accepted positions to ExpectConsistentPosition and refused
// ones to Untouched, since a refusal must leave the caller's position as it was. The last tests
// look at the word finder, the format check, the written block and the root position.
class Fen : public testing::Test {
  protected:
    static void SetUpTestSuite() { InitializePositionTables(); }
};

struct READ_RESULT {
    FLAG fResult;
    POSITION pos;
    std::string sOutput;
};

// A position filled with a pattern, to see whether a refused read left it alone.
POSITION Sentinel() {
    POSITION pos;
    // Filling raw bytes also sets the padding, which Untouched relies on because it compares with
    // memcmp.
    memset(static_cast<void *>(&pos), 0x5A, sizeof(pos));
    return pos;
}

READ_RESULT ReadFen(const char *szFen) {
    READ_RESULT r;
    r.pos = Sentinel();
    // The lambda writes the verdict into r by reference, so fResult is set once CaptureTrace has
    // run it. Starting from the pattern instead of zeros also exposes fields that an accepted read
    // forgets to set.
    r.sOutput = CaptureTrace([&] { r.fResult = FenToPosition(&r.pos, szFen); });
    return r;
}

std::string WriteFen(const POSITION &pos) {
    // The writer returns a block the caller owns; it is copied into a string first and then
    // released with SystemFreeMemory.
    char *sz = PositionToFen(&pos);
    std::string s = sz;
    SystemFreeMemory(sz);
    return s;
}

bool SameBoard(const POSITION &a, const POSITION &b) {
    for (COOR c = 0; c < 128; c++) {
        if (IS_ON_BOARD(c) && a.rgSquare[c].pPiece != b.rgSquare[c].pPiece) return false;
    }
    return true;
}

bool Untouched(const POSITION &pos) {
    POSITION s = Sentinel();
    // A single changed byte is enough to fail, so a refused read may not even write part of its
    // result.
    return memcmp(&pos, &s, sizeof(pos)) == 0;
}

TEST_F(Fen, StartPosition) {
    READ_RESULT a = ReadFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    READ_RESULT b = ReadFen(STARTING_POSITION_IN_FEN);
    ASSERT_TRUE(a.fResult);
    ASSERT_TRUE(b.fResult);
    EXPECT_EQ(a.sOutput, "");
    // The dashed and the digit spelling must give the same bytes. This comparison covers padding
    // too, which both reads start from with the same pattern.
    EXPECT_EQ(memcmp(&a.pos, &b.pos, sizeof(POSITION)), 0);
    EXPECT_EQ(a.pos.bvCastleRights, CASTLE_ALL);
    EXPECT_EQ(a.pos.cEpSquare, ILLEGAL_SQUARE);
    EXPECT_EQ(a.pos.uToMove, WHITE);
    // The half-move clock is the first of the two counters.
    EXPECT_EQ(a.pos.uFiftyMoveCount, 0u);
    EXPECT_EQ(a.pos.uPawnCount[WHITE], 8u);
    // Index 0 counts the pieces of a colour without its pawns: king, queen and three pairs make 8.
    EXPECT_EQ(a.pos.uPieceCount[BLACK][0], 8u);
    EXPECT_EQ(a.pos.uPieceMaterial[WHITE], 32767u + 2 * 300 + 2 * 300 + 2 * 500 + 975);
    EXPECT_EQ(a.pos.iMaterialBalance[WHITE], 0);
    EXPECT_EQ(a.pos.uLightSqBishopCount[WHITE], 1u);
    EXPECT_EQ(a.pos.cPieceList[WHITE][0], E1);
    EXPECT_EQ(a.pos.cPieceList[BLACK][0], E8);
    ExpectConsistentPosition(a.pos, "start");
    // The writer ends the text with 0 whatever the second counter was, so "0 1" comes back as "0
    // 0".
    EXPECT_EQ(WriteFen(a.pos), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0");
}

TEST_F(Fen, ListIndicesFollowBoardOrder) {
    READ_RESULT r = ReadFen("r3k2r/pp6/8/8/8/8/6PP/RN2K2R w KQkq - 0 1");
    ASSERT_TRUE(r.fResult);
    // Index 0 is reserved for the king, so the scan from a8 to h1 numbers the other pieces from 1:
    // h8 gets 2 although the king on e8 stands before it.
    EXPECT_EQ(r.pos.cPieceList[BLACK][1], A8);
    EXPECT_EQ(r.pos.cPieceList[BLACK][2], H8);
    EXPECT_EQ(r.pos.rgSquare[H8].uListIndex, 2u);
    EXPECT_EQ(r.pos.cPawnList[BLACK][1], B7);
    EXPECT_EQ(r.pos.cPieceList[WHITE][1], A1);
    EXPECT_EQ(r.pos.cPieceList[WHITE][2], B1);
    EXPECT_EQ(r.pos.cPieceList[WHITE][3], H1);
    EXPECT_EQ(r.pos.rgSquare[E1].uListIndex, 0u);
}

TEST_F(Fen, FiftyMoveCount) {
    struct Row {
        const char *szTrailing;
        uint32_t uExpected;
    };
    // With two leading numbers the first is taken: -3 becomes 0 and an overlong number is cut to
    // 1000000. Otherwise the words are searched for a number from 1 to 99, and of several the last
    // one wins, as 40 50 gives 50. Digits inside an operation count as well, so an id ending in 12
    // yields 12.
    const Row rows[] = {
        // Two counters (FEN): the half-move clock as written, however large.
        {"0 1", 0},         {"1 0", 1},      {"37 0", 37},   {"0 60", 0},      {"99 120", 99}, {"100 0", 100},
        {"110 75", 110},    {"150 7", 150},  {"-3 7", 0},    {"+7 +8", 7},     {"99999999999999999999 3", 1000000},
        // One counter or other words (EPD): a number from 1 to 99.
        {"37", 37},         {"0", 0},        {"120", 0},     {"", 0},          {"110 bm e4;", 0},
        {"5 bm e4;", 5},    {"bm e4; id \"x\";", 0}, {"bm e4; id \"pos 12\";", 12}, {"id x 40 50", 50},
    };
    for (const Row &row : rows) {
        // The fixed part ends in a space, so the empty row leaves exactly the four fields the
        // reader requires.
        std::string s = std::string("4k3/8/8/8/8/8/8/4K3 w - - ") + row.szTrailing;
        READ_RESULT r = ReadFen(s.c_str());
        ASSERT_TRUE(r.fResult) << s;
        EXPECT_EQ(r.pos.uFiftyMoveCount, row.uExpected) << s;
    }
}

TEST_F(Fen, FiftyMoveCountRoundTrip) {
    READ_RESULT r = ReadFen("4k3/8/8/8/8/8/8/4K3 b - - 0 1");
    ASSERT_TRUE(r.fResult);
    for (uint32_t u : {0u, 1u, 37u, 99u, 100u, 250u, 1000000u}) {
        POSITION pos = r.pos;
        pos.uFiftyMoveCount = u;
        std::string s = WriteFen(pos);
        // The second counter is what marks the text as having a clock: with 250 alone the reader
        // would apply the 1 to 99 rule and return 0. 1000000 is the reader's upper limit, so it
        // still survives the trip.
        EXPECT_EQ(s, "4k3/8/8/8/8/8/8/4K3 b - - " + std::to_string(u) + " 0");
        READ_RESULT back = ReadFen(s.c_str());
        ASSERT_TRUE(back.fResult);
        EXPECT_EQ(back.pos.uFiftyMoveCount, u);
    }
}

// Every position the oracle accepts reads as the oracle sees it, writes, and reads back the same.
TEST_F(Fen, RoundTripsKeepEverything) {
    std::vector<std::string> fens = VariedLegalFens();
    ASSERT_GT(fens.size(), 3000u);
    // These count how often the rarer fields occur, so that the minimum checks at the end notice
    // when the generated positions stop exercising them.
    uint32_t uWithEp = 0, uWithCastling = 0, uLargeCounts = 0;
    for (const std::string &s : fens) {
        READ_RESULT r = ReadFen(s.c_str());
        ASSERT_TRUE(r.fResult) << s << "\n" << r.sOutput;
        uWithEp += (r.pos.cEpSquare != ILLEGAL_SQUARE);
        uWithCastling += (r.pos.bvCastleRights != 0);
        ORACLE_BOARD b;
        ASSERT_TRUE(OracleFromFen(s, &b));
        for (int rank = 0; rank < 8; rank++) {
            for (int f = 0; f < 8; f++) {
                ASSERT_EQ(r.pos.rgSquare[OracleCoor(f, rank)].pPiece, OraclePieceCode(b.rgcSquare[rank][f])) << s;
            }
        }
        ASSERT_EQ(r.pos.uToMove, b.uToMove) << s;
        ASSERT_EQ(r.pos.bvCastleRights, OracleCastleRights(b)) << s;
        ASSERT_EQ(r.pos.cEpSquare, OracleEpSquare(b)) << s;
        // The clock is compared when the oracle has one, a negative value being passed over; the
        // round trip below still checks the count in those cases.
        if (b.iHalfMoveClock >= 0) {
            ASSERT_EQ(r.pos.uFiftyMoveCount, b.iHalfMoveClock) << s;
            uLargeCounts += (b.iHalfMoveClock >= 100);
        }
        ExpectConsistentPosition(r.pos, s);

        std::string sWritten = WriteFen(r.pos);
        // Strictly less, because the block also has to hold the terminating zero.
        ASSERT_LT(sWritten.size(), FEN_BUFFER_BYTES);
        READ_RESULT back = ReadFen(sWritten.c_str());
        ASSERT_TRUE(back.fResult) << sWritten;
        EXPECT_EQ(back.sOutput, "") << sWritten;
        EXPECT_TRUE(SameBoard(r.pos, back.pos)) << sWritten;
        EXPECT_EQ(back.pos.uToMove, r.pos.uToMove);
        EXPECT_EQ(back.pos.bvCastleRights, r.pos.bvCastleRights);
        EXPECT_EQ(back.pos.cEpSquare, r.pos.cEpSquare) << sWritten;
        EXPECT_EQ(back.pos.uFiftyMoveCount, r.pos.uFiftyMoveCount);
        // The signatures are not in the text, so equal values show that the reader derives them
        // from the position alone.
        EXPECT_EQ(back.pos.u64NonPawnSig, r.pos.u64NonPawnSig);
        EXPECT_EQ(back.pos.u64PawnSig, r.pos.u64PawnSig);
        EXPECT_EQ(WriteFen(back.pos), sWritten);
    }
    EXPECT_GT(uWithEp, 100u);
    EXPECT_GT(uWithCastling, 500u);
    EXPECT_GT(uLargeCounts, 100u);
}

// The reader refuses exactly the placements whose side not to move is in check or that hold more
// than sixteen men of a colour.
TEST_F(Fen, RefusesWhatTheOracleRefuses) {
    const std::string sInCheck = "FenToPosition: Warning, the side not to move is in check.\n";
    const std::string sTooMany = "FenToPosition: I can't handle more than 16 men of one color, sorry.\n";
    uint32_t uInCheck = 0, uTooMany = 0;
    for (const std::string &s : RandomPlacementFens(3000, 7)) {
        READ_RESULT r = ReadFen(s.c_str());
        const bool fAccept = OracleAcceptsFen(s);
        ASSERT_EQ(r.fResult, fAccept ? TRUE : FALSE) << s << "\n" << r.sOutput;
        if (!fAccept) {
            const bool fInCheck = r.sOutput.find(sInCheck) != std::string::npos;
            const bool fTooMany = r.sOutput.find(sTooMany) != std::string::npos;
            // Exactly one of the two reasons must be printed: a refusal for another cause, or with
            // both messages, fails.
            EXPECT_TRUE(fInCheck != fTooMany) << s << "\n" << r.sOutput;
            uInCheck += fInCheck;
            uTooMany += fTooMany;
            EXPECT_TRUE(Untouched(r.pos)) << s;
        }
    }
    // Without these minimums the loop could pass while hardly a placement is refused.
    EXPECT_GT(uInCheck, 100u);
    EXPECT_GT(uTooMany, 100u);
}

struct MESSAGE_ROW {
    const char *szFen;
    FLAG fResult;
    const char *szOutput;
};

// Each warning of the reader, for the input that causes it.
TEST_F(Fen, WarningTexts) {
    // TRUE rows show what the reader skips with a warning: extra ranks, unknown letters, bad
    // castling or en-passant text. FALSE rows are what it turns down, such as a missing king or
    // too many men. The field for the side to move is read letter by letter, so "xyb" warns about
    // x and y and then takes b, while "x" alone falls back to white.
    const MESSAGE_ROW rows[] = {
        {"4k3/8/8/8/8/8/8/4K3/p w - - 0 1", TRUE, "FenToPosition: Ignoring extra piece/board information.\n"},
        {"4k3/8/8/8/8/8/8/K3K3 w - - 0 1", FALSE,
         "_FenToPosition: I can't handle positions with more than one king, sorry.\n"},
        {"4k3/8/8/8/8/8/8/4K2x w - - 0 1", TRUE, "FenToPosition: Ignoring bad piece 'x' in FEN information.\n"},
        {"4k3/8/8/8/8/8/8/8 w - - 0 1", FALSE, "FenToPosition: Warning, missing king location.\n"},
        {"8/8/8/8/8/8/8/8 w - - 0 1", FALSE, "FenToPosition: Warning, missing king location.\n"},
        {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", TRUE,
         "FenToPosition: Ignoring invalid side to move 'x'.\n"
         "FenToPosition: Never figured out a side to move, defaulting to WHITE to move.\n"},
        {"4k3/8/8/8/8/8/8/4K3 xyb - - 0 1", TRUE,
         "FenToPosition: Ignoring invalid side to move 'x'.\nFenToPosition: Ignoring invalid side to move 'y'.\n"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQzkq - 0 1", TRUE,
         "FenToPosition: Ignoring invalid castling option character 'z'.\n"},
        {"4k3/8/8/8/4P3/8/8/4K3 b - e4 0 1", TRUE, "FenToPosition: Ignoring bogus enpassant coord 'e4'\n"},
        {"4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", TRUE, "FenToPosition: Ignoring bogus en-passant coordinate 'e3'\n"},
        {"4k3/8/8/8/8/8/8/4K3p w - - 0 1", FALSE, "FenToPosition: Rank 1 holds more than eight squares.\n"},
        {"4k3/ppppppppp/8/8/8/8/8/4K3 w - - 0 1", FALSE, "FenToPosition: Rank 7 holds more than eight squares.\n"},
        {"4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1", FALSE,
         "FenToPosition: I can't handle more than 8 pawns of one color, sorry.\n"},
        {"qqqqkqqq/qqqqqqqq/q7/8/8/8/8/4K3 w - - 0 1", FALSE,
         "FenToPosition: I can't handle more than 15 pieces besides the king, sorry.\n"},
        // The seventeenth man of a colour, whatever it is: the promotions of 16 would find the piece list full.
        {"6bk/1P4pp/8/8/8/8/QQQQQQQQ/RRBBKNNQ w - - 0 1", FALSE,
         "FenToPosition: I can't handle more than 16 men of one color, sorry.\n"},
        {"6bk/1P4pp/8/8/8/8/QQQQQQQQ/RRBBNNQK w - - 0 1", FALSE,
         "FenToPosition: I can't handle more than 16 men of one color, sorry.\n"},
        {"7k/8/QQQQQQQQ/RRBBNNQK/8/8/P7/8 b - - 0 1", FALSE,
         "FenToPosition: I can't handle more than 16 men of one color, sorry.\n"},
        {"rrbbknnq/qqqqqqqq/8/8/8/8/1p4PP/6BK b - - 0 1", FALSE,
         "FenToPosition: I can't handle more than 16 men of one color, sorry.\n"},
        {"4k2P/8/8/8/8/8/8/4K3 w - - 0 1", FALSE, "FenToPosition: Warning, pawn on the first or last rank.\n"},
        {"4k3/8/8/8/8/8/8/p3K3 w - - 0 1", FALSE, "FenToPosition: Warning, pawn on the first or last rank.\n"},
        {"4k3/8/8/8/8/8/8/4K2r b - - 0 1", FALSE, "FenToPosition: Warning, the side not to move is in check.\n"},
    };
    for (const MESSAGE_ROW &row : rows) {
        READ_RESULT r = ReadFen(row.szFen);
        EXPECT_EQ(r.fResult, row.fResult) << row.szFen;
        // The whole output is compared, so an additional or repeated warning fails a row too.
        EXPECT_EQ(r.sOutput, row.szOutput) << row.szFen;
        if (r.fResult) {
            ExpectConsistentPosition(r.pos, row.szFen);
        } else {
            EXPECT_TRUE(Untouched(r.pos)) << row.szFen;
        }
    }
}

TEST_F(Fen, FieldsAndSmallRules) {
    // Three fields are refused silently.
    READ_RESULT r = ReadFen("4k3/8/8/8/8/8/8/4K3 w -");
    EXPECT_FALSE(r.fResult);
    EXPECT_EQ(r.sOutput, "");
    EXPECT_TRUE(Untouched(r.pos));
    // Castling rights need their king and rook at home.
    r = ReadFen("r3k2r/8/8/8/8/8/8/4K3 w KQkq - 0 1");
    // White has no rooks at home, so K and Q are dropped without a warning and k and q remain.
    EXPECT_EQ(r.pos.bvCastleRights, CASTLE_BLACK);
    EXPECT_EQ(r.sOutput, "");
    // "-" as side to move is white, silently.
    r = ReadFen("4k3/8/8/8/8/8/8/4K3 - - - 0 1");
    EXPECT_EQ(r.pos.uToMove, WHITE);
    EXPECT_EQ(r.sOutput, "");
    // Light-square bishops.
    r = ReadFen("2b1k3/8/8/8/8/8/8/2B1KB2 w - - 0 1");
    EXPECT_EQ(r.pos.uLightSqBishopCount[WHITE], 1u);
    EXPECT_EQ(r.pos.uLightSqBishopCount[BLACK], 1u);
    // An EPD line.
    r = ReadFen("4k3/8/8/8/8/8/8/4K3 w - - bm Kd2; id \"test 1\";");
    EXPECT_TRUE(r.fResult);
    // The digit in the id passes for the half-move count, being a number from 1 to 99 among the
    // words, while the 2 in Kd2 does not; the next read, with no digit in the id, gives 0.
    EXPECT_EQ(r.pos.uFiftyMoveCount, 1u);
    r = ReadFen("4k3/8/8/8/8/8/8/4K3 w - - bm Kd2; id \"test\";");
    EXPECT_EQ(r.pos.uFiftyMoveCount, 0u);
}

// The en-passant square stays only when a double push just passed it and the side to move can take.
TEST_F(Fen, EnPassantSquareMustFitTheLastMove) {
    // szOutput is a short form of the expected warning: empty for none, a leading '!' for the
    // message about a square that does not fit the position, and plain text for the message about
    // a wrong rank or an unreadable square.
    struct Row {
        const char *szFen;
        COOR cExpected;
        const char *szOutput;
    };
    const char *BOGUS = "FenToPosition: Ignoring bogus en-passant coordinate '";
    const char *COORD = "FenToPosition: Ignoring bogus enpassant coord '";
    // In the first row black is to move and e3 is kept: a white pawn stands on e4, e3 and e2 are
    // empty, and the black pawn on d4 can take. The groups below break these conditions in turn.
    const Row rows[] = {
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", E3, ""},
        {"4k3/8/8/8/4Pp2/8/8/4K3 b - e3 0 1", E3, ""},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", D6, ""},
        {"4k3/8/8/Pp6/8/8/8/4K3 w - b6 0 1", B6, ""},
        {"4k3/8/8/pP6/8/8/8/4K3 w - a6 0 1", A6, ""},
        {"4k3/8/8/6Pp/8/8/8/4K3 w - h6 0 1", H6, ""},
        {"4k3/8/8/8/6pP/8/8/4K3 b - H3 0 1", H3, ""},
        // Rank 3 with white to move, rank 6 with black to move, other ranks.
        {"4k3/8/8/8/3pP3/8/8/4K3 w - e3 0 1", ILLEGAL_SQUARE, "e3"},
        {"4k3/8/8/3pP3/8/8/8/4K3 b - d6 0 1", ILLEGAL_SQUARE, "d6"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d5 0 1", ILLEGAL_SQUARE, "d5"},
        // No pawn in front of the square.
        {"4k3/8/8/8/3p4/8/8/4K3 b - e3 0 1", ILLEGAL_SQUARE, "!e3"},
        {"4k3/8/8/8/3pN3/8/8/4K3 b - e3 0 1", ILLEGAL_SQUARE, "!e3"},
        {"4k3/8/8/8/3pp3/8/8/4K3 b - e3 0 1", ILLEGAL_SQUARE, "!e3"},
        // The squares the pawn passed are not empty.
        {"4k3/8/8/8/3pP3/4N3/8/4K3 b - e3 0 1", ILLEGAL_SQUARE, "!e3"},
        {"4k3/8/8/8/3pP3/8/4N3/4K3 b - e3 0 1", ILLEGAL_SQUARE, "!e3"},
        {"4k3/3n4/8/3pP3/8/8/8/4K3 w - d6 0 1", ILLEGAL_SQUARE, "!d6"},
        // Nobody to take; a pawn beside but of the wrong colour or on the far side of the board edge.
        {"4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", ILLEGAL_SQUARE, "!e3"},
        {"4k3/8/8/8/2p1P3/8/8/4K3 b - e3 0 1", ILLEGAL_SQUARE, "!e3"},
        {"4k3/8/8/p6P/8/8/8/4K3 w - a6 0 1", ILLEGAL_SQUARE, "!a6"},
        {"4k3/8/8/8/p6P/8/8/4K3 b - h3 0 1", ILLEGAL_SQUARE, "!h3"},
        // Not a square at all.
        {"4k3/8/8/8/3pP3/8/8/4K3 b - z3 0 1", ILLEGAL_SQUARE, "z3"},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e 0 1", ILLEGAL_SQUARE, "e"},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e9 0 1", ILLEGAL_SQUARE, "e9"},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - 33 0 1", ILLEGAL_SQUARE, "33"},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - - 0 1", ILLEGAL_SQUARE, ""},
    };
    for (const Row &row : rows) {
        READ_RESULT r = ReadFen(row.szFen);
        ASSERT_TRUE(r.fResult) << row.szFen;
        EXPECT_EQ(r.pos.cEpSquare, row.cExpected) << row.szFen;
        std::string sExpected;
        if (row.szOutput[0] == '!') {
            sExpected = std::string(BOGUS) + (row.szOutput + 1) + "'\n";
        } else if (row.szOutput[0] != '\0') {
            sExpected = std::string(COORD) + row.szOutput + "'\n";
        }
        EXPECT_EQ(r.sOutput, sExpected) << row.szFen;
        ExpectConsistentPosition(r.pos, row.szFen);
    }
}

// Texts that do not fit the board, the lists or the field rules: never a crash, never a piece off the board.
TEST_F(Fen, MalformedTextsAreHandled) {
    // These strings have to outlive the table, whose rows hold pointers into them.
    const std::string sLong(5000, 'p');
    const std::string sSlashes = "4k3/" + std::string(300, '/') + "4K3 w - - 0 1";
    const std::string sDigits = "4k3/" + std::string(400, '9') + "P/8/8/8/8/8/4K3 w - - 0 1";
    const std::string sDashes = "4k3/8/8/8/8/8/8/4K3" + std::string(300, '-') + "p w - - 0 1";
    const std::string sNumber = "4k3/8/8/8/8/8/8/4K3 w - - " + std::string(300, '9') + " " + std::string(300, '9');
    // The explicit length 30 keeps the text after the zero byte: 19 characters, the zero and 10
    // more. Read as a C string it ends at the placement, which leaves a single field.
    const std::string sEmbeddedNul("4k3/8/8/8/8/8/8/4K3\0 w - - 0 1", 30);
    // Running past the h-file is refused when a piece lands there, as in 9k or 44k, but not when
    // just empty squares overrun, as in 4K39. Sixteen men of a colour are accepted and a
    // seventeenth is refused; a backslash works as a rank separator.
    const struct {
        const char *szFen;
        FLAG fResult;
    } rows[] = {
        {"", FALSE},
        {"   \t\r\n ", FALSE},
        {"4k3/8/8/8/8/8/8/4K3", FALSE},
        {"4k3/8/8/8/8/8/8/4K3 w", FALSE},
        {"4k3/8/8/8/8/8/8/4K3 w KQkq", FALSE},
        {"foo bar baz qux", FALSE},
        {"4k3/8/8/8/8/8/8/4K3 w - -", TRUE},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1\r\n", TRUE},
        {"4k3\\8\\8\\8\\8\\8\\8\\4K3 w - - 0 1", TRUE},
        {"4k3/8/8/8/8/8/8/4K3/8/8/8/Q7 w - - 0 1", TRUE},
        {"4k3/8/8/8/8/8/8/4K3 w KQkq-xyz e3e4 0 1", TRUE},
        {"4k3/8/8/8/8/8/8/4K3 w - \x01 0 1", TRUE},
        {"4k3/8/8/8/8/8/8/4K3 w \xff\xfe - 0 1", TRUE},
        {"4k3/8/8/8/8/8/8/4K3 \xff - - 0 1", TRUE},
        {"4\xffk3/8/8/8/8/8/8/4K3 w - - 0 1", TRUE},
        {"9k/8/8/8/8/8/8/4K3 w - - 0 1", FALSE},
        {"44k/8/8/8/8/8/8/4K3 w - - 0 1", FALSE},
        {"7kp/8/8/8/8/8/8/4K3 w - - 0 1", FALSE},
        {"k7/8/8/8/8/8/8/K7R w - - 0 1", FALSE},
        {"4k3/8/8/8/8/8/8/4K39 w - - 0 1", TRUE},
        {"rnbqkbnr/pppppppp/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", FALSE},
        {"RNBQKBNR/PPPPPPPP/PPPPPPPP/8/8/8/pppppppp/rnbqkbnr w - - 0 1", FALSE},
        {"rnbqkbnr/nnnnnnnn/nnnnnnnn/8/8/8/8/4K3 w - - 0 1", FALSE},
        {"rnbqkbnr/nnnnnnnn/8/8/8/8/8/4K3 w - - 0 1", TRUE},
        {"rnbqkbnr/nnnnnnnn/n7/8/8/8/8/4K3 w - - 0 1", FALSE},
        {"rnbqkbnr/nnnnnnn1/8/8/8/8/8/4K3 w - - 0 1", TRUE},
        {"kk6/8/8/8/8/8/8/4K3 w - - 0 1", FALSE},
        {"8/8/8/8/8/8/8/4K3 w - - 0 1", FALSE},
        {"4k3/8/8/8/8/8/8/8 b - - 0 1", FALSE},
        {"4k3/8/8/8/8/8/8/4K2R b - - 0 1", TRUE},
        {"4k2R/8/8/8/8/8/8/4K3 b - - 0 1", TRUE},
        {"4k2R/8/8/8/8/8/8/4K3 w - - 0 1", FALSE},
        {"3Kk3/8/8/8/8/8/8/8 w - - 0 1", FALSE},
        {"4k3/3P4/8/8/8/8/8/4K3 w - - 0 1", FALSE},
        {"4k3/5P2/8/8/8/8/8/4K3 b - - 0 1", TRUE},
        {"4k3/8/8/8/8/8/8/4K3 w - a9 0 1", TRUE},
        {"4k3/8/8/8/8/8/8/4K3 w - i6 0 1", TRUE},
        {"4k3/8/8/8/8/8/8/4K3 w - a0 0 1", TRUE},
        {"4k3/8/8/8/8/8/8/4K3 w - \\6 0 1", TRUE},
        {sLong.c_str(), FALSE},
        {sSlashes.c_str(), FALSE},
        {sDigits.c_str(), FALSE},
        {sDashes.c_str(), FALSE},
        {sNumber.c_str(), TRUE},
        {sEmbeddedNul.c_str(), FALSE},
        {nullptr, FALSE},
    };
    for (const auto &row : rows) {
        // A std::string may not be built from a null pointer, and the cut to 80 characters keeps
        // failure messages short for the 5000-letter input.
        std::string sName = row.szFen != nullptr ? std::string(row.szFen).substr(0, 80) : "(null)";
        READ_RESULT r = ReadFen(row.szFen);
        EXPECT_EQ(r.fResult, row.fResult) << sName << "\n" << r.sOutput;
        if (r.fResult) {
            ExpectConsistentPosition(r.pos, sName);
        } else {
            EXPECT_TRUE(Untouched(r.pos)) << sName;
        }
    }
}

// Random damage to good texts: whatever is accepted is a sound position, whatever is refused changes nothing.
TEST_F(Fen, DamagedTextsNeverBreakTheReader) {
    std::vector<std::string> seeds = PerftFens();
    // An empty list would make the remainder by seeds.size() below undefined.
    ASSERT_FALSE(seeds.empty());
    // A fixed seed repeats the same damage on later runs, so a failure can be reproduced.
    std::mt19937 rng(4242);
    const char ALPHABET[] = "pPnNbBrRqQkK12345678/-\\ wbKQkq-abcdefgh0123456789xyz\t\xff";
    uint32_t uAccepted = 0, uRefused = 0;
    for (int i = 0; i < 20000; i++) {
        std::string s = seeds[rng() % seeds.size()];
        int iEdits = 1 + static_cast<int>(rng() % 6);
        // Erasing can empty the text, and the position inside it is a remainder by its size, so
        // the edits stop there.
        for (int e = 0; e < iEdits && !s.empty(); e++) {
            size_t at = rng() % s.size();
            char ch = ALPHABET[rng() % (sizeof(ALPHABET) - 1)];
            switch (rng() % 4) {
            case 0: s[at] = ch; break;
            case 1: s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), ch); break;
            case 2: s.erase(at, 1); break;
            // Copies up to 11 characters of the text into itself, which can repeat ranks, slashes
            // or fields.
            default: s.insert(at, s.substr(rng() % s.size(), rng() % 12)); break;
            }
        }
        READ_RESULT r = ReadFen(s.c_str());
        if (r.fResult) {
            uAccepted++;
            ExpectConsistentPosition(r.pos, s);
            ASSERT_EQ(InCheck(&r.pos, FLIP(r.pos.uToMove)), FALSE) << s;
        } else {
            uRefused++;
            ASSERT_TRUE(Untouched(r.pos)) << s;
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(uAccepted, 1000u);
    EXPECT_GT(uRefused, 1000u);
}

TEST_F(Fen, FindChunk) {
    const char *sz = "a b c ";
    // Pointers are compared by address here, so these lines check where the word starts and not
    // just its text. Words count from 1, and 0 gives the first one as well.
    EXPECT_EQ(FindChunk(sz, 0), sz);
    EXPECT_EQ(FindChunk(sz, 1), sz);
    EXPECT_EQ(FindChunk(sz, 2), sz + 2);
    EXPECT_STREQ(FindChunk(sz, 2), "b c ");
    EXPECT_EQ(FindChunk(sz, 3), sz + 4);
    EXPECT_EQ(FindChunk(sz, 4), nullptr);
    const char *szWhite = "\t\r\n x\v\fyy";
    // Tab, carriage return, newline and space fill indices 0 to 3, so x is at 4; vertical tab and
    // form feed separate it from yy at 7.
    EXPECT_EQ(FindChunk(szWhite, 1), szWhite + 4);
    EXPECT_EQ(FindChunk(szWhite, 2), szWhite + 7);
    EXPECT_EQ(FindChunk("", 1), nullptr);
    EXPECT_EQ(FindChunk("   ", 1), nullptr);
}

TEST_F(Fen, LooksLikeFen) {
    // The check prints the reader's warnings, so its output is captured: "foo bar baz qux" has the
    // four fields and fails for want of a king, which is the message looked for below.
    std::string sOut = CaptureTrace([] {
        EXPECT_TRUE(LooksLikeFen("4k3/8/8/8/8/8/8/4K3 w - -"));
        EXPECT_FALSE(LooksLikeFen("4k3/8/8/8/8/8/8/4K3 w -"));
        EXPECT_FALSE(LooksLikeFen("foo bar baz qux"));
        EXPECT_FALSE(LooksLikeFen("4k3/8/8/8/8/8/8/K3K3 w - -"));
    });
    EXPECT_NE(sOut.find("missing king location"), std::string::npos);
}

TEST_F(Fen, WrittenTextLayout) {
    READ_RESULT r = ReadFen("r3k2r/8/8/3pP3/8/8/8/R3K2R w Kq d6 17 30");
    ASSERT_TRUE(r.fResult);
    EXPECT_EQ(WriteFen(r.pos), "r3k2r/8/8/3pP3/8/8/8/R3K2R w Kq d6 17 0");
    char *sz = PositionToFen(&r.pos);
    // The block is 128 bytes, zero-filled past the text.
    for (size_t i = strlen(sz); i < FEN_BUFFER_BYTES; i++) EXPECT_EQ(sz[i], '\0');
    SystemFreeMemory(sz);
}

TEST_F(Fen, SetRootPositionKeepsTheRootOnRefusal) {
    std::string sOut = CaptureTrace([] {
        ASSERT_TRUE(SetRootPosition("4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
        // A copy by value: GetRootPosition gives a pointer, and comparing through it twice would
        // prove nothing.
        POSITION before = *GetRootPosition();
        EXPECT_FALSE(SetRootPosition("4k3/8/8/8/8/8/8/K3K3 w - - 0 1"));
        EXPECT_FALSE(SetRootPosition("4k3/8"));
        // Two kinds of refusal came before this, one with a warning and one for too few fields,
        // and neither may alter a byte of the root.
        EXPECT_EQ(memcmp(&before, GetRootPosition(), sizeof(POSITION)), 0);
        ASSERT_TRUE(SetRootToInitialPosition());
        EXPECT_EQ(GetRootPosition()->bvCastleRights, CASTLE_ALL);
        EXPECT_EQ(GetRootPosition()->uPawnCount[BLACK], 8u);
    });
    EXPECT_NE(sOut.find("more than one king"), std::string::npos);
}

}  // namespace
