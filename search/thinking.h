// Thinking lines and the text of principal variations.
#pragma once

#include <cstddef>

#include "position/board.h"
#include "system/types.h"

struct SEARCHER_THREAD_CONTEXT;

// The variation text and szLastPV hold at most this many bytes, terminator included.
inline constexpr size_t PV_TEXT_BYTES = 256;

// Reports a root move that beat alpha (inside the window or failing high),
// or a pass that failed low: keeps szLastPV and, while thinking with posting
// on, prints a thinking line.
void UtilPrintPV(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta, int32_t iScore, MOVE mv);
// The variation of the context's current ply in SAN, each move followed by a
// blank, possibly ended by a marker; a static buffer that the next call refills.
const char *WalkPV(SEARCHER_THREAD_CONTEXT *ctx);
// Appends the chain of moves the hash table holds from the context's
// position, using at most uRoom bytes of szText including the terminator.
void FinishPVTailFromHash(SEARCHER_THREAD_CONTEXT *ctx, char *szText, size_t uRoom);
