// The exchange table of the evaluation, built once at start-up.
#include "eval/eval.h"
#include "position/data.h"
#include "system/util.h"

int8_t g_SwapTable[SWAP_TABLE_PIECES][ATTACKER_SETS][ATTACKER_SETS];

// Attacker-set bits, cheapest first, and the value each puts on the square once it has captured.
static constexpr uint32_t SET_PAWN = 16;
static constexpr uint32_t SET_MINOR = 8;
static constexpr uint32_t SET_ROOK = 4;
static constexpr uint32_t SET_QUEEN = 2;
static constexpr uint32_t SET_KING = 1;
static constexpr int32_t SPARE_ATTACKER_BONUS = 100;
static constexpr int32_t MAX_SWAP_PAWNS = 127;

// The value an attacker leaves on the square once it has captured there.
static int32_t ValueOfAttacker(uint32_t uBit) {
    switch (uBit) {
    case SET_PAWN: return static_cast<int32_t>(VALUE_PAWN);
    case SET_MINOR: return static_cast<int32_t>(VALUE_KNIGHT);
    case SET_ROOK: return static_cast<int32_t>(VALUE_ROOK);
    case SET_QUEEN: return static_cast<int32_t>(VALUE_QUEEN);
    default: break;
    }
    UtilPanic(SHOULD_NOT_GET_HERE, nullptr, PanicValue(uBit), nullptr, nullptr, __FILE__, __LINE__);
}

// The gain in pawns of the side that comes out ahead of the exchange on a square holding code pc.
static int32_t Exchange(PIECE pc, uint32_t uWhiteSet, uint32_t uBlackSet) {
    uint32_t uSet[2];
    uSet[WHITE] = uWhiteSet;
    uSet[BLACK] = uBlackSet;
    int32_t iGain[2] = {0, 0};
    uint32_t uTurn = FLIP(PIECE_COLOR(pc));
    int32_t iOnSquare = static_cast<int32_t>(g_PieceData[PIECE_TYPE(pc)].uValue);
    while (uSet[uTurn] != 0) {
        iGain[uTurn] += iOnSquare;
        uint32_t uBit = 1u << (LastBit(uSet[uTurn]) - 1);
        if (uBit == SET_KING) {
            // The king may take only when nothing can take it back.
            if (uSet[FLIP(uTurn)] != 0) iGain[uTurn] -= iOnSquare;
            break;
        }
        iOnSquare = ValueOfAttacker(uBit);
        uSet[uTurn] &= ~uBit;
        uTurn = FLIP(uTurn);
    }
    if (uSet[FLIP(uTurn)] != 0) iGain[FLIP(uTurn)] += SPARE_ATTACKER_BONUS;

    int32_t iDelta = iGain[WHITE] - iGain[BLACK];
    if (iDelta == 0) return 0;
    int32_t iPawns = ((iDelta < 0) ? -iDelta : iDelta) / static_cast<int32_t>(VALUE_PAWN);
    if (iPawns < 1) iPawns = 1;
    if (iPawns > MAX_SWAP_PAWNS) iPawns = MAX_SWAP_PAWNS;
    return (iDelta > 0) ? iPawns : -iPawns;
}

// Every piece code against every pair of attacker sets; empty squares hold the sign of w - b.
void InitializeSwapTable() {
    for (PIECE pc = 0; pc < SWAP_TABLE_PIECES; pc++) {
        for (uint32_t b = 0; b < ATTACKER_SETS; b++) {
            for (uint32_t w = 0; w < ATTACKER_SETS; w++) {
                int32_t iEntry;
                if (pc < BLACK_PAWN) {
                    iEntry = (w > b) ? 1 : (w < b) ? -1 : 0;
                } else {
                    iEntry = Exchange(pc, w, b);
                }
                g_SwapTable[pc][w][b] = static_cast<int8_t>(iEntry);
            }
        }
    }
}
