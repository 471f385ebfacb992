// The 0x88 board: colours, piece codes, squares, packed moves and positions.
#pragma once

#include "system/bitboard.h"
#include "system/types.h"

// Colours; every per-colour array is indexed black first.
inline constexpr uint32_t BLACK = 0;
inline constexpr uint32_t WHITE = 1;
#define FLIP(color) ((color) ^ 1)

// Piece types and codes (code = type * 2 + colour).
typedef uint32_t PIECE;
inline constexpr PIECE EMPTY = 0;
inline constexpr PIECE PAWN = 1;
inline constexpr PIECE KNIGHT = 2;
inline constexpr PIECE BISHOP = 3;
inline constexpr PIECE ROOK = 4;
inline constexpr PIECE QUEEN = 5;
inline constexpr PIECE KING = 6;

inline constexpr PIECE BLACK_PAWN = 2;
inline constexpr PIECE WHITE_PAWN = 3;
inline constexpr PIECE BLACK_KNIGHT = 4;
inline constexpr PIECE WHITE_KNIGHT = 5;
inline constexpr PIECE BLACK_BISHOP = 6;
inline constexpr PIECE WHITE_BISHOP = 7;
inline constexpr PIECE BLACK_ROOK = 8;
inline constexpr PIECE WHITE_ROOK = 9;
inline constexpr PIECE BLACK_QUEEN = 10;
inline constexpr PIECE WHITE_QUEEN = 11;
inline constexpr PIECE BLACK_KING = 12;
inline constexpr PIECE WHITE_KING = 13;

#define PIECE_TYPE(p) ((p) >> 1)
#define PIECE_COLOR(p) ((p) & 1)
#define RELATIVE_PIECE(type, color) (((type) << 1) | (color))
#define IS_PAWN(p) (((p) & 0xE) == 2)
#define IS_KNIGHT(p) (((p) & 0xE) == 4)
#define IS_BISHOP(p) (((p) & 0xE) == 6)
#define IS_ROOK(p) (((p) & 0xE) == 8)
#define IS_QUEEN(p) (((p) & 0xE) == 10)
#define IS_KING(p) (((p) & 0xE) == 12)
#define IS_WHITE_PIECE(p) (((p) & 1) != 0)
#define IS_BLACK_PIECE(p) (((p) & 1) == 0)
#define IS_EMPTY(p) ((p) == EMPTY)
#define IS_OCCUPIED(p) ((p) != EMPTY)
#define IS_VALID_PIECE(p) (PIECE_TYPE(p) >= PAWN && PIECE_TYPE(p) <= KING)

// Piece values.
inline constexpr uint32_t VALUE_PAWN = 100;
inline constexpr uint32_t VALUE_KNIGHT = 300;
inline constexpr uint32_t VALUE_BISHOP = 300;
inline constexpr uint32_t VALUE_ROOK = 500;
inline constexpr uint32_t VALUE_QUEEN = 975;
inline constexpr uint32_t VALUE_KING = 32767;

// Squares: row * 16 + file with row 0 = rank 8; anything with a 0x88 bit is off the board.
typedef uint32_t COOR;
inline constexpr COOR ILLEGAL_SQUARE = 0x88;
#define IS_ON_BOARD(c) (((c) & 0x88) == 0)
#define FILE_OF(c) ((c) & 0x0F)
#define RANK_OF(c) (8 - ((c) >> 4))
#define SQUARE_FROM_FILE_RANK(f, r) (((8 - (r)) << 4) | (f))

// clang-format off
enum : COOR {
    A8 = 0x00, B8, C8, D8, E8, F8, G8, H8,
    A7 = 0x10, B7, C7, D7, E7, F7, G7, H7,
    A6 = 0x20, B6, C6, D6, E6, F6, G6, H6,
    A5 = 0x30, B5, C5, D5, E5, F5, G5, H5,
    A4 = 0x40, B4, C4, D4, E4, F4, G4, H4,
    A3 = 0x50, B3, C3, D3, E3, F3, G3, H3,
    A2 = 0x60, B2, C2, D2, E2, F2, G2, H2,
    A1 = 0x70, B1, C1, D1, E1, F1, G1, H1,
};
// clang-format on

// Move flag bits (bits 28-31 of a MOVE).
inline constexpr uint32_t MOVE_FLAG_SPECIAL = 1;
inline constexpr uint32_t MOVE_FLAG_MATE_KILLER = 2;
inline constexpr uint32_t MOVE_FLAG_ESCAPING_CHECK = 4;
inline constexpr uint32_t MOVE_FLAG_CHECKING = 8;

// A packed move; two moves are the same move when their low 28 bits agree.
union MOVE {
    uint32_t uMove;
    struct {
        uint32_t cFrom : 8;
        uint32_t cTo : 8;
        uint32_t pMoved : 4;
        uint32_t pCaptured : 4;
        uint32_t pPromoted : 4;
        uint32_t bvFlags : 4;
    };
};
static_assert(sizeof(MOVE) == 4, "a MOVE is one 32-bit word");

inline constexpr uint32_t MOVE_MASK_NO_FLAGS = 0x0FFFFFFF;
#define IS_SAME_MOVE(a, b) ((((a).uMove ^ (b).uMove) & MOVE_MASK_NO_FLAGS) == 0)
// The captured and promoted fields, the promoted one alone, and the special flag, in the move word.
inline constexpr uint32_t MOVE_CAPTURED_OR_PROMOTED_BITS = 0x0FF00000;
inline constexpr uint32_t MOVE_PROMOTED_BITS = 0x0F000000;
inline constexpr uint32_t MOVE_SPECIAL_BIT = MOVE_FLAG_SPECIAL << 28;
#define IS_CAPTURE_OR_PROMOTION(mv) (((mv).uMove & MOVE_CAPTURED_OR_PROMOTED_BITS) != 0)
#define IS_CASTLE(mv) (IS_KING((mv).pMoved) && ((mv).bvFlags & MOVE_FLAG_SPECIAL))
#define IS_PROMOTION(mv) ((mv).pPromoted != 0)
#define IS_ESCAPING_CHECK(mv) (((mv).bvFlags & MOVE_FLAG_ESCAPING_CHECK) != 0)
#define IS_CHECKING_MOVE(mv) (((mv).bvFlags & MOVE_FLAG_CHECKING) != 0)

inline MOVE MakeMoveWord(uint32_t uWord) {
    MOVE mv;
    mv.uMove = uWord;
    return mv;
}

inline constexpr uint32_t NULLMOVE_WORD = 0;
inline constexpr uint32_t HASHMOVE_WORD = 0x11118888;
inline constexpr uint32_t RECOGNMOVE_WORD = 0x22228888;
inline constexpr uint32_t DRAWMOVE_WORD = 0x33338888;
extern const MOVE NULLMOVE;
extern const MOVE HASHMOVE;
extern const MOVE RECOGNMOVE;
extern const MOVE DRAWMOVE;

// One evaluation attack word: who of one colour attacks one square.
typedef uint32_t ATTACK_BITV;

// One board cell; the off-board twin cell at square + 8 holds the square's
// two attack words (black, white) in the same two 32-bit words.
union SQUARE {
    struct {
        PIECE pPiece;
        uint32_t uListIndex;
    };
    ATTACK_BITV bvAttacks[2];
};
static_assert(sizeof(SQUARE) == 8, "a SQUARE is two 32-bit words");

// Castling rights.
inline constexpr uint32_t CASTLE_WHITE_SHORT = 1;
inline constexpr uint32_t CASTLE_WHITE_LONG = 2;
inline constexpr uint32_t CASTLE_BLACK_SHORT = 4;
inline constexpr uint32_t CASTLE_BLACK_LONG = 8;
inline constexpr uint32_t CASTLE_WHITE = CASTLE_WHITE_SHORT | CASTLE_WHITE_LONG;
inline constexpr uint32_t CASTLE_BLACK = CASTLE_BLACK_SHORT | CASTLE_BLACK_LONG;
inline constexpr uint32_t CASTLE_ALL = CASTLE_WHITE | CASTLE_BLACK;

inline constexpr uint32_t MAX_PAWNS = 8;
inline constexpr uint32_t MAX_PIECES = 16;
// Men of one colour, the king included: as many as the piece list holds, since every pawn may promote.
inline constexpr uint32_t MAX_MEN = MAX_PIECES;

struct POSITION {
    SQUARE rgSquare[128];
    uint64_t u64NonPawnSig;
    uint64_t u64PawnSig;
    uint32_t uToMove;
    uint32_t uFiftyMoveCount;
    FLAG fCastled[2];
    uint32_t bvCastleRights;
    COOR cEpSquare;
    COOR cPawnList[2][MAX_PAWNS];
    uint32_t uPawnMaterial[2];
    uint32_t uPawnCount[2];
    COOR cPieceList[2][MAX_PIECES];
    uint32_t uPieceMaterial[2];
    uint32_t uPieceCount[2][8];
    uint32_t uLightSqBishopCount[2];
    int32_t iMaterialBalance[2];
    // Working fields of the evaluation.
    COOR cTrapped[2];
    uint32_t uArmyScaler[2];
    uint32_t uClosedScaler;
    int32_t iScore[2];
    int32_t iTropism[2];
    int32_t iLastKingScore;
    COOR cPiece;
    uint32_t uMinorsAtHome[2];
    BITBOARD bbBishopColorNonStationary;
    uint32_t uKingDefects[2];
};

#define SIG(pos) ((pos)->u64NonPawnSig ^ (pos)->u64PawnSig)

// One entry of the square-relation table.
struct VECTOR_DELTA {
    uint8_t bvAttack[2];
    int8_t iStep;
    int8_t iBackStep;
};

struct PIECE_DATA {
    uint32_t uValue;
    uint32_t uValueInPawns;
    uint32_t uSpareValue;
    const char *szName;
};

// The start position; each "-" is one empty square.
extern const char *STARTING_POSITION_IN_FEN;

// FEN letters by piece code - 2, lower-case FEN letters by type, SAN letters by type - 1.
extern const char g_szPieceAbbrevs[];
extern const char g_chPieceTypeToAbbrev[];
extern const char g_cPieces[];

FLAG SetRootToInitialPosition();
const char *PieceAbbrev(PIECE p);
const char *CoorToString(COOR c);
const char *ColorToString(uint32_t uColor);
const char *CastleInfoString(uint32_t bvCastleRights);
