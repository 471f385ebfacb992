// Board layouts, the geometry tables and their self-test, and the small text routines.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <set>
#include <string>

#include "position/board.h"
#include "position/data.h"
#include "position_support.h"

namespace {

// Compares the precomputed board tables with plain file-and-rank geometry, and pins down the text
// routines and the bit layout of moves, squares and positions. The table tests share tables built
// once per suite by SetUpTestSuite and take many expectations from the oracle helpers, walking the
// pairs that OnBoardSquares yields. Differences of two square codes index the relation and
// distance tables, so many pairs read one entry and have to agree on it. The test that damages a
// table does so in a death test's child process, because the tables are shared. The BoardText and
// BoardLayout tests run without that set-up.
class BoardTables : public testing::Test {
  protected:
    static void SetUpTestSuite() { InitializePositionTables(); }
};

// The signed difference that indexes the square-relation and distance tables.
int Diff(COOR a, COOR b) { return static_cast<int>(a) - static_cast<int>(b); }

// Square codes run 16 to a row, with the upper half of a row off the board: 0x00 to 0x07 are a8 to
// h8 and the next rank starts at 0x10. Of the 128 codes 64 remain.
std::vector<COOR> OnBoardSquares() {
    std::vector<COOR> v;
    for (COOR c = 0; c < 128; c++) {
        if (IS_ON_BOARD(c)) v.push_back(c);
    }
    return v;
}

// The unit step from one square toward another on a shared line, 0 when none.
int GeometricStep(COOR cFirst, COOR cSecond) {
    int dx = OracleFile(cSecond) - OracleFile(cFirst);
    int dy = OracleRank(cSecond) - OracleRank(cFirst);
    if ((dx == 0 && dy == 0) || !(dx == 0 || dy == 0 || std::abs(dx) == std::abs(dy))) return 0;
    int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    // Rows are numbered from rank 8 downward, so one rank up subtracts 16. From a8 to h1 sx is 1
    // and sy is -1, which gives 1 + 16 = 17.
    return sx - 16 * sy;
}

TEST_F(BoardTables, SquareRelationsAgreeWithGeometryForEveryPair) {
    std::set<int> used;
    for (COOR a : OnBoardSquares()) {
        for (COOR b : OnBoardSquares()) {
            if (a == b) continue;
            const int d = static_cast<int>(a) - static_cast<int>(b);
            used.insert(d);
            const VECTOR_DELTA &e = g_pVectorDelta[d];
            SCOPED_TRACE(std::string(CoorToString(a)) + "-" + CoorToString(b));
            for (uint32_t uColor = BLACK; uColor <= WHITE; uColor++) {
                for (PIECE t = PAWN; t <= KING; t++) {
                    // Piece types run from 1 for a pawn to 6 for a king, so '?' fills index 0;
                    // upper case selects the white piece for the oracle.
                    char ch = "?pnbrqk"[t];
                    if (uColor == WHITE) ch = static_cast<char>(toupper(ch));
                    EXPECT_EQ((e.bvAttack[uColor] >> t) & 1, OracleReachesOnEmptyBoard(ch, a, b) ? 1 : 0)
                        << "type " << t << " colour " << uColor;
                }
                // Bits 1 to 6 belong to the six piece types. Bits 0 and 7 name none and must stay
                // clear.
                EXPECT_EQ(e.bvAttack[uColor] & 0x81, 0);
            }
            EXPECT_EQ(e.iStep, GeometricStep(a, b));
            EXPECT_EQ(e.iBackStep, GeometricStep(b, a));
        }
    }
    // Differences that no pair of squares has stay empty, and so does the zero difference.
    for (int d = -128; d < 128; d++) {
        // Zero is not in the set, since pairs of equal squares were skipped, so it is checked here
        // along with gaps such as 8, which would need two squares eight files apart.
        if (used.count(d)) continue;
        const VECTOR_DELTA &e = g_pVectorDelta[d];
        EXPECT_EQ(e.bvAttack[BLACK] | e.bvAttack[WHITE] | static_cast<uint8_t>(e.iStep) |
                      static_cast<uint8_t>(e.iBackStep),
                  0)
            << "difference " << d;
    }
}

// The king-row table against the geometry: from every square, a piece of each
// type reaches a square or one of its row neighbours, or stands beside it on the row.
TEST_F(BoardTables, KingRowReachAgreesWithGeometry) {
    for (COOR z : OnBoardSquares()) {
        // Only squares with both row neighbours on the board are asked about.
        if (FILE_OF(z) == 0 || FILE_OF(z) == 7) continue;
        for (COOR a : OnBoardSquares()) {
            SCOPED_TRACE(std::string(CoorToString(a)) + " to the row of " + CoorToString(z));
            const uint8_t *pReach = g_pKingRowReach[Diff(a, z)];
            for (uint32_t uColor = BLACK; uColor <= WHITE; uColor++) {
                for (PIECE t = PAWN; t <= KING; t++) {
                    char ch = "?pnbrqk"[t];
                    if (uColor == WHITE) ch = static_cast<char>(toupper(ch));
                    // A piece that already stands beside z counts whatever its type, even where it
                    // could not move along the row. A knight on d6 qualifies for the row around f8
                    // because it reaches e8.
                    const bool fExpected = a == z - 1 || a == z + 1 || OracleReachesOnEmptyBoard(ch, a, z - 1) ||
                                           OracleReachesOnEmptyBoard(ch, a, z) || OracleReachesOnEmptyBoard(ch, a, z + 1);
                    EXPECT_EQ((pReach[uColor] >> t) & 1, fExpected ? 1 : 0) << "type " << t << " colour " << uColor;
                }
            }
        }
    }
}

TEST_F(BoardTables, TellingSquareRelationRows) {
    struct Row {
        int d;
        int iBlack, iWhite, iStep, iBack;
    };
    // In the attack masks pawn is 2, knight 4, bishop 8, rook 16, queen 32 and king 64. At
    // difference -17 black has 106 = 64 + 32 + 8 + 2, while white has 104, since a white pawn does
    // not attack down the board; at 33, two rows and one file, a knight's 4 is left.
    const Row rows[] = {
        {-17, 106, 104, 17, -17}, {-16, 112, 112, 16, -16}, {-1, 112, 112, 1, -1},  {2, 48, 48, -1, 1},
        {15, 104, 106, -15, 15},  {33, 4, 4, 0, 0},         {119, 40, 40, -17, 17}, {19, 0, 0, 0, 0},
    };
    for (const Row &r : rows) {
        const VECTOR_DELTA &e = g_pVectorDelta[r.d];
        EXPECT_EQ(e.bvAttack[BLACK], r.iBlack) << r.d;
        EXPECT_EQ(e.bvAttack[WHITE], r.iWhite) << r.d;
        EXPECT_EQ(e.iStep, r.iStep) << r.d;
        EXPECT_EQ(e.iBackStep, r.iBack) << r.d;
    }
    const VECTOR_DELTA &a8h1 = g_pVectorDelta[Diff(A8, H1)];
    EXPECT_EQ(a8h1.bvAttack[BLACK], (1 << BISHOP) | (1 << QUEEN));
    EXPECT_EQ(a8h1.bvAttack[WHITE], (1 << BISHOP) | (1 << QUEEN));
    EXPECT_EQ(a8h1.iStep, 17);
    const VECTOR_DELTA &c2e4 = g_pVectorDelta[Diff(C2, E4)];
    EXPECT_EQ(c2e4.bvAttack[WHITE], (1 << BISHOP) | (1 << QUEEN));
    EXPECT_EQ(c2e4.iStep, -15);
    EXPECT_EQ(c2e4.iBackStep, 15);
    // The first square minus the second is 17 here: the piece on e4 attacks d5, one row up, which
    // is a white pawn's direction and not a black one's.
    const VECTOR_DELTA &e4d5 = g_pVectorDelta[Diff(E4, D5)];
    EXPECT_TRUE(e4d5.bvAttack[WHITE] & (1 << PAWN));
    EXPECT_FALSE(e4d5.bvAttack[BLACK] & (1 << PAWN));
}

TEST_F(BoardTables, SquareRelationChecksum) {
    EXPECT_EQ(VerifyVectorDelta(), 727896u);
    EXPECT_EQ(CheckVectorDeltaTable(VECTOR_DELTA_CHECKSUM), 727896u);
    // Rebuilding gives the same table.
    VECTOR_DELTA saved[256];
    std::copy(std::begin(g_VectorDelta), std::end(g_VectorDelta), saved);
    InitializeVectorDeltaTable();
    EXPECT_EQ(memcmp(saved, g_VectorDelta, sizeof(saved)), 0);
}

using BoardTablesDeathTest = BoardTables;

// GoogleTest starts suites whose names end in DeathTest ahead of the others. The expected text is
// a regular expression, hence the escaped parentheses around the panic's arguments.
TEST_F(BoardTablesDeathTest, WrongSquareRelationSumPanics) {
    // 727896 is 0xb1b58: the report shows the sum found and the sum expected.
    EXPECT_EXIT(CheckVectorDeltaTable(727897), testing::ExitedWithCode(255),
                "Quorvel PANIC 0x7 \\(.*, 0xb1b58, 0xb1b59\\)\nLocation: data at line");
}

TEST_F(BoardTablesDeathTest, DamagedSquareRelationTablePanics) {
    // The block runs in a child process, so the changed entry is not seen by later tests.
    // Difference 33 holds a knight's relation, and switching on the rook bit is enough to upset
    // the sum.
    EXPECT_EXIT(
        {
            g_pVectorDelta[33].bvAttack[WHITE] ^= 1 << ROOK;
            VerifyVectorDelta();
        },
        testing::ExitedWithCode(255), "Quorvel PANIC 0x7 ");
}

TEST_F(BoardTables, DistanceTable) {
    for (COOR a : OnBoardSquares()) {
        for (COOR b : OnBoardSquares()) {
            int dx = std::abs(OracleFile(a) - OracleFile(b)), dy = std::abs(OracleRank(a) - OracleRank(b));
            EXPECT_EQ(g_pDistance[static_cast<int>(a) - static_cast<int>(b)], static_cast<uint32_t>(std::max(dx, dy)));
        }
    }
    EXPECT_EQ(g_pDistance[Diff(A1, H8)], 7u);
    EXPECT_EQ(g_pDistance[Diff(E4, F3)], 1u);
    EXPECT_EQ(g_pDistance[0], 0u);
    EXPECT_EQ(g_uDistance[128 + 8], 0u);
}

TEST_F(BoardTables, LightSquares) {
    for (COOR c = 0; c < 128; c++) {
        // Light squares have an odd file plus rank, counted from 0: h1 is 7 + 0, a1 is 0 + 0.
        // Codes off the board have to read FALSE.
        FLAG fExpected = IS_ON_BOARD(c) && ((OracleFile(c) + OracleRank(c)) % 2 == 1);
        EXPECT_EQ(g_fIsWhiteSquare[c], fExpected) << c;
    }
    for (COOR c : {A8, H1, E4, D5}) EXPECT_TRUE(g_fIsWhiteSquare[c]);
    for (COOR c : {A1, H8, D4}) EXPECT_FALSE(g_fIsWhiteSquare[c]);
}

TEST(BoardText, PieceAbbrev) {
    const char *expected[16] = {"??", "??", "*p", ".P", "*n", ".N", "*b", ".B",
                                "*r", ".R", "*q", ".Q", "*k", ".K", "??", "??"};
    for (PIECE p = 0; p < 16; p++) EXPECT_STREQ(PieceAbbrev(p), expected[p]) << p;
    for (PIECE p : {16u, 255u, 0xFFFFFFFFu}) EXPECT_STREQ(PieceAbbrev(p), "??");
}

TEST(BoardText, CoorToString) {
    for (uint32_t c = 0; c < 0x200; c++) {
        std::string s = CoorToString(c);
        if (c < 128 && IS_ON_BOARD(c)) {
            EXPECT_EQ(s, std::string(1, static_cast<char>('a' + (c & 7))) + static_cast<char>('8' - (c >> 4)));
        } else {
            EXPECT_EQ(s, "-") << c;
        }
    }
    EXPECT_STREQ(CoorToString(E1), "e1");
    EXPECT_STREQ(CoorToString(ILLEGAL_SQUARE), "-");
    EXPECT_STREQ(CoorToString(0x7F), "-");
}

TEST(BoardText, CastleInfoAndColor) {
    for (uint32_t bv = 0; bv < 16; bv++) {
        std::string s;
        if (bv & 1) s += 'K';
        if (bv & 2) s += 'Q';
        if (bv & 4) s += 'k';
        if (bv & 8) s += 'q';
        EXPECT_EQ(CastleInfoString(bv), s.empty() ? "-" : s);
    }
    EXPECT_STREQ(CastleInfoString(10), "Qq");
    EXPECT_STREQ(ColorToString(BLACK), "BLACK");
    EXPECT_STREQ(ColorToString(WHITE), "WHITE");
}

TEST(BoardLayout, MoveWord) {
    MOVE mv = {};
    mv.cFrom = E1;
    mv.cTo = G1;
    mv.pMoved = WHITE_KING;
    mv.bvFlags = MOVE_FLAG_SPECIAL;
    // Read from the low end: from 0x74, to 0x76, moved piece 0xD, captured and promoted 0, flags 1
    // in the top four bits.
    EXPECT_EQ(mv.uMove, 0x100D7674u);
    mv = MakeMoveWord(0xF1234567u);
    EXPECT_EQ(mv.cFrom, 0x67u);
    EXPECT_EQ(mv.cTo, 0x45u);
    EXPECT_EQ(mv.pMoved, 0x3u);
    EXPECT_EQ(mv.pCaptured, 0x2u);
    EXPECT_EQ(mv.pPromoted, 0x1u);
    EXPECT_EQ(mv.bvFlags, 0xFu);
    // The comparison leaves out the flag bits: F and 0 in the top digit are the same move, while a
    // different promotion digit, 2 against 1, is another one.
    EXPECT_TRUE(IS_SAME_MOVE(mv, MakeMoveWord(0x01234567u)));
    EXPECT_FALSE(IS_SAME_MOVE(mv, MakeMoveWord(0xF2234567u)));
    EXPECT_EQ(NULLMOVE.uMove, 0u);
    for (MOVE m : {HASHMOVE, RECOGNMOVE, DRAWMOVE}) {
        EXPECT_EQ(m.cFrom, ILLEGAL_SQUARE);
        EXPECT_EQ(m.cTo, ILLEGAL_SQUARE);
    }
    EXPECT_EQ(HASHMOVE.uMove, 0x11118888u);
    EXPECT_EQ(RECOGNMOVE.uMove, 0x22228888u);
    EXPECT_EQ(DRAWMOVE.uMove, 0x33338888u);
    EXPECT_EQ(MOVE_FLAG_SPECIAL << 28, 0x10000000u);
    EXPECT_EQ(MOVE_FLAG_CHECKING << 28, 0x80000000u);
}

TEST(BoardLayout, SquareIsTwoWordsSharedWithAttackWords) {
    static_assert(sizeof(SQUARE) == 2 * sizeof(uint32_t));
    SQUARE sq;
    sq.bvAttacks[BLACK] = 0x11;
    sq.bvAttacks[WHITE] = 0x22;
    // The piece code and list index share storage with the two attack words, so writing an attack
    // word to a square destroys its piece or index.
    EXPECT_EQ(static_cast<const void *>(&sq.pPiece), static_cast<const void *>(&sq.bvAttacks[0]));
    EXPECT_EQ(static_cast<const void *>(&sq.uListIndex), static_cast<const void *>(&sq.bvAttacks[1]));
    static_assert(sizeof(POSITION::rgSquare) == 128 * sizeof(SQUARE));
}

TEST(BoardLayout, PositionFieldOrder) {
    const size_t offsets[] = {
        offsetof(POSITION, rgSquare),          offsetof(POSITION, u64NonPawnSig),
        offsetof(POSITION, u64PawnSig),        offsetof(POSITION, uToMove),
        offsetof(POSITION, uFiftyMoveCount),   offsetof(POSITION, fCastled),
        offsetof(POSITION, bvCastleRights),    offsetof(POSITION, cEpSquare),
        offsetof(POSITION, cPawnList),         offsetof(POSITION, uPawnMaterial),
        offsetof(POSITION, uPawnCount),        offsetof(POSITION, cPieceList),
        offsetof(POSITION, uPieceMaterial),    offsetof(POSITION, uPieceCount),
        offsetof(POSITION, uLightSqBishopCount), offsetof(POSITION, iMaterialBalance),
        offsetof(POSITION, cTrapped),          offsetof(POSITION, uArmyScaler),
        offsetof(POSITION, uClosedScaler),     offsetof(POSITION, iScore),
        offsetof(POSITION, iTropism),          offsetof(POSITION, iLastKingScore),
        offsetof(POSITION, cPiece),            offsetof(POSITION, uMinorsAtHome),
        offsetof(POSITION, bbBishopColorNonStationary), offsetof(POSITION, uKingDefects),
    };
    EXPECT_EQ(offsets[0], 0u);
    for (size_t i = 1; i < std::size(offsets); i++) EXPECT_LT(offsets[i - 1], offsets[i]) << i;
    static_assert(sizeof(POSITION::cPawnList) == 2 * 8 * sizeof(COOR));
    static_assert(sizeof(POSITION::cPieceList) == 2 * 16 * sizeof(COOR));
    static_assert(sizeof(POSITION::uPieceCount) == 2 * 8 * sizeof(uint32_t));
}

TEST(BoardLayout, PieceCodesAndData) {
    EXPECT_EQ(RELATIVE_PIECE(PAWN, BLACK), 2u);
    EXPECT_EQ(RELATIVE_PIECE(KING, WHITE), 13u);
    for (PIECE t = PAWN; t <= KING; t++) {
        for (uint32_t c = BLACK; c <= WHITE; c++) {
            PIECE p = RELATIVE_PIECE(t, c);
            EXPECT_EQ(p & 0xE, 2 * t);
            EXPECT_EQ(PIECE_COLOR(p), c);
        }
    }
    // Types 0 and 7 name no piece, yet have entries with value 0, so a three-bit type index stays
    // inside the table.
    const uint32_t values[8] = {0, 100, 300, 300, 500, 975, 32767, 0};
    const uint32_t pawns[8] = {0, 1, 3, 3, 5, 9, 100, 0};
    const uint32_t spare[8] = {0, 900, 300, 300, 180, 100, 1, 0};
    const char *names[8] = {"NONE", "PAWN", "KNIGHT", "BISHOP", "ROOK", "QUEEN", "KING", "NONE"};
    for (uint32_t t = 0; t < 8; t++) {
        EXPECT_EQ(g_PieceData[t].uValue, values[t]);
        EXPECT_EQ(g_PieceData[t].uValueInPawns, pawns[t]);
        EXPECT_EQ(g_PieceData[t].uSpareValue, spare[t]);
        EXPECT_STREQ(g_PieceData[t].szName, names[t]);
    }
    EXPECT_STREQ(g_szPieceAbbrevs, "pPnNbBrRqQkK");
    EXPECT_STREQ(g_chPieceTypeToAbbrev, "_pnbrqk");
    EXPECT_STREQ(g_cPieces, "PNBRQK");
    // Eight dashes stand for eight empty squares, which the FEN reader accepts like an 8.
    EXPECT_STREQ(STARTING_POSITION_IN_FEN, "rnbqkbnr/pppppppp/--------/8/8/--------/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}

}  // namespace
