// Attack, check and pin tests against brute-force ray scans, and the move plausibility test.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "position/fen.h"
#include "position/piece.h"
#include "position_support.h"

namespace {

// Checks the attack, check, pin and move plausibility routines in two ways: by hand-written
// positions with known answers, and by sweeps that compare the results with a slow oracle walking
// a plain 8x8 board. In a sweep each FEN text is parsed twice, once by FenToPosition and once by
// OracleFromFen, so a mistake in either reading shows up as a disagreement. The fixture fills the
// position tables once, before the first test that needs them. The sweeps also count the
// interesting cases they meet and demand a minimum, so a run that meets hardly any attacks or pins
// cannot pass.
class Attacks : public testing::Test {
  protected:
    static void SetUpTestSuite() { InitializePositionTables(); }
};

// A refused FEN is reported by EXPECT_TRUE, which does not stop the test, so the caller still gets
// whatever pos then holds.
POSITION Read(const std::string &s) {
    POSITION pos = {};
    CaptureTrace([&] { EXPECT_TRUE(FenToPosition(&pos, s.c_str())) << s; });
    return pos;
}

bool IsWhiteLetter(char ch) { return ch >= 'A' && ch <= 'Z'; }

// True for two different squares on one rank, file or diagonal. A1 and C3 differ by (2, 2) and
// qualify; A1 and B3 differ by (1, 2) and do not. Equal squares are refused because they give no
// direction to walk in.
bool SharesLine(COOR a, COOR b) {
    int dx = OracleFile(b) - OracleFile(a), dy = OracleRank(b) - OracleRank(a);
    return (dx != 0 || dy != 0) && (dx == 0 || dy == 0 || std::abs(dx) == std::abs(dy));
}

// Squares strictly between two squares of one line, nearest to the first one first.
std::vector<COOR> Between(COOR a, COOR b) {
    std::vector<COOR> v;
    int dx = OracleFile(b) - OracleFile(a), dy = OracleRank(b) - OracleRank(a);
    int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    // The squares must share a line or be equal. From A1 to D1 the step is (1, 0) and the result
    // is B1, C1; adjacent or equal squares give an empty list. For a pair such as A1 and B3 the
    // walk would step past the second square and never end, so callers check the line first.
    for (int f = OracleFile(a) + sx, r = OracleRank(a) + sy; f != OracleFile(b) || r != OracleRank(b);
         f += sx, r += sy) {
        v.push_back(OracleCoor(f, r));
    }
    return v;
}

std::vector<COOR> AllSquares() {
    std::vector<COOR> v;
    for (int r = 0; r < 8; r++) {
        for (int f = 0; f < 8; f++) v.push_back(OracleCoor(f, r));
    }
    return v;
}

TEST_F(Attacks, EdgeCases) {
    POSITION pos = Read("4k3/8/8/8/4P3/8/8/4K3 w - - 0 1");
    // The pawn on e4 covers d5 and f5, but not e5, the square it can push to.
    EXPECT_TRUE(IsAttacked(D5, &pos, WHITE));
    EXPECT_TRUE(IsAttacked(F5, &pos, WHITE));
    EXPECT_FALSE(IsAttacked(E5, &pos, WHITE));
    // The king's own reach counts.
    EXPECT_TRUE(IsAttacked(E2, &pos, WHITE));

    // A rook along the first rank: blocked by a piece of either colour, not by the target's occupant.
    pos = Read("7k/8/8/8/8/8/4K3/R7 w - - 0 1");
    EXPECT_TRUE(IsAttacked(H1, &pos, WHITE));
    pos = Read("7k/8/8/8/8/8/4K3/R2N4 w - - 0 1");
    EXPECT_FALSE(IsAttacked(H1, &pos, WHITE));
    // White's own knight stands on d1, yet the square counts as attacked by White: the function
    // answers for defended pieces too.
    EXPECT_TRUE(IsAttacked(D1, &pos, WHITE));
    pos = Read("7k/8/8/8/8/8/4K3/R2n4 w - - 0 1");
    EXPECT_FALSE(IsAttacked(H1, &pos, WHITE));
    pos = Read("7k/8/8/8/8/8/4K3/R6r w - - 0 1");
    EXPECT_TRUE(IsAttacked(H1, &pos, WHITE));

    pos = Read("4k3/8/8/8/8/8/8/4QK2 b - - 0 1");
    EXPECT_TRUE(InCheck(&pos, BLACK));
    // The knight on e5 closes the e-file between queen and king, and from there it does not reach
    // f1 either, so neither side is in check.
    pos = Read("4k3/8/8/4n3/8/8/8/4QK2 b - - 0 1");
    EXPECT_FALSE(InCheck(&pos, BLACK));
    EXPECT_FALSE(InCheck(&pos, WHITE));

    pos = Read("4r2k/8/8/8/8/8/4B3/4K3 w - - 0 1");
    // The arguments are the vacated square and the king square, and the result is the square of
    // the slider that would then give check. F3 shares no line with E1, so vacating it can uncover
    // nothing.
    EXPECT_EQ(ExposesCheck(&pos, E2, E1), E8);
    EXPECT_EQ(ExposesCheck(&pos, F3, E1), ILLEGAL_SQUARE);
    // With a second piece on the file, at e5, removing the bishop still leaves the king covered.
    pos = Read("4r2k/8/8/4N3/8/8/4B3/4K3 w - - 0 1");
    EXPECT_EQ(ExposesCheck(&pos, E2, E1), ILLEGAL_SQUARE);
    // The first piece met behind e2 is an enemy, but a knight does not attack along the file, so
    // it pins nothing.
    pos = Read("4n2k/8/8/8/8/8/4B3/4K3 w - - 0 1");
    EXPECT_EQ(ExposesCheck(&pos, E2, E1), ILLEGAL_SQUARE);
}

// The attack and check tests against a brute-force ray scan, over every position and square.
TEST_F(Attacks, AgreeWithBruteForceRayScans) {
    std::vector<std::string> fens = VariedLegalFens();
    ASSERT_GT(fens.size(), 3000u);
    uint64_t uAttacked = 0, uChecks = 0;
    for (const std::string &s : fens) {
        POSITION pos = Read(s);
        ORACLE_BOARD b;
        ASSERT_TRUE(OracleFromFen(s, &b));
        for (COOR c : AllSquares()) {
            for (uint32_t uColor = BLACK; uColor <= WHITE; uColor++) {
                bool fExpected = OracleIsAttacked(b, c, uColor);
                ASSERT_EQ(IsAttacked(c, &pos, uColor), fExpected ? TRUE : FALSE)
                    << s << " square " << CoorToString(c) << " colour " << uColor;
                uAttacked += fExpected;
            }
        }
        for (uint32_t uColor = BLACK; uColor <= WHITE; uColor++) {
            // Slot 0 of a colour's piece list holds its king, and the attackers to look for are of
            // the other colour.
            bool fExpected = OracleIsAttacked(b, pos.cPieceList[uColor][0], FLIP(uColor));
            ASSERT_EQ(InCheck(&pos, uColor), fExpected ? TRUE : FALSE) << s << " colour " << uColor;
            uChecks += fExpected;
        }
    }
    // These minimums keep the comparison from passing on positions where nearly every answer is
    // FALSE.
    EXPECT_GT(uAttacked, 100000u);
    EXPECT_GT(uChecks, 500u);
}

// The discovered-attack tests, for every occupied square as the king square and every vacated square.
TEST_F(Attacks, ExposesCheckAgreesWithBruteForce) {
    std::vector<std::string> fens = VariedLegalFens();
    uint64_t uFound = 0, uFaster = 0;
    for (const std::string &s : fens) {
        POSITION pos = Read(s);
        ORACLE_BOARD b;
        ASSERT_TRUE(OracleFromFen(s, &b));
        for (COOR k : AllSquares()) {
            // Any piece may play the king here, because its colour is what tells friend from enemy
            // along the ray. An empty square has no colour, so it is skipped.
            if (OracleAt(b, k) == '.') continue;
            for (COOR v : AllSquares()) {
                COOR cExpected = OracleExposesCheck(b, v, k);
                ASSERT_EQ(ExposesCheck(&pos, v, k), cExpected)
                    << s << " vacated " << CoorToString(v) << " king " << CoorToString(k);
                uFound += (cExpected != ILLEGAL_SQUARE);
                // FasterExposesCheck is compared only where the vacated square shares a line with
                // the king square and nothing stands between them. Outside those conditions this
                // test expects nothing of it, while ExposesCheck above must hold for every pair.
                if (!SharesLine(k, v)) continue;
                bool fOpen = true;
                // Adjacent squares have nothing between them, so fOpen stays true and they are
                // compared as well.
                for (COOR c : Between(k, v)) fOpen = fOpen && OracleAt(b, c) == '.';
                if (!fOpen) continue;
                uFaster++;
                ASSERT_EQ(FasterExposesCheck(&pos, v, k), cExpected)
                    << s << " vacated " << CoorToString(v) << " king " << CoorToString(k);
            }
        }
    }
    EXPECT_GT(uFound, 10000u);
    EXPECT_GT(uFaster, 100000u);
}

// The en-passant variant: both vacated squares count as empty and the capturing pawn blocks.
COOR OracleExposesCheckEp(const ORACLE_BOARD &b, COOR v1, COOR v2, COOR cNew, COOR k) {
    // Only the first vacated square sets the direction of the ray. The second matters only if it
    // happens to lie on that ray.
    if (!SharesLine(k, v1)) return ILLEGAL_SQUARE;
    int dx = OracleFile(v1) - OracleFile(k), dy = OracleRank(v1) - OracleRank(k);
    int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    for (int f = OracleFile(k) + sx, r = OracleRank(k) + sy; f >= 0 && f < 8 && r >= 0 && r < 8; f += sx, r += sy) {
        COOR c = OracleCoor(f, r);
        // The board still shows the position before the capture, so both pawns are stepped over
        // here and the landing square, still empty on the board, has to be recognised before its
        // content is read. Reading the content first would let the ray run through the pawn that
        // now blocks it.
        if (c == v1 || c == v2) continue;
        if (c == cNew) return ILLEGAL_SQUARE;
        char ch = b.rgcSquare[r][f];
        if (ch == '.') continue;
        bool fEnemy = IsWhiteLetter(ch) != IsWhiteLetter(OracleAt(b, k));
        // The first piece left standing decides the result. It exposes the king square only if it
        // is an enemy that reaches that square along this line; a friend or a knight ends the
        // search just as a blocker does.
        return (fEnemy && OracleReachesOnEmptyBoard(ch, c, k)) ? c : ILLEGAL_SQUARE;
    }
    return ILLEGAL_SQUARE;
}

TEST_F(Attacks, ExposesCheckEpAgreesWithBruteForce) {
    std::vector<std::string> fens = VariedLegalFens();
    // Lines through the captured pawn: the classic rank pin and a diagonal one.
    fens.push_back("8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1");
    fens.push_back("8/8/8/KPp4r/8/8/8/7k w - c6 0 1");
    // Here the landing square d3 lies on the queen's diagonal f1-b5, so the capturing pawn leaves
    // c4 but blocks the line again, and nothing is exposed.
    fens.push_back("8/8/8/1k6/2pP4/8/8/3K1Q2 b - d3 0 1");
    fens.push_back("7k/8/8/3pP3/8/8/1B6/4K3 w - d6 0 1");
    uint32_t uCaptures = 0, uFound = 0;
    for (const std::string &s : fens) {
        POSITION pos = Read(s);
        if (pos.cEpSquare == ILLEGAL_SQUARE) continue;
        ORACLE_BOARD b;
        ASSERT_TRUE(OracleFromFen(s, &b));
        // Square numbers grow by 16 for each rank towards White's side. With White to move the
        // captured pawn stands one rank below the en-passant square, so d6 gives d5; with Black to
        // move d3 gives d4.
        const int iBehind = (pos.uToMove == WHITE) ? 16 : -16;
        const COOR cCaptured = pos.cEpSquare + static_cast<COOR>(iBehind);
        for (int iSide : {-1, 1}) {
            COOR cTaker = static_cast<COOR>(static_cast<int>(cCaptured) + iSide);
            // The board test comes before the array is read, since a captured pawn on the a- or
            // h-file has a neighbour that is off the board.
            if (!IS_ON_BOARD(cTaker) || pos.rgSquare[cTaker].pPiece != RELATIVE_PIECE(PAWN, pos.uToMove)) continue;
            uCaptures++;
            for (COOR k : AllSquares()) {
                if (OracleAt(b, k) == '.') continue;
                COOR cExpected = OracleExposesCheckEp(b, cTaker, cCaptured, pos.cEpSquare, k);
                ASSERT_EQ(ExposesCheckEp(&pos, cTaker, cCaptured, pos.cEpSquare, k), cExpected)
                    << s << " taker " << CoorToString(cTaker) << " king " << CoorToString(k);
                // The same capture with the two vacated squares swapped. The ray now follows the
                // captured pawn's square, which is how a line opened only by removing that pawn is
                // found.
                cExpected = OracleExposesCheckEp(b, cCaptured, cTaker, pos.cEpSquare, k);
                ASSERT_EQ(ExposesCheckEp(&pos, cCaptured, cTaker, pos.cEpSquare, k), cExpected)
                    << s << " captured first, king " << CoorToString(k);
                uFound += (cExpected != ILLEGAL_SQUARE);
            }
        }
    }
    EXPECT_GT(uCaptures, 100u);
    EXPECT_GT(uFound, 10u);
    POSITION pin = Read("8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1");
    // From a4 the ray passes b4 and c4, skips both pawns on d4 and e4, and reaches the queen on
    // h4. Either pawn alone would have kept the rank closed, and either order of the squares gives
    // the same answer.
    EXPECT_EQ(ExposesCheckEp(&pin, E4, D4, D3, A4), H4);
    EXPECT_EQ(ExposesCheckEp(&pin, D4, E4, D3, A4), H4);
    POSITION diagonal = Read("7k/8/8/3pP3/8/8/1B6/4K3 w - d6 0 1");
    // The king square may belong to the side that is not moving: White's pawn leaves e5 and
    // uncovers its own bishop on b2 against the black king. Only one vacated square lies on this
    // diagonal, so the plain ExposesCheck agrees.
    EXPECT_EQ(ExposesCheckEp(&diagonal, E5, D5, D6, H8), B2);
    EXPECT_EQ(ExposesCheck(&diagonal, E5, H8), B2);
}

// A king slot left empty, as a position without that king would have: no check, no pin, no crash.
TEST_F(Attacks, MissingKingIsNeverLookedUp) {
    POSITION pos = Read("4k3/8/8/8/8/8/4B3/r3K3 w - - 0 1");
    // Both the board square and the list slot are cleared, so that no trace of the king is left in
    // either. E1 is then an empty square that the rook on a1 still attacks.
    pos.rgSquare[E1].pPiece = EMPTY;
    pos.cPieceList[WHITE][0] = ILLEGAL_SQUARE;
    EXPECT_FALSE(InCheck(&pos, WHITE));
    EXPECT_TRUE(IsAttacked(E1, &pos, BLACK));
    EXPECT_FALSE(IsAttacked(ILLEGAL_SQUARE, &pos, BLACK));
    EXPECT_FALSE(IsAttacked(0x7F, &pos, BLACK));
    EXPECT_EQ(ExposesCheck(&pos, E2, ILLEGAL_SQUARE), ILLEGAL_SQUARE);
    EXPECT_EQ(FasterExposesCheck(&pos, ILLEGAL_SQUARE, E1), ILLEGAL_SQUARE);
    MOVE mv = {};
    mv.cFrom = E2;
    mv.cTo = D3;
    mv.pMoved = WHITE_BISHOP;
    // With no king to expose, the pin test must not refuse the bishop's move.
    EXPECT_TRUE(SanityCheckMove(&pos, mv));
}

MOVE Move(COOR cFrom, COOR cTo, PIECE pMoved, PIECE pCaptured = EMPTY, PIECE pPromoted = EMPTY,
          uint32_t bvFlags = 0) {
    // Fields are set one by one on a zeroed word, so a quiet move needs only its squares and the
    // moving piece.
    MOVE mv = {};
    mv.cFrom = cFrom;
    mv.cTo = cTo;
    mv.pMoved = pMoved;
    mv.pCaptured = pCaptured;
    mv.pPromoted = pPromoted;
    mv.bvFlags = bvFlags;
    return mv;
}

TEST_F(Attacks, SanityCheckMoveCases) {
    const uint32_t S = MOVE_FLAG_SPECIAL;
    // One move word tried on one position. The position is read afresh for each row, and szWhat
    // names the row when it fails.
    struct Row {
        const char *szFen;
        MOVE mv;
        FLAG fExpected;
        const char *szWhat;
    };
    const Row rows[] = {
        {"4k3/8/8/8/8/8/8/R2N1K2 w - - 0 1", Move(A1, E1, WHITE_ROOK), FALSE, "rook through a piece"},
        {"4k3/8/8/8/8/8/8/R4K2 w - - 0 1", Move(A1, E1, WHITE_ROOK), TRUE, "rook along an open rank"},
        {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", Move(E2, E4, WHITE_PAWN, EMPTY, EMPTY, S), FALSE, "double push blocked"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", Move(E2, E4, WHITE_PAWN, EMPTY, EMPTY, S), TRUE, "double push"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", Move(E2, E4, WHITE_PAWN), TRUE, "double push without the flag"},
        {"4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", Move(E3, E5, WHITE_PAWN, EMPTY, EMPTY, S), FALSE, "double push from e3"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", Move(E2, D3, WHITE_PAWN, BLACK_PAWN), FALSE, "capture onto nothing"},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", Move(D4, E3, BLACK_PAWN, WHITE_PAWN, EMPTY, S), TRUE, "en passant"},
        {"4k3/8/8/8/2PpP3/8/8/4K3 b - e3 0 1", Move(D4, C3, BLACK_PAWN, WHITE_PAWN, EMPTY, S), FALSE,
         "en passant off the square"},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", Move(A7, A8, WHITE_PAWN, EMPTY, WHITE_QUEEN, S), TRUE, "promotion"},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", Move(A7, B8, WHITE_PAWN, BLACK_KNIGHT, WHITE_ROOK, S), TRUE,
         "capturing promotion"},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", Move(A7, A8, WHITE_PAWN, EMPTY, WHITE_KING, S), FALSE,
         "promotion to a king"},
        {"4k3/8/8/8/8/P7/8/4K3 w - - 0 1", Move(A3, A4, WHITE_PAWN, EMPTY, WHITE_QUEEN, S), FALSE,
         "promotion in mid-board"},
        {"4k3/8/8/8/8/8/8/4KB2 w - - 0 1", Move(F1, E1, WHITE_BISHOP, WHITE_KING), FALSE, "capture of an own piece"},
        {"4k3/8/8/8/8/8/8/4KB2 w - - 0 1", Move(E8, E7, BLACK_KING), FALSE, "black moves with white to move"},
        {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", Move(F1, H3, WHITE_KNIGHT), FALSE, "knight moving like a bishop"},
        {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", Move(F1, G3, WHITE_KNIGHT), TRUE, "knight jump"},
        {"4r2k/8/8/8/8/8/4B3/4K3 w - - 0 1", Move(E2, D3, WHITE_BISHOP), FALSE, "pinned bishop"},
        {"4r2k/8/8/8/8/8/4R3/4K3 w - - 0 1", Move(E2, E5, WHITE_ROOK), TRUE, "pinned rook along the pin"},
        {"4r2k/8/8/8/8/8/4R3/4K3 w - - 0 1", Move(E2, E8, WHITE_ROOK, BLACK_ROOK), TRUE, "pinned rook takes the pinner"},
        {"4r2k/8/8/8/8/8/4R3/4K3 w - - 0 1", Move(E2, D2, WHITE_ROOK), FALSE, "pinned rook off the pin"},
        {"k7/8/8/8/8/8/8/4K2R w K - 0 1", Move(E1, G1, WHITE_KING, EMPTY, EMPTY, S), TRUE, "castling word"},
        {"k7/8/8/8/8/8/8/4K2R w K - 0 1", Move(E1, G1, WHITE_KING), FALSE, "king two squares, no flag"},
        {"k7/8/8/8/8/8/8/4KN1R w K - 0 1", Move(F1, G3, WHITE_KNIGHT, EMPTY, EMPTY, S), FALSE, "special knight"},
        {"k7/8/8/8/8/8/8/4K2R w K - 0 1", Move(H1, H8, WHITE_ROOK, BLACK_KING), FALSE, "capture of a missing piece"},
        {"k7/8/8/8/8/8/8/4K2R w K - 0 1", Move(H1, H5, WHITE_ROOK, BLACK_ROOK), FALSE, "captured piece not there"},
        {"k7/8/8/8/8/8/8/4K2R w K - 0 1", Move(D1, D2, WHITE_ROOK), FALSE, "nothing on the origin"},
        {"k7/8/8/8/8/8/8/4K2R w K - 0 1", Move(H1, H1, WHITE_ROOK), FALSE, "no move at all"},
        {"k7/8/8/8/8/8/8/4K2R w K - 0 1", NULLMOVE, FALSE, "null move"},
        {"k7/8/8/8/8/8/8/4K2R w K - 0 1", Move(H1, 0x78, WHITE_ROOK), FALSE, "destination off the board"},
        {"k7/8/8/8/8/8/8/4K2R w K - 0 1", Move(0xF7, H2, WHITE_ROOK), FALSE, "origin far off the board"},
        {"k7/8/8/8/8/8/8/4K2R w K - 0 1", Move(H1, 0xFF, WHITE_ROOK), FALSE, "destination far off the board"},
        {"k7/8/8/8/8/8/8/4K2R w K - 0 1", HASHMOVE, FALSE, "marker word"},
    };
    for (const Row &row : rows) {
        POSITION pos = Read(row.szFen);
        EXPECT_EQ(SanityCheckMove(&pos, row.mv), row.fExpected) << row.szWhat;
    }
}

// What a move generator would produce, as a move word, from the board alone.
MOVE NaturalMove(const POSITION &pos, COOR cFrom, COOR cTo) {
    PIECE p = pos.rgSquare[cFrom].pPiece;
    MOVE mv = Move(cFrom, cTo, p, pos.rgSquare[cTo].pPiece);
    if (IS_PAWN(p)) {
        const int iRank = static_cast<int>(RANK_OF(cTo));
        // Double pushes are recognised by distance alone, whatever rank the pawn starts from. A
        // word such as e3-e5 is therefore flagged too, and SanityCheckMove has to refuse it.
        const int iDiff = static_cast<int>(cTo) - static_cast<int>(cFrom);
        // RANK_OF counts from 1 to 8, unlike OracleRank, which counts from 0 to 7. The last ranks
        // come first in the chain, so a word ending there is always packed as a promotion to a
        // queen.
        if (iRank == 1 || iRank == 8) {
            mv.pPromoted = RELATIVE_PIECE(QUEEN, PIECE_COLOR(p));
            mv.bvFlags = MOVE_FLAG_SPECIAL;
        } else if (iDiff == 32 || iDiff == -32) {
            mv.bvFlags = MOVE_FLAG_SPECIAL;
        } else if (cTo == pos.cEpSquare && (iDiff % 16) != 0) {
            // The target square of an en-passant capture is empty, so the captured pawn is filled
            // in from the mover's colour. The remainder test keeps straight moves out: d5-e6 has a
            // difference of -15 and qualifies, while e2-e6 has -64, a multiple of 16, and stays a
            // plain move.
            mv.pCaptured = RELATIVE_PIECE(PAWN, FLIP(PIECE_COLOR(p)));
            mv.bvFlags = MOVE_FLAG_SPECIAL;
        }
    }
    return mv;
}

// Pseudo-legality by plain geometry, with pinned pieces other than pawns kept on their line.
bool OracleSane(const ORACLE_BOARD &b, const POSITION &pos, COOR cFrom, COOR cTo) {
    const char ch = OracleAt(b, cFrom), chTo = OracleAt(b, cTo);
    const bool fWhite = IsWhiteLetter(ch);
    if (chTo != '.' && IsWhiteLetter(chTo) == fWhite) return false;
    const int dx = OracleFile(cTo) - OracleFile(cFrom), dy = OracleRank(cTo) - OracleRank(cFrom);
    const int iAhead = fWhite ? 1 : -1;
    switch (tolower(ch)) {
    case 'p':
        if (dx == 0 && dy == iAhead) return chTo == '.';
        if (dx == 0 && dy == 2 * iAhead) {
            // Ranks count from 0 here, so 1 is the second rank and 6 the seventh. The start rank
            // is tested before the square ahead is read, which keeps that index on the board.
            const int iStartRank = fWhite ? 1 : 6;
            return OracleRank(cFrom) == iStartRank && chTo == '.' &&
                   b.rgcSquare[OracleRank(cFrom) + iAhead][OracleFile(cFrom)] == '.';
        }
        // Pawn cases return at once and never reach the pin test below, so a pinned pawn's move
        // still counts as plausible.
        if (std::abs(dx) == 1 && dy == iAhead) return chTo != '.' || cTo == pos.cEpSquare;
        return false;
    case 'n':
    case 'k':
        if (!OracleReachesOnEmptyBoard(ch, cFrom, cTo)) return false;
        break;
    default:
        if (!OracleReachesOnEmptyBoard(ch, cFrom, cTo)) return false;
        for (COOR c : Between(cFrom, cTo)) {
            if (OracleAt(b, c) != '.') return false;
        }
        break;
    }
    // A king's move is accepted on geometry alone, even onto an attacked square. The test for an
    // exposed king below would look from the square the king has just left.
    if (tolower(ch) == 'k') return true;
    // The piece is placed on its destination before the line is examined, so it can serve as the
    // blocker. A rook pinned on e2 by a rook on e8 may go to e5, where it still shields e1, or
    // take on e8; from d2 it leaves the file open and is refused.
    ORACLE_BOARD after = b;
    after.rgcSquare[OracleRank(cTo)][OracleFile(cTo)] = ch;
    after.rgcSquare[OracleRank(cFrom)][OracleFile(cFrom)] = '.';
    return OracleExposesCheck(after, cFrom, pos.cPieceList[pos.uToMove][0]) == ILLEGAL_SQUARE;
}

// Every from-to pair of every position, as a generator would pack it, against the geometric oracle.
TEST_F(Attacks, SanityCheckMoveAgreesWithGeometry) {
    std::vector<std::string> fens = VariedLegalFens();
    uint64_t uAccepted = 0, uRefused = 0;
    for (const std::string &s : fens) {
        POSITION pos = Read(s);
        ORACLE_BOARD b;
        ASSERT_TRUE(OracleFromFen(s, &b));
        for (COOR cFrom : AllSquares()) {
            PIECE p = pos.rgSquare[cFrom].pPiece;
            // Only pieces of the side to move are tried; a move by the wrong colour has its own
            // row in the table above.
            if (IS_EMPTY(p) || PIECE_COLOR(p) != pos.uToMove) continue;
            for (COOR cTo : AllSquares()) {
                if (cTo == cFrom) continue;
                // NaturalMove never packs castling, so a king going two squares comes without the
                // special flag and is expected to be refused. The castling word is covered by the
                // table.
                MOVE mv = NaturalMove(pos, cFrom, cTo);
                bool fExpected = OracleSane(b, pos, cFrom, cTo);
                ASSERT_EQ(SanityCheckMove(&pos, mv), fExpected ? TRUE : FALSE)
                    << s << " " << CoorToString(cFrom) << "-" << CoorToString(cTo);
                (fExpected ? uAccepted : uRefused)++;
            }
        }
    }
    EXPECT_GT(uAccepted, 50000u);
    EXPECT_GT(uRefused, 500000u);
}

// Arbitrary words, off-board squares and codes included, never read outside the board.
TEST_F(Attacks, SanityCheckMoveTakesAnyWord) {
    std::vector<POSITION> positions;
    for (const std::string &s : PerftFens()) positions.push_back(Read(s));
    ASSERT_FALSE(positions.empty());
    // The fixed seed gives the same sequence of words on each run, so a failure can be repeated.
    std::mt19937 rng(99);
    uint32_t uAccepted = 0;
    for (int i = 0; i < 200000; i++) {
        const POSITION &pos = positions[static_cast<size_t>(i) % positions.size()];
        MOVE mv = MakeMoveWord(static_cast<uint32_t>(rng()));
        // Purely random words would seldom be plausible, so half of them start from a real piece
        // of the side to move. The count is used as a divisor and must not be zero.
        if (i % 2) mv.cFrom = pos.cPieceList[pos.uToMove][rng() % pos.uPieceCount[pos.uToMove][0]];
        // A quarter of the words also name the piece that really stands on the origin.
        if (i % 4 == 1) mv.pMoved = pos.rgSquare[mv.cFrom].pPiece;
        // The mask clears both off-board bits, so 0xFB becomes 0x73. Words with i % 8 == 1 meet
        // all three conditions, which makes 25000 of the 200000 fairly likely candidates.
        if (i % 8 == 1) mv.cTo &= 0x77;
        uAccepted += SanityCheckMove(&pos, mv);
    }
    // Single answers are not compared with anything here; the sum only shows that some words got
    // through every test to acceptance.
    EXPECT_GT(uAccepted, 0u);
}

}  // namespace
