// Draws by the fifty-move rule and by repetition, tested at every node.
#pragma once

#include "system/types.h"

struct LIGHTWEIGHT_SEARCHER_CONTEXT;

// Plies without a capture or pawn move after which the game is drawn.
inline constexpr uint32_t FIFTY_MOVE_DRAW_PLIES = 100;
// Below this many reversible plies no position can have come round again.
inline constexpr uint32_t MIN_PLIES_FOR_REPETITION = 4;

// TRUE for a draw by the fifty-move rule or a repetition of an earlier
// position of the path or of the game (one earlier occurrence is enough).
// Needs only the leading part of a context, so the book probe can ask it too.
FLAG IsDraw(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx);
