// Extensions and reductions of the moves of the node search.
#pragma once

#include "position/board.h"
#include "system/types.h"

struct SEARCHER_THREAD_CONTEXT;

// Extensions in 64ths of a ply.
inline constexpr int32_t CHECK_EXTENSION = 64;
inline constexpr int32_t WEAK_CHECK_EXTENSION = 16;
inline constexpr int32_t PAWN_TO_SEVENTH_EXTENSION = 48;
inline constexpr int32_t ESCORTED_PAWN_TO_SEVENTH_EXTENSION = 64;
inline constexpr int32_t CAPTURE_ANSWERING_CHECK_EXTENSION = 64;
inline constexpr int32_t ENDGAME_EXTENSION = 64;
inline constexpr int32_t RECAPTURE_EXTENSION = 32;
// No move is extended by more than a ply.
inline constexpr int32_t MAX_MOVE_EXTENSION = 64;
// A reduced move is searched one ply shallower.
inline constexpr int32_t HISTORY_REDUCTION = -64;

// A checking side with at most this much material (king 32767 plus 300) gets the weak check extension.
inline constexpr uint32_t WEAK_CHECKER_MATERIAL = 33067;

// The move just made from the parent: its own extension added to *piExtension
// (the node's), capped at a ply and reduced by the ply's reduction.
void ComputeMoveExtension(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta, int32_t iIndex, int32_t iEval,
                          uint32_t uDepth, int32_t *piExtension);
// TRUE when a late quiet move of a null-window node is searched one ply less.
FLAG WeShouldDoHistoryPruning(int32_t iAlpha, int32_t iBeta, SEARCHER_THREAD_CONTEXT *ctx, uint32_t uDepth,
                              uint32_t uLegal, MOVE mv, int32_t iExtension);
// The expected material gain of a move, from its list entry (index -1: the hash move, from its word).
int32_t ComputeMoveScore(const SEARCHER_THREAD_CONTEXT *ctx, MOVE mv, int32_t iIndex);
