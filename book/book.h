// The opening book: probing, weighted choice, building and the book command.
#pragma once

#include "control/command.h"

#include "position/board.h"

// What BookMove is asked to do.
inline constexpr uint32_t BOOKMOVE_SELECT_MOVE = 1;
inline constexpr uint32_t BOOKMOVE_DUMP_MOVES = 2;

// Probes in a row that gave no move; the root driver stops asking after three.
extern uint32_t g_uBookProbeFailures;

MOVE BookMove(POSITION *pos, uint32_t uFlags);

void InitializeOpeningBook();
void ResetOpeningBook();
void CleanupOpeningBook();
COMMAND(BookCommand);

// TRUE: the book plays only the heaviest move of a position.
extern uint32_t g_fTournamentMode;
