// Move text: classifying a word as a move, and moves in standard algebraic notation.
#pragma once

#include "position/board.h"

// What LooksLikeMove makes of a word.
inline constexpr uint32_t MOVE_TEXT_NONE = 0;
inline constexpr uint32_t MOVE_TEXT_COORDINATE = 1;
inline constexpr uint32_t MOVE_TEXT_SAN = 2;

// A stripped move keeps at most this many characters.
inline constexpr size_t MAX_STRIPPED_MOVE_CHARS = 8;

// The four castling moves as whole words.
inline constexpr uint32_t WHITE_SHORT_CASTLE_WORD = 0x100D7674;
inline constexpr uint32_t WHITE_LONG_CASTLE_WORD = 0x100D7274;
inline constexpr uint32_t BLACK_SHORT_CASTLE_WORD = 0x100C0604;
inline constexpr uint32_t BLACK_LONG_CASTLE_WORD = 0x100C0204;

FLAG LooksLikeFile(char ch);
FLAG LooksLikeRank(char ch);
// A file letter followed by a rank digit.
FLAG LooksLikeCoor(const char *sz);
// The text without "?!x+#-=", carriage returns and line feeds, at most
// eight characters, in a static buffer that the next call overwrites.
const char *StripMove(const char *szMove);
// MOVE_TEXT_COORDINATE, MOVE_TEXT_SAN or MOVE_TEXT_NONE.
uint32_t LooksLikeMove(const char *szWord);
// The single legal move that a SAN text names in the position, or NULLMOVE.
MOVE ParseMoveSan(const char *szWord, const POSITION *pos);
// The move a word names as SAN or as coordinate text, as LooksLikeMove
// classifies it; NULLMOVE when it names none.
MOVE ParseMoveText(const char *szWord, const POSITION *pos);
// The move (made from pos) in SAN in a static buffer; "ILLEGAL" when no
// form reads back as the move, nullptr for the null move.
const char *MoveToSan(MOVE mv, const POSITION *pos);
