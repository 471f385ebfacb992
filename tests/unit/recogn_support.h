// Random positions of chosen material for the recognizer and tablebase tests.
#pragma once

#include <random>
#include <string>

#include "position/board.h"

// Material of one side by type, pawns first: pawns, knights, bishops, rooks, queens.
struct ARMY {
    uint32_t n[5];
};

// A random placement of the two armies (kings apart, pawns off the back ranks) that the FEN reader
// accepts, or "" when no try was accepted.
std::string RandomPlacement(std::mt19937 &rng, const ARMY (&army)[2], uint32_t uToMove);

// An army with the kinds of a signature: each kind present at least once, at most uMaxPieces pieces in
// all, and no more men than a position holds.
ARMY RandomArmy(std::mt19937 &rng, uint32_t uSig, uint32_t uMaxPieces, uint32_t uMaxPawns);
