// Board constants, the start position and the small text routines of diagnostics.
#include "position/board.h"

#include <cstdio>

#include "position/gamelist.h"

const MOVE NULLMOVE = {NULLMOVE_WORD};
const MOVE HASHMOVE = {HASHMOVE_WORD};
const MOVE RECOGNMOVE = {RECOGNMOVE_WORD};
const MOVE DRAWMOVE = {DRAWMOVE_WORD};

const char *STARTING_POSITION_IN_FEN = "rnbqkbnr/pppppppp/--------/8/8/--------/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

const char g_szPieceAbbrevs[] = "pPnNbBrRqQkK";
const char g_chPieceTypeToAbbrev[] = "_pnbrqk";
const char g_cPieces[] = "PNBRQK";

// Starts the official game from the standard position.
FLAG SetRootToInitialPosition() { return SetRootPosition(STARTING_POSITION_IN_FEN); }

// A two-character label of a piece for board dumps: ".K" for white, "*k" for black.
const char *PieceAbbrev(PIECE p) {
    static const char *TYPE_LETTERS = "-pnbrqk";
    static char buf[3];
    if (!IS_VALID_PIECE(p)) return "??";
    char c = TYPE_LETTERS[PIECE_TYPE(p)];
    buf[0] = IS_WHITE_PIECE(p) ? '.' : '*';
    buf[1] = IS_WHITE_PIECE(p) ? static_cast<char>(c - 'a' + 'A') : c;
    buf[2] = '\0';
    return buf;
}

// The name of a square ("e4"), or "-" for no square.
const char *CoorToString(COOR c) {
    static char buf[3];
    if (c >= 128 || !IS_ON_BOARD(c)) return "-";
    buf[0] = static_cast<char>('a' + FILE_OF(c));
    buf[1] = static_cast<char>('0' + RANK_OF(c));
    buf[2] = '\0';
    return buf;
}

// "BLACK" or "WHITE".
const char *ColorToString(uint32_t uColor) {
    static const char *szColor[2] = {"BLACK", "WHITE"};
    return szColor[uColor & 1];
}

// The castling rights as FEN letters, or "-" for none.
const char *CastleInfoString(uint32_t bvCastleRights) {
    static char buf[5];
    char *p = buf;
    if (bvCastleRights & CASTLE_WHITE_SHORT) *p++ = 'K';
    if (bvCastleRights & CASTLE_WHITE_LONG) *p++ = 'Q';
    if (bvCastleRights & CASTLE_BLACK_SHORT) *p++ = 'k';
    if (bvCastleRights & CASTLE_BLACK_LONG) *p++ = 'q';
    if (p == buf) *p++ = '-';
    *p = '\0';
    return buf;
}
