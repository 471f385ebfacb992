// King and pawn against king solved by retrograde play, as an oracle for the recognizer and the tablebases.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "position/board.h"

// White king, black king and white pawn (rows 1..6), white or black to move. Squares are 0..63 as
// (row * 8 + file), row 0 = rank 8, so a white pawn moves to square - 8.
class KpkBitbase {
  public:
    static int Row(int sq) { return sq >> 3; }
    static int Col(int sq) { return sq & 7; }
    static int KingDistance(int a, int b) { return std::max(std::abs(Row(a) - Row(b)), std::abs(Col(a) - Col(b))); }
    static COOR ToCoor(int sq) { return static_cast<COOR>((Row(sq) << 4) | Col(sq)); }

    KpkBitbase() : m_win(2 * 64 * 64 * 64, 0) { Solve(); }

    // Whether the position is legal by the rules the engine's FEN reader applies.
    static bool IsLegal(int wk, int bk, int p, int stm);

    bool WhiteWins(int wk, int bk, int p, int stm) const { return m_win[Index(wk, bk, p, stm)] != 0; }

  private:
    static size_t Index(int wk, int bk, int p, int stm) {
        return ((static_cast<size_t>(stm) * 64 + wk) * 64 + bk) * 64 + p;
    }
    static bool PawnAttacks(int p, int sq) { return Row(sq) == Row(p) - 1 && std::abs(Col(sq) - Col(p)) == 1; }
    bool WhiteMoveWins(int wk, int bk, int p) const;
    bool EveryBlackMoveLoses(int wk, int bk, int p) const;
    void Solve();

    std::vector<uint8_t> m_win;
};
