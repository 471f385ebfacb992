// Perft: counting the move generator's tree.
#pragma once

#include "control/command.h"
#include "position/generate.h"

struct LIGHTWEIGHT_SEARCHER_CONTEXT;

// The deepest count that stays within the move stack and the ply records.
inline constexpr uint32_t MAX_PERFT_DEPTH = MAX_PLY_PER_SEARCH - 1;

// Leaves at the depth being counted, every node visited, and move generations.
extern uint64_t g_uPerftNodeCount;
extern uint64_t g_uPerftTotalNodes;
extern uint64_t g_uPerftGenerates;

// Counts the legal move tree below the context's position, uDepth plies deep.
void Perft(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, uint32_t uDepth);

COMMAND(PerftCommand);
