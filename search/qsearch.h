// The quiescence searches: captures, promotions and near the horizon checks.
#pragma once

#include "position/board.h"
#include "system/types.h"

struct SEARCHER_THREAD_CONTEXT;

// The side to move may stand pat on its static score.
int32_t QSearch(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta);
// The side to move has a trapped piece or one found en prise twice: no stand pat.
int32_t QSearchInDangerNoStandPat(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta);
// The side to move is in check: every evasion is searched, no stand pat.
int32_t QSearchFromCheckNoStandPat(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta);

// The gain a capture must promise to be searched: alpha less the static score and the positional margin.
int32_t QsearchGainThreshold(const SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iStatic);
// The move filter of the quiescence nodes: TRUE when the entry (move and
// ordering score) is worth searching under gain threshold iGain; fChecksCount
// lets a capture that is not gainful through on its check alone.
FLAG QsearchMoveIsWorthSearching(SEARCHER_THREAD_CONTEXT *ctx, MOVE mv, int32_t iSortValue, int32_t iGain,
                                 FLAG fChecksCount);
