// Making and unmaking moves: special moves, rights, the en-passant square,
// the fifty-move count, legality, the null move, user moves and the move dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "moves_support.h"
#include "position/dump.h"
#include "position/fen.h"
#include "position/generate.h"
#include "position/move.h"
#include "position/piece.h"
#include "position/sig.h"
#include "position_support.h"
#include "system/unix.h"

namespace {

// Drives the move maker on small hand-built boards and compares the position it leaves with
// expected values. The usual path is a light context built from a FEN, a move looked up by its
// text, MakeMove, checks on the position and the ply record, then UnmakeMove and a field-by-field
// comparison with a copy taken beforehand. MakeMove returns FALSE for an illegal move and leaves
// position and ply as they were, so the tests unmake only what was made. The position tables are
// set up once, before the first test of the suite, because the tests depend on them.
class Make : public testing::Test {
  protected:
    static void SetUpTestSuite() { InitializePositionTables(); }
};

// The text from PositionToFen is allocated, so it is copied into the string before being released;
// callers own nothing.
std::string Fen(const POSITION &pos) {
    char *sz = PositionToFen(&pos);
    std::string s = sz;
    SystemFreeMemory(sz);
    return s;
}

// Makes the move and returns the position's FEN after it, checking the signatures on the way.
std::string After(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, const std::string &sMove) {
    // The move stays made when this returns: the ply is one higher, and a caller that wants the
    // old position back must unmake it. The checks are EXPECTs, so a failure is reported with the
    // move's text and the run goes on.
    const MOVE mv = FindMove(ctx, sMove);
    EXPECT_NE(mv.uMove, NULLMOVE_WORD) << sMove;
    EXPECT_TRUE(MakeMove(ctx, mv)) << sMove;
    // The signatures held in the position are compared with ones computed from scratch, so an
    // update missed for a piece, a right or the en-passant square shows up here, at the move that
    // caused it.
    EXPECT_EQ(ctx->sPosition.u64NonPawnSig, ComputeSig(&ctx->sPosition)) << sMove;
    EXPECT_EQ(ctx->sPosition.u64PawnSig, ComputePawnSig(&ctx->sPosition)) << sMove;
    EXPECT_TRUE(VerifyPositionConsistency(&ctx->sPosition, TRUE)) << sMove;
    return Fen(ctx->sPosition);
}

TEST_F(Make, SpecialMovesAndTheirTakeBack) {
    struct CASE {
        const char *szFen;
        const char *szMove;
        const char *szAfter;
    };
    // Each expected FEN ends in move number 0, whatever the input had. The count before it goes
    // back to 0 on castling as well as on captures and pawn moves: 3 becomes 0 after e1g1, while
    // h1h5 takes 5 to 6. Rights go when a king or rook leaves and also when a rook is taken at
    // home: a1a8 captures the rook, so both queen's-side rights vanish and KQkq becomes Kk.
    const CASE cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 1", "e1g1", "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 0 0"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 1", "e1c1", "r3k2r/8/8/8/8/8/8/2KR3R b kq - 0 0"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 1", "e8g8", "r4rk1/8/8/8/8/8/8/R3K2R w KQ - 0 0"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 1", "e8c8", "2kr3r/8/8/8/8/8/8/R3K2R w KQ - 0 0"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 5 1", "e5d6", "4k3/8/3P4/8/8/8/8/4K3 b - - 0 0"},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 5 1", "e4d3", "4k3/8/8/8/8/3p4/8/4K3 w - - 0 0"},
        {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 5 1", "e2e4", "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 0"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 5 1", "e2e4", "4k3/8/8/8/4P3/8/8/4K3 b - - 0 0"},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - - 5 1", "a7a8q", "Qn2k3/8/8/8/8/8/8/4K3 b - - 0 0"},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - - 5 1", "a7b8n", "1N2k3/8/8/8/8/8/8/4K3 b - - 0 0"},
        {"4k3/8/8/8/8/8/p7/1N2K3 b - - 5 1", "a2b1r", "4k3/8/8/8/8/8/8/1r2K3 w - - 0 0"},
        {"4k2r/6P1/8/8/8/8/8/4K3 w k - 5 1", "g7h8b", "4k2B/8/8/8/8/8/8/4K3 b - - 0 0"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 5 1", "h1h5", "4k3/8/8/7R/8/8/8/R3K3 b Q - 6 0"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 1", "a1a8", "R3k2r/8/8/8/8/8/8/4K2R b Kk - 0 0"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 5 1", "e8d8", "r2k3r/8/8/8/8/8/8/R3K2R w KQ - 6 0"},
        {"4k3/8/8/8/8/8/8/4K1N1 w - - 5 1", "g1f3", "4k3/8/8/8/8/5N2/8/4K3 b - - 6 0"},
    };
    for (const CASE &c : cases) {
        auto ctx = LightContext(c.szFen);
        const POSITION sBefore = ctx->sPosition;
        // Looked up before the move is made, since the same word is needed later to check the ply
        // record and to unmake the move.
        const MOVE mv = FindMove(ctx.get(), c.szMove);
        EXPECT_EQ(After(ctx.get(), c.szMove), c.szAfter) << c.szFen << " " << c.szMove;
        EXPECT_EQ(ctx->uPly, 1u);
        EXPECT_EQ(ctx->rgPlyInfo[0].mv.uMove, mv.uMove);
        // The ply record keeps the state from before the move: the old signature and the old piece
        // total of both sides, not the values that result from it.
        EXPECT_EQ(ctx->rgPlyInfo[0].u64Sig, SIG(&sBefore));
        EXPECT_EQ(ctx->rgPlyInfo[0].uTotalPieceCount, sBefore.uPieceCount[WHITE][0] + sBefore.uPieceCount[BLACK][0]);
        // The flag is indexed by the mover's colour and must stay FALSE for a move that isn't
        // castling, even when a king or rook move gives up the rights.
        EXPECT_EQ(ctx->sPosition.fCastled[PIECE_COLOR(mv.pMoved)], IS_CASTLE(mv) ? TRUE : FALSE);
        UnmakeMove(ctx.get(), mv);
        EXPECT_EQ(ctx->uPly, 0u);
        // An empty string means no field differs. This is stricter than equal FENs, because it
        // also covers state that a FEN doesn't show, such as the signatures.
        EXPECT_EQ(PositionDifference(sBefore, ctx->sPosition), "") << c.szFen << " " << c.szMove;
        EXPECT_TRUE(PositionsAreEquivalent(&sBefore, &ctx->sPosition));
    }
}

// Passing the turn still counts towards the fifty moves, 7 to 8, and gives up the en-passant
// chance on d3.
TEST_F(Make, NullMove) {
    auto ctx = LightContext("4k3/8/8/8/3Pp3/8/8/4K3 b - d3 7 1");
    const POSITION sBefore = ctx->sPosition;
    ASSERT_EQ(sBefore.cEpSquare, D3);
    EXPECT_TRUE(MakeMove(ctx.get(), NULLMOVE));
    const POSITION &pos = ctx->sPosition;
    EXPECT_EQ(pos.uFiftyMoveCount, 8u);
    EXPECT_EQ(pos.cEpSquare, ILLEGAL_SQUARE);
    EXPECT_EQ(pos.uToMove, WHITE);
    EXPECT_EQ(pos.u64NonPawnSig & 1, 1u);
    // XOR undoes itself, so the seed of the d-file is taken out by applying it again, the seed for
    // "no square" goes in, and bit 0 flips with the side to move. Nothing else in the signature
    // may change.
    EXPECT_EQ(pos.u64NonPawnSig,
              sBefore.u64NonPawnSig ^ g_u64EpSigSeeds[FILE_OF(D3)] ^ g_u64EpSigSeeds[NO_EP_SIG_SEED] ^ 1);
    EXPECT_EQ(pos.u64NonPawnSig, ComputeSig(&pos));
    UnmakeMove(ctx.get(), NULLMOVE);
    EXPECT_EQ(PositionDifference(sBefore, ctx->sPosition), "");
}

TEST_F(Make, CastlingThroughOrOntoAttackedSquaresIsRefused) {
    struct CASE {
        const char *szFen;
        const char *szMove;
        bool fMade;
    };
    // Only the squares the king crosses or lands on matter. A rook on f8 hits f1 and one on g8
    // hits g1, so e1g1 is refused. On the other wing, a rook on b8 hits b1, which only White's
    // rook passes, so e1c1 stands, while rooks on c8 and d8 forbid it.
    const CASE cases[] = {
        {"5rk1/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", false},
        {"6r1/8/8/8/8/8/8/k3K2R w K - 0 1", "e1g1", false},
        {"6k1/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true},
        {"1r5k/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", true},
        {"2r4k/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", false},
        {"3r3k/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", false},
        {"r3k3/8/8/8/8/8/8/3RK3 b q - 0 1", "e8c8", false},
        {"r3k3/8/8/8/8/8/8/1R2K3 b q - 0 1", "e8c8", true},
        {"4k2r/8/8/8/8/8/8/5RK1 b k - 0 1", "e8g8", false},
    };
    for (const CASE &c : cases) {
        auto ctx = LightContext(c.szFen);
        const POSITION sBefore = ctx->sPosition;
        const MOVE mv = FindMove(ctx.get(), c.szMove);
        // Castling must be found even where it is not allowed: the generator offers it and
        // MakeMove is what refuses it. A missing move would otherwise look like a correct refusal.
        ASSERT_NE(mv.uMove, NULLMOVE_WORD) << c.szFen;
        EXPECT_EQ(MakeMove(ctx.get(), mv) != FALSE, c.fMade) << c.szFen;
        if (c.fMade) UnmakeMove(ctx.get(), mv);
        // Holds on both paths: a refused move never advances the ply, and a made one has just been
        // taken back.
        EXPECT_EQ(ctx->uPly, 0u);
        EXPECT_EQ(PositionDifference(sBefore, ctx->sPosition), "") << c.szFen;
    }
}

TEST_F(Make, LegalityOfPinsAndEnPassant) {
    struct CASE {
        const char *szFen;
        const char *szMove;
        bool fLegal;
    };
    // The bishop on b2 shows the opposite case to the pins: e5d6 opens its diagonal towards h8,
    // where the enemy king stands, and giving check that way is legal. The knight on c2 is held on
    // the diagonal from a4 to d1, so no jump of it is legal.
    const CASE cases[] = {
        // Both pawns leave the rank between the king and the rook.
        {"8/8/8/KPp4r/8/8/8/7k w - c6 0 1", "b5c6", false},
        {"8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1", "e4d3", false},
        // The taken pawn shielded the king on a diagonal.
        {"8/8/1k6/8/3Pp3/8/8/4K1B1 b - d3 0 1", "e4d3", false},
        // The capturing pawn lands on the same diagonal and still blocks it.
        {"8/8/8/1k6/2pP4/8/8/3K1Q2 b - d3 0 1", "c4d3", true},
        {"7k/8/8/3pP3/8/8/1B6/4K3 w - d6 0 1", "e5d6", true},
        // A pinned piece: off the line refused, along it or taking the pinner accepted.
        {"4r2k/8/8/8/8/8/4R3/4K3 w - - 0 1", "e2d2", false},
        {"4r2k/8/8/8/8/8/4R3/4K3 w - - 0 1", "e2e5", true},
        {"4r2k/8/8/8/8/8/4R3/4K3 w - - 0 1", "e2e8", true},
        {"7k/8/8/8/b7/8/2N5/3K4 w - - 0 1", "c2e3", false},
        // King moves into attack.
        {"4r2k/8/8/8/8/8/8/3K4 w - - 0 1", "d1e1", false},
        {"4r2k/8/8/8/8/8/8/3K4 w - - 0 1", "d1c1", true},
    };
    for (const CASE &c : cases) {
        auto ctx = LightContext(c.szFen);
        const POSITION sBefore = ctx->sPosition;
        const MOVE mv = FindMove(ctx.get(), c.szMove);
        ASSERT_NE(mv.uMove, NULLMOVE_WORD) << c.szFen << " " << c.szMove;
        // The result is kept because it decides two things: whether the verdict matches, and
        // whether there is a move to take back.
        const bool fMade = MakeMove(ctx.get(), mv) != FALSE;
        EXPECT_EQ(fMade, c.fLegal) << c.szFen << " " << c.szMove;
        if (fMade) UnmakeMove(ctx.get(), mv);
        EXPECT_EQ(PositionDifference(sBefore, ctx->sPosition), "") << c.szFen << " " << c.szMove;
    }
}

TEST_F(Make, FiftyMoveCount) {
    struct CASE {
        const char *szFen;
        const char *szMove;
        uint32_t uAfter;
    };
    // Starting from 9, the count can only become 10 or 0, so a reset can't be mistaken for a count
    // that was never touched. With the same king and rook, e1g1 resets it but e1f1, which also
    // loses the right, does not.
    const CASE cases[] = {
        {"4k3/8/8/8/8/8/4P3/4K1N1 w - - 9 1", "g1f3", 10}, {"4k3/8/8/8/8/8/4P3/4K1N1 w - - 9 1", "e2e3", 0},
        {"4k3/8/8/8/8/8/4P3/4K1N1 w - - 9 1", "e2e4", 0},  {"4k3/8/8/8/8/5n2/4P3/4K1N1 w - - 9 1", "g1f3", 0},
        {"4k3/8/8/8/8/8/8/4K2R w K - 9 1", "e1g1", 0},      {"4k3/8/8/8/8/8/8/4K2R w K - 9 1", "e1f1", 10},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 9 1", "e5d6", 0},  {"4k3/P7/8/8/8/8/8/4K3 w - - 9 1", "a7a8q", 0},
    };
    for (const CASE &c : cases) {
        auto ctx = LightContext(c.szFen);
        // The returned FEN is not needed; the call makes the move and runs the signature and
        // consistency checks.
        After(ctx.get(), c.szMove);
        EXPECT_EQ(ctx->sPosition.uFiftyMoveCount, c.uAfter) << c.szFen << " " << c.szMove;
    }
}

TEST_F(Make, DoubleStepSetsTheSquareOnlyWhenItCanBeTaken) {
    // An enemy pawn on d4 or f4 stands beside e4, so e3 is recorded from either side.
    for (const char *sz : {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "4k3/8/8/8/5p2/8/4P3/4K3 w - - 0 1"}) {
        auto ctx = LightContext(sz);
        After(ctx.get(), "e2e4");
        EXPECT_EQ(ctx->sPosition.cEpSquare, E3) << sz;
    }
    // Here no enemy pawn can take: there is none, the neighbour is White's own, it stands two
    // files away on g4, or it is on a4 at the far end of the rank from h4. The last one would fail
    // if the neighbour search wrapped round the board's edge.
    for (const char *sz : {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "4k3/8/8/8/3P4/8/4P3/4K3 w - - 0 1",
                           "4k3/8/8/8/6p1/8/4P3/4K3 w - - 0 1", "4k3/8/8/8/p7/8/7P/4K3 w - - 0 1"}) {
        auto ctx = LightContext(sz);
        // Only the last FEN contains "7P", the pawn on h2, so that text picks the move to play.
        After(ctx.get(), std::string(sz).find("7P") != std::string::npos ? "h2h4" : "e2e4");
        EXPECT_EQ(ctx->sPosition.cEpSquare, ILLEGAL_SQUARE) << sz;
        EXPECT_EQ(ctx->sPosition.u64NonPawnSig, ComputeSig(&ctx->sPosition));
    }
    // Black's double step on the a-file looks only at b4.
    auto ctx = LightContext("4k3/p7/8/1P6/8/8/8/4K3 b - - 0 1");
    After(ctx.get(), "a7a5");
    // The white pawn on b5 stands beside a5, so a6, the square passed over, is recorded.
    EXPECT_EQ(ctx->sPosition.cEpSquare, A6);
}

TEST_F(Make, TheLastPlyTakesNoMove) {
    auto ctx = LightContext("4k3/8/8/8/8/8/8/4K1N1 w - - 0 1");
    const MOVE mv = FindMove(ctx.get(), "g1f3");
    // The ply is set by hand after the move has been found at ply 0. At the limit there is no
    // record left to fill, so both a real move and the null move must be refused.
    ctx->uPly = MAX_PLY_PER_SEARCH;
    const POSITION sBefore = ctx->sPosition;
    EXPECT_FALSE(MakeMove(ctx.get(), mv));
    EXPECT_FALSE(MakeMove(ctx.get(), NULLMOVE));
    EXPECT_EQ(ctx->uPly, MAX_PLY_PER_SEARCH);
    EXPECT_EQ(PositionDifference(sBefore, ctx->sPosition), "");
    // One below the limit is the highest ply from which a move can be made, and it brings the ply
    // exactly to the limit. The earlier copy still serves, as only the ply was changed.
    ctx->uPly = MAX_PLY_PER_SEARCH - 1;
    EXPECT_TRUE(MakeMove(ctx.get(), mv));
    EXPECT_EQ(ctx->uPly, MAX_PLY_PER_SEARCH);
    UnmakeMove(ctx.get(), mv);
    EXPECT_EQ(PositionDifference(sBefore, ctx->sPosition), "");
}

// Sixteen men, all a position may hold: a promotion takes the last slot of the piece list.
TEST_F(Make, APromotionFillsTheLastSlotOfThePieceList) {
    auto ctx = LightContext("1n4nk/P5pp/8/8/8/QQQQQ3/QQQQQ3/QQQQ3K w - - 0 1");
    // Entry 0 counts every man but the pawns, king included: fourteen queens and the king make 15,
    // and the pawn on a7 will be the sixteenth.
    ASSERT_EQ(ctx->sPosition.uPieceCount[WHITE][0], MAX_PIECES - 1);
    const POSITION sBefore = ctx->sPosition;
    // All the moves share one context, so each has to be undone completely before the next. The
    // captures on b8 also remove a black piece while White's list is full.
    for (const char *sz : {"a7a8q", "a7a8n", "a7b8q", "a7b8r"}) {
        const MOVE mv = FindMove(ctx.get(), sz);
        ASSERT_NE(mv.uMove, NULLMOVE_WORD) << sz;
        ASSERT_TRUE(MakeMove(ctx.get(), mv)) << sz;
        EXPECT_EQ(ctx->sPosition.uPieceCount[WHITE][0], MAX_PIECES) << sz;
        EXPECT_EQ(ctx->sPosition.uPawnCount[WHITE], 0u) << sz;
        UnmakeMove(ctx.get(), mv);
        EXPECT_EQ(ctx->uPly, 0u);
        EXPECT_EQ(PositionDifference(sBefore, ctx->sPosition), "") << sz;
    }
    // Repeated through the helper so that the signatures and the consistency check also run on a
    // full list; fourteen queens become fifteen.
    After(ctx.get(), "a7a8q");
    EXPECT_EQ(ctx->sPosition.uPieceCount[WHITE][QUEEN], 15u);
}

TEST_F(Make, UserMovesFindTheGeneratedWord) {
    // In check: the flagless word of Kxg2 finds the escaping reply.
    auto ctx = LightContext("7k/8/8/8/8/8/6q1/7K w - - 0 1");
    MOVE mv;
    mv.uMove = MoveWord(H1, G2, WHITE_KING, BLACK_QUEEN, 0, 0);
    EXPECT_TRUE(MakeUserMove(ctx.get(), mv));
    EXPECT_EQ(ctx->uPly, 1u);
    // The word passed in had no flags, so finding this one in the record shows that the generated
    // move was played and not the caller's word.
    EXPECT_TRUE(IS_ESCAPING_CHECK(ctx->rgPlyInfo[0].mv));
    EXPECT_EQ(Fen(ctx->sPosition), "7k/8/8/8/8/8/6K1/8 b - - 0 0");
    // Words that match no generated move, or only an illegal one, are refused and change nothing.
    auto start = LightContext("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    const POSITION sBefore = start->sPosition;
    // In turn: a pawn step of three ranks, a move of the side not on turn, a jump no knight has, a
    // capture on an empty square, squares off the board, and a word with all bits set.
    const uint32_t words[] = {
        MoveWord(E2, E5, WHITE_PAWN, 0, 0, 0),      MoveWord(E7, E5, BLACK_PAWN, 0, 0, 0),
        MoveWord(G1, G3, WHITE_KNIGHT, 0, 0, 0),    MoveWord(E2, E4, WHITE_PAWN, BLACK_PAWN, 0, 0),
        MoveWord(0x88, 0x88, WHITE_PAWN, 0, 0, 0),  0xFFFFFFFFu,
    };
    for (uint32_t u : words) {
        mv.uMove = u;
        EXPECT_FALSE(MakeUserMove(start.get(), mv)) << std::hex << u;
        EXPECT_EQ(start->uPly, 0u);
        EXPECT_EQ(PositionDifference(sBefore, start->sPosition), "");
    }
    // The double step's word without its special flag still finds it.
    mv.uMove = MoveWord(E2, E4, WHITE_PAWN, 0, 0, 0);
    // The generator marks this move with the flag that the dump shows as S, so the match must not
    // depend on flags.
    mv.bvFlags = 0;
    auto again = LightContext("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_TRUE(MakeUserMove(again.get(), mv));
    auto pinned = LightContext("4r2k/8/8/8/8/8/4R3/4K3 w - - 0 1");
    // This word does match a generated move, but the rook is pinned to e1 by the rook on e8, so
    // the refusal comes from making it.
    mv.uMove = MoveWord(E2, D2, WHITE_ROOK, 0, 0, 0);
    EXPECT_FALSE(MakeUserMove(pinned.get(), mv));
}

// The foreseen signature of every capture and promotion equals the one making
// the move gives, in the fixture's positions and one move into each.
TEST_F(Make, SignatureAfterCaptureIsForeseen) {
    uint32_t uChecked = 0;
    auto check = [&](LIGHTWEIGHT_SEARCHER_CONTEXT *ctx) {
        GenerateMoves(ctx, NULLMOVE, GENERATE_UNSCORED);
        for (const MOVE mv : CurrentMoves(ctx)) {
            if (!IS_CAPTURE_OR_PROMOTION(mv)) continue;
            // Must be computed before the move is made, since it works from the position as it
            // stands now. Illegal moves are then dropped without being counted or unmade.
            const uint64_t u64Foreseen = SigAfterCapture(&ctx->sPosition, mv);
            if (!MakeMove(ctx, mv)) continue;
            EXPECT_EQ(u64Foreseen, SIG(&ctx->sPosition)) << MoveText(mv);
            UnmakeMove(ctx, mv);
            uChecked++;
        }
    };
    ForFixtureAndOneMoveIn(LightContext, check);
    // Guards against a pass in which hardly any capture or promotion was compared.
    EXPECT_GT(uChecked, 1000u);
}

TEST_F(Make, DumpMoveFields) {
    MOVE mv;
    // Read from the low byte up: 0x64 is e2, 0x44 is e4, 0x03 holds the moved piece 3 in its low
    // half and no capture in its high half, and 0x10 holds no promotion and flag 1.
    mv.uMove = 0x10034464;
    const std::string s = CaptureTrace([&] { DumpMove(mv); });
    // The backslash in "?\?" keeps the two question marks and the bracket from being read as a
    // trigraph; the output has plain question marks.
    EXPECT_EQ(s, "--------------------------------------------------------------------------------\n"
                 "MOVE:\n"
                 "  +0x000 uMove                     : 0x10034464\n"
                 "  +0x000 cFrom      <pos 0, 8 bits>: 0x64 (e2)\n"
                 "  +0x001 cTo        <pos 0, 8 bits>: 0x44 (e4)\n"
                 "  +0x002 pMoved     <pos 0, 4 Bits>: 0x3 (.P)\n"
                 "  +0x002 pCaptured  <pos 4, 4 Bits>: 0x0 (?\?)\n"
                 "  +0x003 pPromoted  <pos 0, 4 Bits>: 0x0 (?\?)\n"
                 "  +0x003 bvFlags    <pos 4, 4 Bits>: 0x1 (S)\n");
    // The upper bytes are 0x8D and 0xFB, so the halves give captured 8, promoted 0xb and flags
    // 0xf, which prints all four flag letters at once.
    mv.uMove = 0xFB8D0615u;
    const std::string t = CaptureTrace([&] { DumpMove(mv); });
    EXPECT_NE(t.find("pCaptured  <pos 4, 4 Bits>: 0x8 (*r)\n"), std::string::npos) << t;
    EXPECT_NE(t.find("pPromoted  <pos 0, 4 Bits>: 0xb (.Q)\n"), std::string::npos) << t;
    EXPECT_NE(t.find("bvFlags    <pos 4, 4 Bits>: 0xf (SE+!)\n"), std::string::npos) << t;
    // With no flag set the brackets stay but are empty.
    mv.uMove = 0;
    EXPECT_NE(CaptureTrace([&] { DumpMove(mv); }).find("bvFlags    <pos 4, 4 Bits>: 0x0 ()\n"), std::string::npos);
}

}  // namespace
