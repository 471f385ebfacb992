// Endgame tables solved by retrograde analysis, indexed as the engine's tablebase files are.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "search/egtbfile.h"

// A material as the ten tablebase counters (white pawns .. queens, then black's).
typedef std::array<uint32_t, EGTB_NUM_COUNTERS> MATERIAL;

// One man on the board: WHITE or BLACK, PAWN .. KING, square a1 = 0 .. h8 = 63.
struct TB_MAN {
    uint32_t uColor;
    uint32_t uType;
    uint32_t uSquare;
};

// A solved material: by side to move (EGTB_WHITE_TO_MOVE, EGTB_BLACK_TO_MOVE), the value of every index.
struct SOLVED_TABLE {
    EGTB_LAYOUT sLayout;
    std::vector<int16_t> rgValues[2];
};

// The generator solves at most this many men.
inline constexpr uint32_t TB_MAX_GENERATED_MEN = 4;
// The endings of three men, by name.
inline constexpr const char *THREE_MEN_ENDINGS[] = {"kqk", "krk", "kbk", "knk", "kpk"};

// The material of an ending name such as "krk" or "kqkr" (letters of a side in any order); false
// with the reason when the generator cannot make it.
bool EndingFromName(const std::string &sName, MATERIAL *pMaterial, std::string *psWhy);
// The material with the colours the way round the generator keeps it: the stronger side white.
MATERIAL CanonicalMaterial(const MATERIAL &m);
// The file name of a material and side to move.
std::string TableFileName(const MATERIAL &m, uint32_t uSide);

// Mate distances of stored values: n for a mate in n moves (either side), 0 otherwise.
uint32_t MateMoves(int32_t iValue);

class TablebaseGenerator {
  public:
    // The solved table of a material, which must be canonical; solved once, with what it leads to.
    const SOLVED_TABLE &Table(const MATERIAL &m);
    // The stored value of a legal position of at most four men, either way round, for the side to
    // move (WHITE or BLACK); 0 when only the kings are left.
    int32_t Value(const TB_MAN *pMen, uint32_t uMen, uint32_t uColorToMove);

  private:
    std::map<MATERIAL, std::unique_ptr<SOLVED_TABLE>> m_tables;
};
