// FEN and EPD positions.
#pragma once

#include "position/board.h"

// Size of the block PositionToFen returns; the text is at most one less.
inline constexpr size_t FEN_BUFFER_BYTES = 128;
// Larger numbers in the words after the board all read as this one: a FEN's
// half-move clock stays far from overflow however many moves follow, and the
// written FEN stays short.
inline constexpr int32_t FEN_NUMBER_CAP = 1000000;

// TRUE when the text reads as a position (it is read into a scratch position).
FLAG LooksLikeFen(const char *szFen);
// Builds pos from FEN or EPD text; FALSE, with pos unchanged, when the text is refused.
FLAG FenToPosition(POSITION *pos, const char *szFen);
// The position as FEN text in a new block that the caller frees with SystemFreeMemory.
char *PositionToFen(const POSITION *pos);
// The n-th whitespace-separated word of the text (n from 1), the text itself for 0, or nullptr.
const char *FindChunk(const char *sz, uint32_t n);
