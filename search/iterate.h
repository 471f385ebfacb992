// Iterative deepening with aspiration windows, the root search and the
// per-iteration tables that the node search reads.
#pragma once

#include "position/board.h"
#include "position/generate.h"
#include "system/types.h"

struct SEARCHER_THREAD_CONTEXT;

// No iteration goes deeper than this, whatever the depth limit says: the
// table's depth field and the split table end there.
inline constexpr uint32_t MAX_ITERATIONS = 63;

// Game-end codes of a root with no legal move (the root driver adds the draws).
inline constexpr uint32_t GAME_END_NONE = 0;
inline constexpr uint32_t GAME_END_BLACK_MATED = 1;
inline constexpr uint32_t GAME_END_WHITE_MATED = 2;
inline constexpr uint32_t GAME_END_STALEMATE = 3;
inline constexpr uint32_t GAME_END_REPETITION = 4;
inline constexpr uint32_t GAME_END_FIFTY_MOVES = 6;

// Root sort values: the current best move, and the earlier bests it displaces.
inline constexpr int32_t ROOT_SORT_BEST = 0x7FFFFFFF;
inline constexpr int32_t ROOT_SORT_FORMER_BEST = 0x3FFFFFFF;

// Per-iteration tables, written by the main thread between root passes and
// read without locks by every searching thread (through AtomicRead):
// the iteration's depth in plies, the deepest quiescence path, the amount
// taken from every extension of a move made at each ply, and whether a node
// of each remaining depth (in plies, minus one) may be split.
extern uint32_t g_uIterateDepth;
extern uint32_t g_uHardExtendLimit;
extern uint32_t g_uExtensionReduction[MAX_PLY_PER_SEARCH];
extern FLAG g_fCanSplit[MAX_PLY_PER_SEARCH];
// By colour: the last root score that fell inside its window, from that colour's side.
extern int32_t g_iRootScore[2];
// By ply: how many moves the node search picks with the history-weighted picker.
extern uint32_t g_uSearchSortLimits[MAX_PLY_PER_SEARCH];

// Searches the context's position deeper and deeper until something stops it;
// 0 with the move to play in mvRootMove, or the game-end code of a root
// without a legal move (nothing printed).
uint32_t Iterate(SEARCHER_THREAD_CONTEXT *ctx);
// One pass over the root moves with the window; INVALID_SCORE when stopped.
int32_t RootSearch(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta, uint32_t uDepth);
// The statistics block printed after the engine's move.
void PostMoveSearchReport(SEARCHER_THREAD_CONTEXT *ctx);
// Fills the per-ply sort limits; run once at start-up.
void InitializeSearchDepthArray();
// The iteration tables of depth d (in plies), as Iterate sets them.
void PrepareIterationTables(uint32_t d);
// The deepest iteration the current depth limit allows (1 to MAX_ITERATIONS).
uint32_t IterationLimit();
