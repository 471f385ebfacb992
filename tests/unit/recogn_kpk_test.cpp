// King and pawn against king: every claimed win checked against a bitbase solved here by retrograde play.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "eval_support.h"
#include "search/context.h"
#include "search/recogn.h"

namespace {

// Squares 0..63 as (row * 8 + file), row 0 = rank 8, so a white pawn moves to square - 8.
inline int Row(int sq) { return sq >> 3; }
inline int Col(int sq) { return sq & 7; }
inline int KingDistance(int a, int b) { return std::max(std::abs(Row(a) - Row(b)), std::abs(Col(a) - Col(b))); }
inline COOR ToCoor(int sq) { return static_cast<COOR>((Row(sq) << 4) | Col(sq)); }

// White king, black king and white pawn (rows 1..6), white or black to move.
class KpkBitbase {
  public:
    KpkBitbase() : m_win(2 * 64 * 64 * 64, 0) { Solve(); }

    // Whether the position is legal by the rules the engine's FEN reader applies.
    static bool IsLegal(int wk, int bk, int p, int stm) {
        if (wk == bk || wk == p || bk == p) return false;
        if (Row(p) < 1 || Row(p) > 6) return false;
        if (KingDistance(wk, bk) <= 1) return false;
        // With white to move the black king may not stand in check.
        if (stm == static_cast<int>(WHITE) && PawnAttacks(p, bk)) return false;
        return true;
    }

    bool WhiteWins(int wk, int bk, int p, int stm) const { return m_win[Index(wk, bk, p, stm)] != 0; }

  private:
    static size_t Index(int wk, int bk, int p, int stm) {
        return ((static_cast<size_t>(stm) * 64 + wk) * 64 + bk) * 64 + p;
    }
    static bool PawnAttacks(int p, int sq) { return Row(sq) == Row(p) - 1 && std::abs(Col(sq) - Col(p)) == 1; }

    // White to move: a move into a won position, or a promotion the black king cannot take back.
    bool WhiteMoveWins(int wk, int bk, int p) const {
        for (int dr = -1; dr <= 1; dr++) {
            for (int dc = -1; dc <= 1; dc++) {
                int r = Row(wk) + dr, c = Col(wk) + dc;
                if ((dr == 0 && dc == 0) || r < 0 || r > 7 || c < 0 || c > 7) continue;
                int to = r * 8 + c;
                if (to == p || KingDistance(to, bk) <= 1) continue;
                if (m_win[Index(to, bk, p, BLACK)]) return true;
            }
        }
        int one = p - 8;
        if (one == wk || one == bk) return false;
        if (Row(one) == 0) {
            // A new queen that the black king cannot take wins (a rook does where a queen stalemates).
            return KingDistance(one, bk) > 1 || KingDistance(one, wk) <= 1;
        }
        if (m_win[Index(wk, bk, one, BLACK)]) return true;
        int two = p - 16;
        if (Row(p) == 6 && two != wk && two != bk && m_win[Index(wk, bk, two, BLACK)]) return true;
        return false;
    }

    // Black to move: every legal move leads to a won position.
    bool EveryBlackMoveLoses(int wk, int bk, int p) const {
        bool fAnyMove = false;
        for (int dr = -1; dr <= 1; dr++) {
            for (int dc = -1; dc <= 1; dc++) {
                int r = Row(bk) + dr, c = Col(bk) + dc;
                if ((dr == 0 && dc == 0) || r < 0 || r > 7 || c < 0 || c > 7) continue;
                int to = r * 8 + c;
                if (KingDistance(to, wk) <= 1 || PawnAttacks(p, to)) continue;
                fAnyMove = true;
                if (to == p) return false;  // the pawn is taken
                if (!m_win[Index(wk, to, p, WHITE)]) return false;
            }
        }
        // Without a move the black king is mated when the pawn checks it, else stalemated.
        return fAnyMove || PawnAttacks(p, bk);
    }

    void Solve() {
        for (bool fChanged = true; fChanged;) {
            fChanged = false;
            for (int stm = 0; stm <= 1; stm++) {
                for (int wk = 0; wk < 64; wk++) {
                    for (int bk = 0; bk < 64; bk++) {
                        for (int p = 8; p < 56; p++) {
                            if (!IsLegal(wk, bk, p, stm) || m_win[Index(wk, bk, p, stm)]) continue;
                            bool fWin = (stm == static_cast<int>(WHITE)) ? WhiteMoveWins(wk, bk, p)
                                                                         : EveryBlackMoveLoses(wk, bk, p);
                            if (fWin) {
                                m_win[Index(wk, bk, p, stm)] = 1;
                                fChanged = true;
                            }
                        }
                    }
                }
            }
        }
    }

    std::vector<uint8_t> m_win;
};

}  // namespace

TEST(KingAndPawnRecognizer, ClaimedWinsAreWins) {
    InitializeInteriorNodeRecognizers();
    static const KpkBitbase bitbase;
    EvalContext ec;
    uint32_t uClaims = 0, uWrong = 0, uPositions = 0;
    // A claimed win is a bound above zero for white: a lower one with white to move, an upper one with black.
    auto check = [&](int wk, int bk, int p, uint32_t stm, bool fSlot) {
        std::string szFen = FenFromPieces({{ToCoor(wk), 'K'}, {ToCoor(bk), 'k'}, {ToCoor(p), 'P'}}, stm);
        ec.Load(szFen);
        if (fSlot) {
            (void)ec.FreshEval();
        } else {
            ec.ForgetCachedPosition();
        }
        int32_t iScore = 0;
        uint32_t uCode = RecognLookup(ec.ctx(), &iScore, FALSE);
        int32_t iWhite = (stm == WHITE) ? iScore : -iScore;
        uint32_t uWinBound = (stm == WHITE) ? RECOGN_LOWER_BOUND : RECOGN_UPPER_BOUND;
        if (uCode != uWinBound || iWhite <= 0) return;
        uClaims++;
        if (!bitbase.WhiteWins(wk, bk, p, static_cast<int>(stm)) && uWrong++ < 20) {
            ADD_FAILURE() << szFen << (fSlot ? " (pawn slot filled)" : "") << " claimed " << iWhite << " but is a draw";
        }
    };
    // With an empty pawn slot the key squares decide; with a filled one the race comes first.
    for (bool fSlot : {false, true}) {
        for (uint32_t stm = BLACK; stm <= WHITE; stm++) {
            for (int p = 8; p < 56; p++) {
                for (int wk = 0; wk < 64; wk++) {
                    for (int bk = 0; bk < 64; bk++) {
                        if (!KpkBitbase::IsLegal(wk, bk, p, static_cast<int>(stm))) continue;
                        uPositions++;
                        check(wk, bk, p, stm, fSlot);
                    }
                }
            }
        }
    }
    EXPECT_EQ(uWrong, 0u);
    // Most won positions are still recognized as wins.
    EXPECT_EQ(uPositions, 2u * 331352u);
    EXPECT_GT(uClaims, 250000u);
}
