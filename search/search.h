// The full-width node search and the entry steps it shares with the quiescence search.
#pragma once

#include "position/board.h"
#include "system/types.h"

struct SEARCHER_THREAD_CONTEXT;

// Depths are counted in 64ths of a ply.
inline constexpr uint32_t ONE_PLY = 64;
inline constexpr int32_t ONE_PLY_SIGNED = 64;

// Score of the side to move at the node; meaningless once the search was
// stopped (callers test SearchMustStop before they use it).
int32_t Search(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta, uint32_t uDepth);
// TRUE when a recognized endgame ends the node, with its score in *piScore.
FLAG RecognizedCutoff(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta, FLAG fProbeEgtb, int32_t *piScore);
// The entry steps of every node; TRUE when the node is finished with *piScore.
FLAG CommonSearchInit(SEARCHER_THREAD_CONTEXT *ctx, int32_t *piAlpha, int32_t *piBeta, int32_t *piScore);
// Narrows the window to the mate scores still possible at this ply; TRUE when it closes.
FLAG MateDistancePruningCutoff(uint32_t uPly, FLAG fInCheck, int32_t *piScore, int32_t *piAlpha, int32_t *piBeta);
// Makes mv the head of the ply's principal variation, followed by the next ply's line.
void UpdatePV(SEARCHER_THREAD_CONTEXT *ctx, MOVE mv);
// TRUE when the outermost split this thread works under was cut off.
FLAG ThreadUnderTerminatingSplit(const SEARCHER_THREAD_CONTEXT *ctx);
// TRUE when the search must unwind: the stop bit, or (with helpers) a terminating split.
FLAG SearchMustStop(const SEARCHER_THREAD_CONTEXT *ctx);
// The null-move reduction in 64ths of a ply: 2 plies, or 3 with depth and material to spare.
uint32_t SelectNullmoveRFactor(const SEARCHER_THREAD_CONTEXT *ctx, uint32_t uDepth);
// Internal iterative deepening: rescores the ply's list by shallower searches; returns the best score.
int32_t RescoreMovesViaSearch(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uDepth, int32_t iAlpha, int32_t iBeta);
// Prints the current path with its evaluations; a debugging aid.
void DumpPlyInfoStack(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta);
