// The opening book: probing, weighted choice, building and the book command.
#pragma once

#include "control/command.h"
#include "position/board.h"

// What BookMove is asked to do.
inline constexpr uint32_t BOOKMOVE_SELECT_MOVE = 1;
inline constexpr uint32_t BOOKMOVE_DUMP_MOVES = 2;

// Probes in a row that gave no move; the root driver stops asking after three.
extern uint32_t g_uBookProbeFailures;
// TRUE: the probe plays the heaviest move instead of a weighted random one.
extern FLAG g_fTournamentMode;

// A name for a position, looked up by signature.
struct OPENING_NAME {
    uint64_t u64Sig;
    char *szName;
};
// Ended by a record whose name is null; null when there is no list.
extern OPENING_NAME *g_pOpeningNames;

// The name of the position with that signature, or nullptr (first match wins).
const char *FindOpeningName(uint64_t u64Sig);

// A book move for pos (only read), or NULLMOVE. A returned move is one that
// move generation produced, is legal and leads to no draw.
MOVE BookMove(POSITION *pos, uint32_t uFlags);

// How much a record counts in the choice: nothing without wins or with a
// win ratio below a fifth, else the games played scaled by that ratio.
uint64_t BookEntryWeight(uint32_t uWins, uint32_t uDraws, uint32_t uLosses);

FLAG InitializeOpeningBook();
void ResetOpeningBook();
void CleanupOpeningBook();
COMMAND(BookCommand);

