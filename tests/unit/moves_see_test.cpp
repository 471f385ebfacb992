// Static exchange evaluation: the cases of the exchange rules, and boards crowded past what a game can reach.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "moves_support.h"
#include "position/fen.h"
#include "position/generate.h"
#include "position/see.h"
#include "position_support.h"

namespace {

class Exchange : public testing::Test {
  protected:
    static void SetUpTestSuite() { InitializePositionTables(); }
};

int32_t SeeOf(const std::string &sFen, const std::string &sMove) {
    auto ctx = LightContext(sFen);
    const MOVE mv = FindMove(ctx.get(), sMove);
    EXPECT_NE(mv.uMove, NULLMOVE_WORD) << sFen << " " << sMove;
    return SEE(&ctx->sPosition, mv);
}

TEST_F(Exchange, Cases) {
    struct CASE {
        const char *szFen;
        const char *szMove;
        int32_t iValue;
    };
    const CASE cases[] = {
        // Pawn takes a knight defended by a pawn.
        {"4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 200},
        // Queen takes a pawn defended by a pawn.
        {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", -875},
        // The queen behind the rook joins after the first capture: [500, 0, 500].
        {"4r2k/8/8/4r3/8/8/4R3/4Q1K1 w - - 0 1", "e2e5", 500},
        // Nothing defends the bishop.
        {"4k3/8/8/3b4/8/4N3/8/4K3 w - - 0 1", "e3d5", 300},
        // Only the king defends: it takes back. With a second attacker it may not.
        {"8/8/3k4/4p3/8/3N4/8/4K3 w - - 0 1", "d3e5", -200},
        {"8/8/3k4/4p3/3P4/3N4/8/4K3 w - - 0 1", "d3e5", 100},
        // A king taking a defended pawn is not held back by that rule.
        {"8/8/8/3p4/4p3/4K3/8/7k w - - 0 1", "e3e4", 100 - 32767},
        // A defender pinned to its king is passed over...
        {"7k/8/5n2/R2p4/3B4/8/8/4K3 w - - 0 1", "a5d5", 100},
        {"7k/8/5n2/R2p4/8/8/8/4K3 w - - 0 1", "a5d5", -400},
        // ...unless the piece pinning it is the one that has just left.
        {"4k3/8/4n3/8/3pR3/8/8/4K3 w - - 0 1", "e4d4", -400},
        // A pawn taking back onto the last rank promotes: 975 more for its side.
        {"3R4/k7/8/8/7K/8/4p3/3n4 w - - 0 1", "d8d1", 300 - 500 - 975},
        // Quiet moves: safe, or lost to a pawn.
        {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", "c1e3", 0},
        {"4k3/8/8/8/3p4/8/8/2B1K3 w - - 0 1", "c1e3", -300},
        // Promotions without capture on a free square.
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", 975},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8r", 500},
        // En passant: a pawn won, and the taker lost to the rook.
        {"3rk3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100},
    };
    for (const CASE &c : cases) EXPECT_EQ(SeeOf(c.szFen, c.szMove), c.iValue) << c.szFen << " " << c.szMove;
}

TEST_F(Exchange, AttackerListsInTheirOrder) {
    // Pawns first, then pieces from the end of the list down to the king.
    POSITION pos = PositionFromFen("4k3/8/8/2n1n3/1P1pP3/2P2N2/3R4/3QK3 w - - 0 1");
    SEE_LIST list;
    GetAttacks(&list, &pos, D4, WHITE);
    // The queen on d1 stands behind the rook: not a direct attacker.
    ASSERT_EQ(list.uCount, 3u);
    EXPECT_EQ(list.rgEntry[0].cSquare, C3);
    EXPECT_EQ(list.rgEntry[0].pPiece, WHITE_PAWN);
    EXPECT_EQ(list.rgEntry[0].uValue, 100u);
    EXPECT_EQ(list.rgEntry[1].cSquare, D2);
    EXPECT_EQ(list.rgEntry[1].uValue, 500u);
    EXPECT_EQ(list.rgEntry[2].cSquare, F3);
    EXPECT_EQ(list.rgEntry[2].pPiece, WHITE_KNIGHT);
    GetAttacks(&list, &pos, D4, BLACK);
    EXPECT_EQ(list.uCount, 0u);
}

// Boards with up to fifteen pieces and eight pawns a side, packed around the
// squares they fight over: the lists and the gain list must hold, and the
// result stay between losing a king and winning a queen and a king.
TEST_F(Exchange, CrowdedBoardsNeverOverflow) {
    std::mt19937 rng(20260101);
    const char *PIECES = "QQQQRRRBBNNNNNN";
    uint32_t uBoards = 0, uCalls = 0;
    for (uint32_t uTry = 0; uTry < 4000 && uBoards < 400; uTry++) {
        char board[8][8];
        memset(board, '.', sizeof(board));
        auto put = [&](char ch, bool fPawn) {
            for (;;) {
                const int r = fPawn ? 1 + static_cast<int>(rng() % 6) : static_cast<int>(rng() % 8);
                const int f = static_cast<int>(rng() % 8);
                if (board[r][f] != '.') continue;
                board[r][f] = ch;
                return;
            }
        };
        put('K', false);
        put('k', false);
        // Sixteen men a side: from fifteen pieces to seven pieces and eight pawns.
        const int iPawns = static_cast<int>(uTry % 9);
        for (int c = 0; c < 2; c++) {
            for (int i = 0; i < 15 - iPawns; i++) put(c ? static_cast<char>(tolower(PIECES[i])) : PIECES[i], false);
            for (int i = 0; i < iPawns; i++) put(c ? 'p' : 'P', true);
        }
        std::string sFen;
        for (int r = 7; r >= 0; r--) {
            int iEmpty = 0;
            for (int f = 0; f < 8; f++) {
                if (board[r][f] == '.') {
                    iEmpty++;
                    continue;
                }
                if (iEmpty) sFen += static_cast<char>('0' + iEmpty);
                iEmpty = 0;
                sFen += board[r][f];
            }
            if (iEmpty) sFen += static_cast<char>('0' + iEmpty);
            if (r) sFen += '/';
        }
        sFen += (uTry & 1) ? " w - - 0 1" : " b - - 0 1";
        if (!OracleAcceptsFen(sFen)) continue;
        uBoards++;
        auto ctx = LightContext(sFen);
        // Generation scores every capture through the exchange; then every move on its own.
        GenerateMoves(ctx.get(), NULLMOVE, GENERATE_ALL_MOVES);
        for (MOVE mv : CurrentMoves(ctx.get())) {
            const int32_t v = SEE(&ctx->sPosition, mv);
            uCalls++;
            ASSERT_GE(v, -32767 - 975) << sFen << " " << MoveText(mv);
            ASSERT_LE(v, 32767 + 975 + 975) << sFen << " " << MoveText(mv);
        }
    }
    EXPECT_GE(uBoards, 100u);
    EXPECT_GT(uCalls, 10000u);
}

// One square with every line and knight jump around it filled, pawns in
// front and sliders stacked behind them: every man a position may hold but
// the kings and the one taken can take part in the exchange.
std::string ExchangeBoard(uint32_t uVariant) {
    static const int DIRS[8][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    static const int JUMPS[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    const int tf = 3, tr = 4;  // d5
    char board[8][8];
    memset(board, '.', sizeof(board));
    board[tr][tf] = 'p';
    // Pawns in front on the diagonals: white below, black above.
    board[tr - 1][tf - 1] = 'P';
    board[tr - 1][tf + 1] = 'P';
    board[tr + 1][tf - 1] = 'p';
    board[tr + 1][tf + 1] = 'p';
    int rgPieces[2] = {0, 0};
    // Sixteen men a side at most: the king, the pawns placed above and the pieces.
    const int MAX_NON_KING[2] = {15 - 2, 15 - 3};
    for (int k = 0; k < 8; k++) {
        const int f = tf + JUMPS[k][0], r = tr + JUMPS[k][1];
        const int c = static_cast<int>((k + uVariant) & 1);
        if (f < 0 || f > 7 || r < 0 || r > 7 || rgPieces[c] >= 4) continue;
        board[r][f] = c ? 'n' : 'N';
        rgPieces[c]++;
    }
    for (int iDist = 1; iDist < 8; iDist++) {
        for (int d = 0; d < 8; d++) {
            const int f = tf + DIRS[d][0] * iDist, r = tr + DIRS[d][1] * iDist;
            if (f < 0 || f > 7 || r < 0 || r > 7 || board[r][f] != '.') continue;
            const int c = static_cast<int>((iDist + d + uVariant) & 1);
            if (rgPieces[c] >= MAX_NON_KING[c]) continue;
            const bool fDiagonal = d >= 4;
            const char ch = ((iDist + uVariant) % 3 == 0) ? 'Q' : (fDiagonal ? 'B' : 'R');
            board[r][f] = c ? static_cast<char>(tolower(ch)) : ch;
            rgPieces[c]++;
        }
    }
    // Kings on the first free squares that give a position the reader takes.
    for (int wk = 0; wk < 64; wk++) {
        if (board[wk / 8][wk % 8] != '.') continue;
        for (int bk = 0; bk < 64; bk++) {
            if (bk == wk || board[bk / 8][bk % 8] != '.') continue;
            board[wk / 8][wk % 8] = 'K';
            board[bk / 8][bk % 8] = 'k';
            std::string sFen;
            for (int r = 7; r >= 0; r--) {
                int iEmpty = 0;
                for (int f = 0; f < 8; f++) {
                    if (board[r][f] == '.') {
                        iEmpty++;
                        continue;
                    }
                    if (iEmpty) sFen += static_cast<char>('0' + iEmpty);
                    iEmpty = 0;
                    sFen += board[r][f];
                }
                if (iEmpty) sFen += static_cast<char>('0' + iEmpty);
                if (r) sFen += '/';
            }
            sFen += " w - - 0 1";
            if (OracleAcceptsFen(sFen)) return sFen;
            board[wk / 8][wk % 8] = '.';
            board[bk / 8][bk % 8] = '.';
        }
    }
    return "";
}

// The men that can take part in an exchange on c: the first attacker along
// each line with the sliders stacked behind it, and the knights.
uint32_t ExchangeMen(const POSITION &pos, COOR c) {
    static const int STEPS[8] = {-17, -16, -15, -1, 1, 15, 16, 17};
    uint32_t u = 0;
    for (int iStep : STEPS) {
        const bool fDiagonal = iStep == -17 || iStep == -15 || iStep == 15 || iStep == 17;
        int s = static_cast<int>(c) + iStep;
        bool fFirst = true;
        for (; s >= 0 && s < 128 && IS_ON_BOARD(static_cast<COOR>(s)); s += iStep) {
            const PIECE p = pos.rgSquare[s].pPiece;
            if (IS_EMPTY(p)) continue;
            const bool fSlides = IS_QUEEN(p) || (fDiagonal ? IS_BISHOP(p) : IS_ROOK(p));
            // A pawn in front counts only on its capturing diagonal.
            const bool fPawnTakes = fFirst && IS_PAWN(p) && fDiagonal &&
                                    ((IS_WHITE_PIECE(p) && iStep > 0) || (IS_BLACK_PIECE(p) && iStep < 0));
            if (!fSlides && !fPawnTakes) break;
            u++;
            fFirst = false;
        }
    }
    for (int iJump : {-33, -31, -18, -14, 14, 18, 31, 33}) {
        const int s = static_cast<int>(c) + iJump;
        if (s >= 0 && s < 128 && IS_ON_BOARD(static_cast<COOR>(s)) && IS_KNIGHT(pos.rgSquare[s].pPiece)) u++;
    }
    return u;
}

TEST_F(Exchange, LongestExchanges) {
    for (uint32_t uVariant = 0; uVariant < 6; uVariant++) {
        const std::string sFen = ExchangeBoard(uVariant);
        ASSERT_FALSE(sFen.empty()) << uVariant;
        auto ctx = LightContext(sFen);
        EXPECT_EQ(ExchangeMen(ctx->sPosition, D5), 2 * (MAX_MEN - 1) - 1) << sFen;
        GenerateMoves(ctx.get(), NULLMOVE, GENERATE_ALL_MOVES);
        uint32_t uCaptures = 0;
        for (MOVE mv : CurrentMoves(ctx.get())) {
            if (mv.cTo != D5) continue;
            uCaptures++;
            const int32_t v = SEE(&ctx->sPosition, mv);
            EXPECT_GE(v, -32767) << sFen << " " << MoveText(mv);
            EXPECT_LE(v, 32767) << sFen << " " << MoveText(mv);
        }
        EXPECT_GE(uCaptures, 4u) << sFen;
        for (uint32_t c = BLACK; c <= WHITE; c++) {
            SEE_LIST list;
            GetAttacks(&list, &ctx->sPosition, D5, c);
            EXPECT_LE(list.uCount, SEE_LIST_ENTRIES);
        }
    }
}

}  // namespace
