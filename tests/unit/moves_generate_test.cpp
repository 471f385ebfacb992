// Move generation: order, special moves, modes, hash-move removal, ordering scores and the guards of the stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "moves_support.h"
#include "position/generate.h"
#include "position/move.h"
#include "position/perft.h"
#include "position/piece.h"
#include "position/see.h"
#include "position_support.h"
#include "search/poshash.h"

namespace {

class Generate : public testing::Test {
  protected:
    static void SetUpTestSuite() { InitializePositionTables(); }
};

std::vector<std::string> Texts(const std::vector<MOVE> &moves) {
    std::vector<std::string> v;
    for (MOVE mv : moves) v.push_back(MoveText(mv));
    return v;
}

const MOVE_STACK_ENTRY *Entry(const std::vector<MOVE_STACK_ENTRY> &list, const std::string &sText) {
    for (const MOVE_STACK_ENTRY &e : list) {
        if (MoveText(e.mvEntry) == sText) return &e;
    }
    ADD_FAILURE() << "no move " << sText;
    return &list.front();
}

const char *START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST_F(Generate, StartPositionInGenerationOrder) {
    const std::vector<std::string> expected = {"g1f3", "g1h3", "b1a3", "b1c3", "a2a3", "a2a4", "b2b3", "b2b4", "c2c3",
                                               "c2c4", "d2d3", "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4",
                                               "h2h3", "h2h4"};
    auto ctx = LightContext(START);
    EXPECT_EQ(GenerateMoves(ctx.get(), NULLMOVE, GENERATE_ALL_MOVES), 20u);
    EXPECT_EQ(Texts(CurrentMoves(ctx.get())), expected);
    EXPECT_EQ(GenerateMoves(ctx.get(), NULLMOVE, GENERATE_UNSCORED), 0u);
    EXPECT_EQ(Texts(CurrentMoves(ctx.get())), expected);
    // Double steps carry the special flag; single steps and knight moves do not.
    for (MOVE mv : CurrentMoves(ctx.get())) {
        const bool fDouble = mv.cFrom - mv.cTo == 32;
        EXPECT_EQ((mv.bvFlags & MOVE_FLAG_SPECIAL) != 0, fDouble) << MoveText(mv);
        EXPECT_EQ(mv.pMoved, ctx->sPosition.rgSquare[mv.cFrom].pPiece);
        EXPECT_EQ(mv.pCaptured, 0u);
    }
    // Black's mirror: g8 knight first, pawns a7 to h7.
    auto black = LightContext("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    GenerateMoves(black.get(), NULLMOVE, GENERATE_ALL_MOVES);
    const std::vector<std::string> v = Texts(CurrentMoves(black.get()));
    ASSERT_EQ(v.size(), 20u);
    EXPECT_EQ(std::vector<std::string>(v.begin(), v.begin() + 6),
              (std::vector<std::string>{"g8f6", "g8h6", "b8a6", "b8c6", "a7a6", "a7a5"}));
}

TEST_F(Generate, PromotionsComeInFours) {
    // Ahead, then f - 15, then f - 17; queen, rook, bishop, knight each time.
    auto ctx = LightContext("3n1r2/4P3/8/8/8/8/8/k3K3 w - - 0 1");
    GenerateMoves(ctx.get(), NULLMOVE, GENERATE_ALL_MOVES);
    std::vector<std::string> v = Texts(CurrentMoves(ctx.get()));
    ASSERT_GE(v.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(v.end() - 12, v.end()),
              (std::vector<std::string>{"e7e8q", "e7e8r", "e7e8b", "e7e8n", "e7f8q", "e7f8r", "e7f8b", "e7f8n",
                                        "e7d8q", "e7d8r", "e7d8b", "e7d8n"}));
    for (MOVE mv : CurrentMoves(ctx.get())) {
        if (!IS_PAWN(mv.pMoved)) continue;
        EXPECT_TRUE(mv.bvFlags & MOVE_FLAG_SPECIAL);
        EXPECT_EQ(PIECE_COLOR(mv.pPromoted), WHITE);
    }
    // Black promotes from its second rank: f + 16, f + 15, f + 17.
    auto black = LightContext("4k3/8/8/8/8/8/4p3/3N1B1K b - - 0 1");
    GenerateMoves(black.get(), NULLMOVE, GENERATE_ALL_MOVES);
    v = Texts(CurrentMoves(black.get()));
    ASSERT_GE(v.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(v.end() - 12, v.end()),
              (std::vector<std::string>{"e2e1q", "e2e1r", "e2e1b", "e2e1n", "e2d1q", "e2d1r", "e2d1b", "e2d1n",
                                        "e2f1q", "e2f1r", "e2f1b", "e2f1n"}));
}

TEST_F(Generate, CastlingIsGeneratedByRightsAndEmptySquaresOnly) {
    // f1 is attacked by the rook on f8: castling is listed, and the move maker refuses it.
    auto ctx = LightContext("2k2r2/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    GenerateMoves(ctx.get(), NULLMOVE, GENERATE_ALL_MOVES);
    std::vector<MOVE> moves = CurrentMoves(ctx.get());
    std::vector<std::string> v = Texts(moves);
    auto itShort = std::find(v.begin(), v.end(), "e1g1");
    auto itLong = std::find(v.begin(), v.end(), "e1c1");
    ASSERT_NE(itShort, v.end());
    ASSERT_NE(itLong, v.end());
    EXPECT_LT(itShort, itLong);
    const MOVE mvShort = moves[itShort - v.begin()];
    EXPECT_EQ(mvShort.uMove, 0x100D7674u);
    EXPECT_EQ(moves[itLong - v.begin()].uMove, 0x100D7274u);
    EXPECT_FALSE(MakeMove(ctx.get(), mvShort));
    // Any piece between king and rook stops it; so does a missing right.
    struct CASE {
        const char *szFen;
        bool fShort, fLong;
    };
    const CASE cases[] = {
        {"2k5/8/8/8/8/8/8/R3KB1R w KQ - 0 1", false, true},
        {"2k5/8/8/8/8/8/8/RN2K2R w KQ - 0 1", true, false},
        {"2k5/8/8/8/8/8/8/R3K2R w - - 0 1", false, false},
        {"2k5/8/8/8/8/8/8/R3K2R w Q - 0 1", false, true},
    };
    for (const CASE &c : cases) {
        auto p = LightContext(c.szFen);
        GenerateMoves(p.get(), NULLMOVE, GENERATE_ALL_MOVES);
        std::vector<std::string> t = Texts(CurrentMoves(p.get()));
        EXPECT_EQ(std::find(t.begin(), t.end(), "e1g1") != t.end(), c.fShort) << c.szFen;
        EXPECT_EQ(std::find(t.begin(), t.end(), "e1c1") != t.end(), c.fLong) << c.szFen;
    }
    auto black = LightContext("r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1");
    GenerateMoves(black.get(), NULLMOVE, GENERATE_ALL_MOVES);
    std::vector<uint32_t> words;
    for (MOVE mv : CurrentMoves(black.get())) words.push_back(mv.uMove);
    EXPECT_NE(std::find(words.begin(), words.end(), 0x100C0604u), words.end());
    EXPECT_NE(std::find(words.begin(), words.end(), 0x100C0204u), words.end());
}

TEST_F(Generate, EnPassantFromBehindTheSquareOnly) {
    auto ctx = LightContext("4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1");
    GenerateMoves(ctx.get(), NULLMOVE, GENERATE_ALL_MOVES);
    uint32_t uEp = 0;
    for (const MOVE_STACK_ENTRY &e : CurrentList(ctx.get())) {
        const MOVE mv = e.mvEntry;
        if (mv.cTo != D6 || !IS_PAWN(mv.pMoved)) continue;
        uEp++;
        EXPECT_EQ(mv.pCaptured, BLACK_PAWN);
        EXPECT_TRUE(mv.bvFlags & MOVE_FLAG_SPECIAL);
        EXPECT_EQ(mv.pPromoted, 0u);
        // Scored as a capture: pawn takes pawn, safe, so a winning capture.
        EXPECT_GE(e.iSortValue, SORT_WINNING_CAPTURE);
    }
    EXPECT_EQ(uEp, 2u);
}

TEST_F(Generate, HashMoveIsTakenOutInModesOneAndTwo) {
    auto ctx = LightContext("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    GenerateMoves(ctx.get(), NULLMOVE, GENERATE_CAPTURES);
    const std::vector<MOVE> all = CurrentMoves(ctx.get());
    ASSERT_EQ(all.size(), 48u);
    const MOVE mvHash = all[10];
    MOVE mvFlagged = mvHash;
    mvFlagged.bvFlags = MOVE_FLAG_CHECKING | MOVE_FLAG_MATE_KILLER;
    for (MOVE mvGiven : {mvHash, mvFlagged}) {
        EXPECT_EQ(GenerateMoves(ctx.get(), mvGiven, GENERATE_ALL_MOVES), 47u);
        const std::vector<MOVE> without = CurrentMoves(ctx.get());
        ASSERT_EQ(without.size(), 47u);
        EXPECT_EQ(without[10].uMove, all.back().uMove);
        EXPECT_EQ(MoveSet(without).count(mvHash.uMove & MOVE_MASK_NO_FLAGS), 0u);
    }
    // Modes 3, 4 and 5 keep it.
    for (uint32_t uMode : {GENERATE_CAPTURES_AND_CHECKS, GENERATE_CAPTURES, GENERATE_UNSCORED}) {
        GenerateMoves(ctx.get(), mvHash, uMode);
        EXPECT_EQ(CurrentMoves(ctx.get()).size(), 48u) << uMode;
    }
    // The null move removes nothing.
    EXPECT_EQ(GenerateMoves(ctx.get(), NULLMOVE, GENERATE_ALL_MOVES), 48u);
}

TEST_F(Generate, SingleEvasionWordEvenWhenItIsTheHashMove) {
    // Only Kxg2 answers the queen: g1 and h2 are attacked, and escape generation does not list them.
    auto ctx = LightContext("7k/8/8/8/8/8/6q1/7K w - - 0 1");
    uint32_t uWord = GenerateMoves(ctx.get(), NULLMOVE, GENERATE_ESCAPES);
    std::vector<MOVE> v = CurrentMoves(ctx.get());
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(MoveText(v[0]), "h1g2");
    EXPECT_TRUE(IS_ESCAPING_CHECK(v[0]));
    EXPECT_EQ(uWord, EVASION_SINGLE_REPLY | EVASION_KING_MOVE | 1u);
    uWord = GenerateMoves(ctx.get(), v[0], GENERATE_ESCAPES);
    EXPECT_EQ(uWord, EVASION_SINGLE_REPLY | EVASION_KING_MOVE | 1u);
    EXPECT_TRUE(CurrentMoves(ctx.get()).empty());
    // Two replies: no single-reply bit.
    auto two = LightContext("7k/8/8/6R1/8/8/6q1/7K w - - 0 1");
    uWord = GenerateMoves(two.get(), NULLMOVE, GENERATE_ESCAPES);
    EXPECT_EQ(uWord & EVASION_SINGLE_REPLY, 0u);
    EXPECT_EQ(uWord & EVASION_CHECKER_MASK, 1u);
}

// Killer marks by ply: the ply's own two, and the two of two plies up from ply 2 on.
TEST_F(Generate, KillersMarkQuietMovesByPly) {
    auto ctx = FullContext(START);
    const MOVE mvA = FindMove(ctx.get(), "g1f3"), mvB = FindMove(ctx.get(), "e2e4");
    const MOVE mvC = FindMove(ctx.get(), "b1c3"), mvD = FindMove(ctx.get(), "d2d4");
    for (uint32_t uPly : {0u, 1u, 2u, 5u}) {
        ctx->uPly = uPly;
        ctx->sMoveStack.uBegin[uPly] = 0;
        memset(ctx->mvKiller, 0, sizeof(ctx->mvKiller));
        ctx->mvKiller[uPly][0] = mvA;
        ctx->mvKiller[uPly][1] = mvB;
        MOVE mvMate = mvD;
        mvMate.bvFlags |= MOVE_FLAG_MATE_KILLER;
        if (uPly >= 2) {
            ctx->mvKiller[uPly - 2][0] = mvC;
            ctx->mvKiller[uPly - 2][1] = mvMate;
        } else {
            // Below ply 2 nothing is read two plies up: these slots must not count.
            ctx->mvKiller[uPly + 1][0] = mvC;
            ctx->mvKiller[uPly + 1][1] = mvMate;
        }
        GenerateMoves(ctx.get(), NULLMOVE, GENERATE_ALL_MOVES);
        const std::vector<MOVE_STACK_ENTRY> list = CurrentList(ctx.get());
        auto score = [&](const char *sz) { return Entry(list, sz)->iSortValue; };
        auto psqt = [&](const char *sz) {
            const MOVE mv = Entry(list, sz)->mvEntry;
            return g_iPSQT[mv.pMoved][mv.cTo];
        };
        EXPECT_EQ(score("g1f3"), psqt("g1f3") | SORT_FIRST_KILLER) << uPly;
        EXPECT_EQ(score("e2e4"), psqt("e2e4") | SORT_SECOND_KILLER) << uPly;
        if (uPly >= 2) {
            EXPECT_EQ(score("b1c3"), psqt("b1c3") | SORT_THIRD_KILLER);
            EXPECT_EQ(score("d2d4"), psqt("d2d4") | SORT_FOURTH_KILLER | SORT_MATE_KILLER);
        } else {
            EXPECT_EQ(score("b1c3"), psqt("b1c3")) << uPly;
            EXPECT_EQ(score("d2d4"), psqt("d2d4")) << uPly;
        }
        EXPECT_EQ(score("h2h3"), psqt("h2h3"));
    }
}

// The piece that the position cache holds en prise moves first among quiet
// moves: its mark is ORed with the square score and any killer mark.
TEST_F(Generate, EnPrisePieceMarks) {
    InitializePositionHashSystem();
    auto ctx = FullContext("4k3/8/8/8/8/5N2/8/4K3 w - - 0 1");
    StoreEnprisePiece(&ctx->sPosition, F3);
    const MOVE mvKiller = FindMove(ctx.get(), "f3g5");
    ctx->mvKiller[0][0] = mvKiller;
    GenerateMoves(ctx.get(), NULLMOVE, GENERATE_ALL_MOVES);
    const std::vector<MOVE_STACK_ENTRY> list = CurrentList(ctx.get());
    const int32_t iMark = 300 / 2 + SORT_ENPRISE_PIECE;
    EXPECT_EQ(Entry(list, "f3g5")->iSortValue, g_iPSQT[WHITE_KNIGHT][G5] | SORT_FIRST_KILLER | iMark);
    EXPECT_EQ(Entry(list, "f3d4")->iSortValue, g_iPSQT[WHITE_KNIGHT][D4] | iMark);
    EXPECT_EQ(Entry(list, "e1d1")->iSortValue, g_iPSQT[WHITE_KING][D1]);
    // The square score and half the knight's value share bits: ORed, not added.
    EXPECT_NE(g_iPSQT[WHITE_KNIGHT][D4] | 150, g_iPSQT[WHITE_KNIGHT][D4] + 150);
    // In the quiescence ordering a quarter of its value goes to each of its moves that scores at all.
    auto take = LightContext("4k3/8/8/8/8/5N2/7p/4K3 w - - 0 1");
    StoreEnprisePiece(&take->sPosition, F3);
    GenerateMoves(take.get(), NULLMOVE, GENERATE_CAPTURES_AND_CHECKS);
    EXPECT_EQ(Entry(CurrentList(take.get()), "f3h2")->iSortValue, SORT_WINNING_CAPTURE + 100 + 1 - 3 + 300 / 4);
    EXPECT_EQ(Entry(CurrentList(take.get()), "f3d4")->iSortValue, 0);
    auto check = LightContext("4k3/8/8/8/4N3/8/8/4K3 w - - 0 1");
    StoreEnprisePiece(&check->sPosition, E4);
    GenerateMoves(check.get(), NULLMOVE, GENERATE_CAPTURES_AND_CHECKS);
    EXPECT_EQ(Entry(CurrentList(check.get()), "e4d6")->iSortValue, 16 + 300 / 4);
    EXPECT_EQ(Entry(CurrentList(check.get()), "e4c5")->iSortValue, 0);
    InitializePositionHashSystem();
}

// The ordering scores of single moves, by mode.
TEST_F(Generate, OrderingScores) {
    struct CASE {
        const char *szFen;
        uint32_t uMode;
        const char *szMove;
        int32_t iScore;
    };
    const int32_t W = SORT_WINNING_CAPTURE;
    const CASE cases[] = {
        // Pawn takes a knight: the plain gain, and pawns(captured) - pawns(moved).
        {"4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", GENERATE_ALL_MOVES, "e4d5", W + 200 + 3 - 1},
        {"4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", GENERATE_CAPTURES, "e4d5", W + 200 + 3 - 1},
        // Queen takes a defended pawn: the exchange's loss.
        {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", GENERATE_ALL_MOVES, "d1d5", -875},
        {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", GENERATE_CAPTURES, "d1d5", -875},
        // Equal trade: gain 0 still counts as not losing.
        {"4k3/8/8/3n4/8/4N3/8/4K3 w - - 0 1", GENERATE_ALL_MOVES, "e3d5", W + 300 + 3 - 3},
        // A quiet rook move to d1 scores the table's 999.
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", GENERATE_ALL_MOVES, "a1d1", 999},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", GENERATE_CAPTURES, "a1d1", 0},
        // Promotions: mode 1 asks the exchange, mode 4 keeps a positive plain gain.
        {"k2r4/4P3/8/8/8/8/8/4K3 w - - 0 1", GENERATE_ALL_MOVES, "e7d8q", W + 500 + 975 + 5 - 1 + 9},
        {"k2r4/4P3/8/8/8/8/8/4K3 w - - 0 1", GENERATE_CAPTURES, "e7d8q", W + 400 + 5 - 1 + 9},
        // A promotion the rook on d8 takes back loses the pawn; an unattacked one wins the new piece.
        {"k2r4/4P3/8/8/8/8/8/4K3 w - - 0 1", GENERATE_CAPTURES, "e7e8r", -100},
        {"k2r4/4P3/8/8/8/8/8/4K3 w - - 0 1", GENERATE_CAPTURES, "e7e8n", -100},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", GENERATE_CAPTURES, "e7e8r", W + 500 + 0 - 1 + 5},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", GENERATE_ALL_MOVES, "e7e8q", W + 975 + 0 - 1 + 9},
        // Quiescence: a quiet check 16, a quiet move 0, a winning capture that checks +32.
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", GENERATE_CAPTURES_AND_CHECKS, "a1a8", 16},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", GENERATE_CAPTURES_AND_CHECKS, "a1a7", 0},
        {"r3k3/8/8/8/8/8/8/R3K3 w - - 0 1", GENERATE_CAPTURES_AND_CHECKS, "a1a8", W + 500 + 5 - 5 + 32},
        {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", GENERATE_CAPTURES_AND_CHECKS, "d1d5", 0},
        {"4k3/8/2p2p2/3p4/8/8/8/4K2Q w - - 0 1", GENERATE_CAPTURES_AND_CHECKS, "h1d5", 0},
    };
    for (const CASE &c : cases) {
        auto ctx = LightContext(c.szFen);
        GenerateMoves(ctx.get(), NULLMOVE, c.uMode);
        EXPECT_EQ(Entry(CurrentList(ctx.get()), c.szMove)->iSortValue, c.iScore) << c.szFen << " " << c.szMove;
    }
}

// Quiescence ordering marks checks in the move word and prefers recaptures.
TEST_F(Generate, CapturesAndChecksFlagChecksAndRecaptures) {
    auto ctx = LightContext("r3k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    GenerateMoves(ctx.get(), NULLMOVE, GENERATE_CAPTURES_AND_CHECKS);
    for (const MOVE_STACK_ENTRY &e : CurrentList(ctx.get())) {
        const bool fCheck = MoveText(e.mvEntry) == "a1a8";
        EXPECT_EQ(IS_CHECKING_MOVE(e.mvEntry), fCheck) << MoveText(e.mvEntry);
    }
    // After Nxe3 the pawn that takes back on e3 gets the recapture bonus; bxa3 does not.
    auto trade = LightContext("k7/8/8/3n4/8/p3N3/1P3P2/4K3 b - - 0 1");
    const MOVE mv = FindMove(trade.get(), "d5e3");
    ASSERT_TRUE(MakeMove(trade.get(), mv));
    GenerateMoves(trade.get(), NULLMOVE, GENERATE_CAPTURES_AND_CHECKS);
    const std::vector<MOVE_STACK_ENTRY> list = CurrentList(trade.get());
    EXPECT_EQ(Entry(list, "f2e3")->iSortValue, SORT_WINNING_CAPTURE + 200 + 3 - 1 + 64);
    EXPECT_EQ(Entry(list, "b2a3")->iSortValue, SORT_WINNING_CAPTURE + 100);
    // At the root there is no last move: a capture on a8 is no recapture.
    auto root = LightContext("n3k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    GenerateMoves(root.get(), NULLMOVE, GENERATE_CAPTURES_AND_CHECKS);
    EXPECT_EQ(Entry(CurrentList(root.get()), "a1a8")->iSortValue, SORT_WINNING_CAPTURE + 300 + 3 - 5 + 32);
}

TEST_F(Generate, EvasionScores) {
    // Rook a8 checks the king on e8 along the back rank; Bd8 and the king steps answer, Nxa8 wins the rook.
    auto ctx = LightContext("R3k3/2n1b3/8/8/8/8/8/4K3 b - - 0 1");
    const uint32_t uWord = GenerateMoves(ctx.get(), NULLMOVE, GENERATE_ESCAPES);
    EXPECT_EQ(uWord & EVASION_CHECKER_MASK, 1u);
    const std::vector<MOVE_STACK_ENTRY> list = CurrentList(ctx.get());
    for (const MOVE_STACK_ENTRY &e : list) EXPECT_TRUE(IS_ESCAPING_CHECK(e.mvEntry)) << MoveText(e.mvEntry);
    // Knight takes the undefended rook: v = 200 plain gain, then x = v + 0 - 3.
    EXPECT_EQ(Entry(list, "c7a8")->iSortValue, (500 - 300 - 3) | 0x40000000);
    // The bishop blocks on d8, safely: table + (975 - 300) * 4, marked as a safe block.
    const MOVE mvBlock = Entry(list, "e7d8")->mvEntry;
    EXPECT_EQ(Entry(list, "e7d8")->iSortValue, (g_iPSQT[BLACK_BISHOP][D8] + (975 - 300) * 4) | 0x08000000);
    (void)mvBlock;
    // King steps: table value plus a bonus for each neighbour of the new square.
    const MOVE mvKing = Entry(list, "e8d7")->mvEntry;
    // d7's neighbours: c7 knight (own, 1250), e7 bishop (own, 1500), e8 the king itself (0), the rest empty.
    EXPECT_EQ(Entry(list, "e8d7")->iSortValue, g_iPSQT[BLACK_KING][D7] + 1250 + 1500);
    (void)mvKing;
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const MOVE_STACK_ENTRY &e) { return MoveText(e.mvEntry) == "e8f8"; }), 0);

    // A block that loses the piece: x - 0x7FFF.
    auto losing = LightContext("R3k3/8/2N5/6b1/8/8/8/4K3 b - - 0 1");
    GenerateMoves(losing.get(), NULLMOVE, GENERATE_ESCAPES);
    const std::vector<MOVE_STACK_ENTRY> l2 = CurrentList(losing.get());
    EXPECT_EQ(Entry(l2, "g5d8")->iSortValue, g_iPSQT[BLACK_BISHOP][D8] + (975 - 300) * 4 - 0x7FFF);
    // Killer evasions score 0x10000000.
    auto full = FullContext("R3k3/2n1b3/8/8/8/8/8/4K3 b - - 0 1");
    GenerateMoves(full.get(), NULLMOVE, GENERATE_ESCAPES);
    full->mvKillerEscapes[0][1] = Entry(CurrentList(full.get()), "e8d7")->mvEntry;
    GenerateMoves(full.get(), NULLMOVE, GENERATE_ESCAPES);
    EXPECT_EQ(Entry(CurrentList(full.get()), "e8d7")->iSortValue, 0x10000000);
}

TEST_F(Generate, SquareTableShape) {
    int32_t iMax = 0;
    for (uint32_t p = 0; p < 14; p++) {
        for (COOR c = 0; c < 128; c++) {
            const int32_t v = g_iPSQT[p][c];
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 999);
            iMax = std::max(iMax, v);
            const bool fNoPawnArrives = (p == WHITE_PAWN && (RANK_OF(c) <= 2 || RANK_OF(c) == 8)) ||
                                        (p == BLACK_PAWN && (RANK_OF(c) >= 7 || RANK_OF(c) == 1));
            if (p < 2 || !IS_ON_BOARD(c) || fNoPawnArrives) {
                EXPECT_EQ(v, 0) << p << " " << c;
            }
        }
    }
    EXPECT_EQ(iMax, 999);
    EXPECT_EQ(g_iPSQT[WHITE_ROOK][D1], 999);
    struct ROW {
        PIECE p;
        uint32_t uRank;
        int32_t rgValue[8];
    };
    const ROW rows[] = {
        {WHITE_KING, 1, {25, 148, 187, 59, 83, 261, 619, 311}},   {WHITE_KING, 2, {12, 26, 50, 80, 126, 157, 160, 135}},
        {BLACK_KING, 8, {18, 77, 152, 82, 116, 333, 682, 325}},   {BLACK_KING, 7, {9, 25, 55, 85, 156, 176, 222, 132}},
        {WHITE_ROOK, 1, {173, 409, 738, 999, 863, 284, 191, 98}}, {WHITE_KNIGHT, 3, {55, 173, 288, 179, 227, 334, 180, 41}},
        {WHITE_KNIGHT, 4, {128, 50, 214, 275, 315, 161, 86, 97}}, {WHITE_PAWN, 4, {497, 491, 304, 125, 243, 599, 486, 522}},
        {WHITE_PAWN, 3, {379, 408, 222, 25, 77, 373, 343, 451}},
    };
    for (const ROW &r : rows) {
        for (uint32_t f = 0; f < 8; f++) EXPECT_EQ(g_iPSQT[r.p][SQUARE_FROM_FILE_RANK(f, r.uRank)], r.rgValue[f]) << r.p;
    }
}

// The last ply's list never writes past the per-ply bounds, and a list that might not fit is not started.
TEST_F(Generate, StackGuards) {
    auto ctx = LightContext(START);
    const uint32_t uLast = MAX_PLY_PER_SEARCH - 1;
    ctx->uPly = uLast;
    ctx->sMoveStack.uBegin[uLast] = 100;
    ctx->sMoveStack.uEnd[0] = 0x5EED;
    EXPECT_EQ(GenerateMoves(ctx.get(), NULLMOVE, GENERATE_ALL_MOVES), 20u);
    EXPECT_EQ(ctx->sMoveStack.uEnd[uLast], 120u);
    EXPECT_EQ(ctx->sMoveStack.uEnd[0], 0x5EEDu);

    ctx->uPly = 10;
    ctx->sMoveStack.uBegin[10] = MOVE_STACK_ENTRIES - MAX_MOVES_IN_ANY_POSITION + 1;
    EXPECT_EQ(GenerateMoves(ctx.get(), NULLMOVE, GENERATE_ALL_MOVES), 0u);
    EXPECT_EQ(ctx->sMoveStack.uEnd[10], ctx->sMoveStack.uBegin[10]);
    EXPECT_EQ(ctx->sMoveStack.uBegin[11], ctx->sMoveStack.uBegin[10]);
    ctx->sMoveStack.uBegin[10] = MOVE_STACK_ENTRIES - MAX_MOVES_IN_ANY_POSITION;
    EXPECT_EQ(GenerateMoves(ctx.get(), NULLMOVE, GENERATE_ALL_MOVES), 20u);

    // Unknown modes generate nothing.
    ctx->uPly = 0;
    EXPECT_EQ(GenerateMoves(ctx.get(), NULLMOVE, 0), 0u);
    EXPECT_TRUE(CurrentMoves(ctx.get()).empty());
    EXPECT_EQ(GenerateMoves(ctx.get(), NULLMOVE, 6), 0u);
    EXPECT_TRUE(CurrentMoves(ctx.get()).empty());
}

// Boards with the most moves stay well within the bound the guard assumes. Sixteen men is all a
// position may hold, so the promotion of the second board fills its piece list and is still legal.
TEST_F(Generate, CrowdedBoardsStayWithinTheBound) {
    struct CROWDED {
        const char *szFen;
        uint64_t uPerft3;  // chess.js 1.4.0 perft(3)
    };
    const CROWDED boards[] = {
        {"R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1", 19073},
        {"R6R/1P1Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBN2KB1 w - - 0 1", 11481},
    };
    for (const CROWDED &b : boards) {
        auto ctx = LightContext(b.szFen);
        const uint32_t u = GenerateMoves(ctx.get(), NULLMOVE, GENERATE_ALL_MOVES);
        EXPECT_LT(u, MAX_MOVES_IN_ANY_POSITION) << b.szFen;
        EXPECT_GE(u, 200u) << b.szFen;
        const std::vector<MOVE> moves = CurrentMoves(ctx.get());
        EXPECT_EQ(LegalAmong(ctx.get(), moves).size(), moves.size()) << b.szFen;
        g_uPerftNodeCount = 0;
        Perft(ctx.get(), 3);
        EXPECT_EQ(g_uPerftNodeCount, b.uPerft3) << b.szFen;
    }
}

}  // namespace
