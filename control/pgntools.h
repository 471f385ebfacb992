// Tools that turn PGN files into a best-move suite and a piece-square table.
#pragma once

#include "control/command.h"

// How long "bestmove" searches each position, in seconds.
inline constexpr double BESTMOVE_SEARCH_SECONDS = 3.0;
// The time each "bestmove" search gets; tests shorten it, nothing else changes it.
extern double g_dBestMoveSearchSeconds;

// The depth limit "bestmove" leaves behind: only time ends its searches.
inline constexpr uint32_t BESTMOVE_DEPTH_LIMIT = 4095;

// "bestmove FILE": for positions from the middle of each game, the position,
// the move played and the engine's choice, as lines of a test-suite script.
COMMAND(GeneratePositionAndBestMoveSuite);
// "psqt FILE": where each piece went with quiet moves in the early
// middlegame, scaled to 0..1000, as a source table of 12 pieces by 128 squares.
COMMAND(LearnPsqtFromPgn);
