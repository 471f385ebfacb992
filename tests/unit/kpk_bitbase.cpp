// King and pawn against king solved by retrograde play.
#include "kpk_bitbase.h"

// Whether the position is legal by the rules the engine's FEN reader applies.
bool KpkBitbase::IsLegal(int wk, int bk, int p, int stm) {
    if (wk == bk || wk == p || bk == p) return false;
    if (Row(p) < 1 || Row(p) > 6) return false;
    if (KingDistance(wk, bk) <= 1) return false;
    // With white to move the black king may not stand in check.
    if (stm == static_cast<int>(WHITE) && PawnAttacks(p, bk)) return false;
    return true;
}

// White to move: a move into a won position, or a promotion the black king cannot take back.
bool KpkBitbase::WhiteMoveWins(int wk, int bk, int p) const {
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
bool KpkBitbase::EveryBlackMoveLoses(int wk, int bk, int p) const {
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

void KpkBitbase::Solve() {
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
