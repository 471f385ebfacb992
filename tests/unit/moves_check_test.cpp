// Check prediction and the replies to check, case by case.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "moves_support.h"
#include "position/escape.h"
#include "position/generate.h"
#include "position/move.h"
#include "position/piece.h"
#include "position_support.h"

namespace {

class Checks : public testing::Test {
  protected:
    static void SetUpTestSuite() { InitializePositionTables(); }
};

// The prediction for a move, after the marks of this ply are built.
uint32_t Predict(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, const std::string &sMove) {
    GenerateMoves(ctx, NULLMOVE, GENERATE_ALL_MOVES);
    for (MOVE mv : CurrentMoves(ctx)) {
        if (MoveText(mv) == sMove) return WouldGiveCheck(ctx, mv);
    }
    ADD_FAILURE() << "no move " << sMove;
    return 0xFFFF;
}

TEST_F(Checks, PredictionCases) {
    struct CASE {
        const char *szFen;
        const char *szMove;
        uint32_t uExpected;
    };
    const uint32_t CHECK = MOVE_FLAG_CHECKING;
    const CASE cases[] = {
        // A rook along the back rank: h8 is on an open line from the king, h7 is not.
        {"k7/8/8/8/8/8/8/4K2R w - - 0 1", "h1h8", CHECK},
        {"k7/8/8/8/8/8/8/4K2R w - - 0 1", "h1h7", 0},
        // A knight leaving the bishop's diagonal discovers check; with e3 blocked it does not.
        {"8/8/7k/8/8/8/3N4/2B1K3 w - - 0 1", "d2b3", CHECK},
        {"8/8/7k/8/8/8/3N4/2B1K3 w - - 0 1", "d2f3", CHECK},
        {"8/8/7k/8/8/8/3N4/2B1K3 w - - 0 1", "d2e4", CHECK},
        {"8/8/7k/8/8/4P3/3N4/2B1K3 w - - 0 1", "d2b3", 0},
        {"8/8/7k/8/8/4P3/3N4/2B1K3 w - - 0 1", "d2f3", 0},
        {"8/8/7k/8/8/4P3/3N4/2B1K3 w - - 0 1", "d2f1", 0},
        // Through the square the pawn leaves, a new queen or rook sees the king; a bishop or knight does not.
        {"8/4P3/8/8/8/4k3/8/K7 w - - 0 1", "e7e8q", CHECK},
        {"8/4P3/8/8/8/4k3/8/K7 w - - 0 1", "e7e8r", CHECK},
        {"8/4P3/8/8/8/4k3/8/K7 w - - 0 1", "e7e8b", 0},
        {"8/4P3/8/8/8/4k3/8/K7 w - - 0 1", "e7e8n", 0},
        // Capture promotion whose new bishop looks through the pawn's old square.
        {"3r4/4P3/5k2/8/8/8/8/K7 w - - 0 1", "e7d8b", CHECK},
        {"3r4/4P3/5k2/8/8/8/8/K7 w - - 0 1", "e7d8n", 0},
        {"3r4/4P3/8/8/8/8/8/K5k1 w - - 0 1", "e7d8n", 0},
        // Castling: the rook on f1 checks up the f-file; on d1 along the rank through e1.
        {"8/8/8/5k2/8/8/8/4K2R w K - 0 1", "e1g1", CHECK},
        {"8/8/8/8/8/8/8/R3K1k1 w Q - 0 1", "e1c1", CHECK},
        {"8/8/8/8/8/3k4/8/R3K3 w Q - 0 1", "e1c1", CHECK},
        {"8/8/8/8/8/8/8/R3K2k w Q - 0 1", "e1c1", CHECK},
        {"8/8/8/8/8/8/7k/R3K3 w Q - 0 1", "e1c1", 0},
        {"4k2r/8/8/8/8/8/8/3K1R2 b k - 0 1", "e8g8", 0},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8c8", 0},
        {"r3k1K1/8/8/8/8/8/8/8 b q - 0 1", "e8c8", CHECK},
        // En passant taking both pawns off the fifth rank.
        {"8/8/8/R2Pp2k/8/8/8/K7 w - e6 0 1", "d5e6", CHECK},
        {"8/8/8/R2Pp1pk/8/8/8/K7 w - e6 0 1", "d5e6", 0},
        // The capturing pawn nearer the king on the rank.
        {"8/8/8/r3pPK1/8/8/8/k7 w - e6 0 1", "f5e6", 0},
        {"8/8/8/K3pP1r/8/8/8/7k w - e6 0 1", "f5e6", 0},
        {"8/8/8/r2pP2K/8/8/8/k7 b - - 0 1", "a5a4", 0},
        // A pawn's own check, and a king's move that discovers one.
        {"8/8/3k4/8/4P3/8/8/K7 w - - 0 1", "e4e5", CHECK},
        {"8/8/8/8/k7/8/2K5/3R4 w - - 0 1", "c2b3", 0},
        {"7k/8/8/8/3K4/8/1B6/8 w - - 0 1", "d4e3", CHECK},
    };
    for (const CASE &c : cases) {
        auto ctx = LightContext(c.szFen);
        EXPECT_EQ(Predict(ctx.get(), c.szMove), c.uExpected) << c.szFen << " " << c.szMove;
    }
}

std::vector<std::string> EscapeTexts(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, uint32_t *puWord) {
    *puWord = GenerateMoves(ctx, NULLMOVE, GENERATE_ESCAPES);
    std::vector<std::string> v;
    for (MOVE mv : CurrentMoves(ctx)) v.push_back(MoveText(mv));
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(Checks, DoubleCheckAllowsKingMovesOnly) {
    // Rook e1 and bishop b5 both check; the rook on a7 could block either line, but may not.
    auto ctx = LightContext("4k3/r7/8/1B6/8/8/8/4RK2 b - - 0 1");
    uint32_t uWord;
    const std::vector<std::string> v = EscapeTexts(ctx.get(), &uWord);
    EXPECT_EQ(uWord & EVASION_CHECKER_MASK, 2u);
    EXPECT_EQ(uWord >> EVASION_KING_MOVE_SHIFT & EVASION_KING_MOVE_MASK, v.size());
    for (const std::string &s : v) EXPECT_EQ(s.substr(0, 2), "e8") << s;
    EXPECT_EQ(v, (std::vector<std::string>{"e8d8", "e8f7", "e8f8"}));
}

TEST_F(Checks, KnightCheckHasNoInterpositions) {
    auto ctx = LightContext("4k3/8/1r1N4/8/8/8/8/4K1Q1 b - - 0 1");
    uint32_t uWord;
    const std::vector<std::string> v = EscapeTexts(ctx.get(), &uWord);
    EXPECT_EQ(uWord & EVASION_CHECKER_MASK, 1u);
    for (const std::string &s : v) EXPECT_TRUE(s.substr(0, 2) == "e8" || s.substr(2) == "d6") << s;
    EXPECT_NE(std::find(v.begin(), v.end(), "b6d6"), v.end());
}

TEST_F(Checks, KingMayNotStepAlongTheCheckingLine) {
    auto ctx = LightContext("8/8/8/8/R3k3/8/8/4K3 b - - 0 1");
    uint32_t uWord;
    const std::vector<std::string> v = EscapeTexts(ctx.get(), &uWord);
    EXPECT_EQ(std::find(v.begin(), v.end(), "e4f4"), v.end());
    EXPECT_EQ(std::find(v.begin(), v.end(), "e4d4"), v.end());
    EXPECT_EQ(v, (std::vector<std::string>{"e4d3", "e4d5", "e4e3", "e4e5", "e4f3", "e4f5"}));
}

TEST_F(Checks, PinnedPiecesDoNotAnswer) {
    // The bishop on d7 could block on e6 but is pinned by the bishop on b5.
    auto ctx = LightContext("4k3/3b4/8/1B6/8/8/8/4RK2 b - - 0 1");
    uint32_t uWord;
    std::vector<std::string> v = EscapeTexts(ctx.get(), &uWord);
    for (const std::string &s : v) EXPECT_NE(s.substr(0, 2), "d7") << s;
    // A pinned pawn's promoting push is listed without the pin test and refused when made.
    auto promo = LightContext("r1K5/1P6/b7/8/8/8/8/7k w - - 0 1");
    GenerateMoves(promo.get(), NULLMOVE, GENERATE_ESCAPES);
    const std::vector<MOVE> moves = CurrentMoves(promo.get());
    uint32_t uPushes = 0;
    for (MOVE mv : moves) {
        if (MoveText(mv).substr(0, 4) != "b7b8") continue;
        uPushes++;
        EXPECT_FALSE(MakeMove(promo.get(), mv)) << MoveText(mv);
    }
    EXPECT_EQ(uPushes, 4u);
    // Taking the checker with the pinned pawn is not listed.
    for (MOVE mv : moves) EXPECT_NE(MoveText(mv).substr(0, 4), "b7a8");
}

TEST_F(Checks, CheckingDoubleStepIsTakenEnPassantFromEitherSide) {
    auto ctx = LightContext("7k/8/8/2PpP3/4K3/8/8/8 w - d6 0 1");
    uint32_t uWord;
    const std::vector<std::string> v = EscapeTexts(ctx.get(), &uWord);
    EXPECT_NE(std::find(v.begin(), v.end(), "c5d6"), v.end());
    EXPECT_NE(std::find(v.begin(), v.end(), "e5d6"), v.end());
    EXPECT_NE(std::find(v.begin(), v.end(), "e4d5"), v.end());
    for (MOVE mv : LegalAmong(ctx.get(), CurrentMoves(ctx.get()))) {
        if (MoveText(mv) != "c5d6" && MoveText(mv) != "e5d6") continue;
        EXPECT_EQ(mv.pCaptured, BLACK_PAWN);
        EXPECT_TRUE(mv.bvFlags & MOVE_FLAG_SPECIAL);
    }
    auto black = LightContext("8/8/8/5k2/3pPp2/8/8/K7 b - e3 0 1");
    const std::vector<std::string> b = EscapeTexts(black.get(), &uWord);
    EXPECT_NE(std::find(b.begin(), b.end(), "d4e3"), b.end());
    EXPECT_NE(std::find(b.begin(), b.end(), "f4e3"), b.end());
}

TEST_F(Checks, InterpositionsByEveryPieceKind) {
    // Queen h5 checks along the diagonal to e8: f7 and g6 are the squares between.
    auto ctx = LightContext("rn2kb1r/pppp2pp/5n2/7Q/8/8/8/4K3 b kq - 0 1");
    uint32_t uWord;
    const std::vector<std::string> v = EscapeTexts(ctx.get(), &uWord);
    EXPECT_EQ(v, (std::vector<std::string>{"e8d8", "e8e7", "f6h5", "g7g6"}));
    auto pawns = LightContext("4k3/8/8/8/8/8/P7/r3K3 w - - 0 1");
    const std::vector<std::string> w = EscapeTexts(pawns.get(), &uWord);
    EXPECT_EQ(w, (std::vector<std::string>{"e1d2", "e1e2", "e1f2"}));
}

}  // namespace
