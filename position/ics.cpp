// Moves in coordinate notation.
#include "position/ics.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "position/generate.h"
#include "position/piece.h"
#include "position/san.h"

static constexpr size_t ICS_TEXT_BYTES = 10;
// Coordinate promotion letters; the letter at index i promotes to KNIGHT + i.
static const char szPieces[] = "nbrq";
// What a promotion writes, by piece type.
static const char ICS_PROMOTION_BY_TYPE[] = "__NBRQ_";
static constexpr uint32_t ONE_ROW = 16;

// From-square, to-square and an upper-case promotion letter.
const char *MoveToIcs(MOVE mv) {
    static char szTextMove[ICS_TEXT_BYTES];
    memset(szTextMove, 0, sizeof(szTextMove));
    if (mv.uMove == NULLMOVE_WORD) return nullptr;
    if (!IS_ON_BOARD(mv.cFrom) || !IS_ON_BOARD(mv.cTo)) return nullptr;
    szTextMove[0] = static_cast<char>('a' + FILE_OF(mv.cFrom));
    szTextMove[1] = static_cast<char>('0' + RANK_OF(mv.cFrom));
    szTextMove[2] = static_cast<char>('a' + FILE_OF(mv.cTo));
    szTextMove[3] = static_cast<char>('0' + RANK_OF(mv.cTo));
    if (mv.pPromoted != 0) {
        const PIECE pType = PIECE_TYPE(mv.pPromoted);
        if (pType < KNIGHT || pType > QUEEN) return nullptr;
        szTextMove[4] = ICS_PROMOTION_BY_TYPE[pType];
    }
    return szTextMove;
}

// The square of two characters, or ILLEGAL_SQUARE when they name none.
static COOR ReadSquare(const char *sz) {
    if (!LooksLikeCoor(sz)) return ILLEGAL_SQUARE;
    const uint32_t uFile = static_cast<uint32_t>(toupper(static_cast<unsigned char>(sz[0])) - 'A');
    return static_cast<COOR>((('8' - sz[1]) << 4) | uFile);
}

// The whole stripped text is a castling text, in letters (any case) or zeros.
static bool IsCastleText(const char *sz, const char *szLetters, const char *szZeros) {
    return strcasecmp(sz, szLetters) == 0 || strcmp(sz, szZeros) == 0;
}

// The move of a coordinate text after shallow checks; the official game tests the rest.
MOVE ParseMoveIcs(const char *szWord, const POSITION *pos) {
    // Step 1. The stripped text and whether the reply must escape check.
    char szMove[MAX_STRIPPED_MOVE_CHARS + 1];
    snprintf(szMove, sizeof(szMove), "%s", StripMove(szWord));
    const uint32_t uSide = pos->uToMove;
    const uint32_t bvInCheck = InCheck(pos, uSide) ? MOVE_FLAG_ESCAPING_CHECK : 0;

    // Step 2. The two squares.
    const size_t uLen = strlen(szMove);
    const COOR cFrom = (uLen >= 2) ? ReadSquare(szMove) : ILLEGAL_SQUARE;
    const COOR cTo = (uLen >= 4) ? ReadSquare(szMove + 2) : ILLEGAL_SQUARE;

    // Step 3. Castling, by its letters or by the king's two squares; the
    // squares count only for the king of the side to move.
    const COOR cHome = (uSide == WHITE) ? E1 : E8;
    const bool fOwnKingMoves = cFrom == cHome && pos->rgSquare[cHome].pPiece == RELATIVE_PIECE(KING, uSide);
    if (IsCastleText(szMove, "OO", "00") || (fOwnKingMoves && cTo == cHome + 2)) {
        const uint32_t bvRight = (uSide == WHITE) ? CASTLE_WHITE_SHORT : CASTLE_BLACK_SHORT;
        if (!(pos->bvCastleRights & bvRight)) return NULLMOVE;
        return MakeMoveWord((uSide == WHITE) ? WHITE_SHORT_CASTLE_WORD : BLACK_SHORT_CASTLE_WORD);
    }
    if (IsCastleText(szMove, "OOO", "000") || (fOwnKingMoves && cTo == cHome - 2)) {
        const uint32_t bvRight = (uSide == WHITE) ? CASTLE_WHITE_LONG : CASTLE_BLACK_LONG;
        if (!(pos->bvCastleRights & bvRight)) return NULLMOVE;
        return MakeMoveWord((uSide == WHITE) ? WHITE_LONG_CASTLE_WORD : BLACK_LONG_CASTLE_WORD);
    }

    // Step 4. Shallow checks of the squares and the men on them.
    if (!IS_ON_BOARD(cFrom) || !IS_ON_BOARD(cTo)) return NULLMOVE;
    const PIECE pMoved = pos->rgSquare[cFrom].pPiece;
    const PIECE pTarget = pos->rgSquare[cTo].pPiece;
    if (IS_EMPTY(pMoved) || PIECE_COLOR(pMoved) != uSide) return NULLMOVE;
    if (IS_OCCUPIED(pTarget) && PIECE_COLOR(pTarget) == uSide) return NULLMOVE;

    // Step 5. A piece's move is answered as it stands.
    MOVE mv = MakeMoveWord(MoveWord(cFrom, cTo, pMoved, pTarget, EMPTY, 0));
    mv.bvFlags = bvInCheck;
    if (!IS_PAWN(pMoved)) return mv;

    // Step 6. A pawn's promotion letter.
    if (szMove[4] != '\0') {
        const uint32_t uLastRow = (uSide == WHITE) ? 0 : 7;
        if ((cTo >> 4) != uLastRow) return NULLMOVE;
        const char *pLetter = strchr(szPieces, tolower(static_cast<unsigned char>(szMove[4])));
        if (pLetter == nullptr || *pLetter == '\0') return NULLMOVE;
        mv.pPromoted = RELATIVE_PIECE(KNIGHT + static_cast<PIECE>(pLetter - szPieces), uSide);
        mv.bvFlags = MOVE_FLAG_SPECIAL;
    }

    // Step 7. En passant takes the pawn behind the square.
    if (cTo == pos->cEpSquare) {
        const COOR cTaken = (uSide == WHITE) ? cTo + ONE_ROW : cTo - ONE_ROW;
        mv.pCaptured = IS_ON_BOARD(cTaken) ? pos->rgSquare[cTaken].pPiece : EMPTY;
        mv.bvFlags = MOVE_FLAG_SPECIAL;
    }

    // Step 8. A double step.
    const uint32_t uRowFrom = cFrom >> 4, uRowTo = cTo >> 4;
    const uint32_t uRows = (uRowFrom > uRowTo) ? uRowFrom - uRowTo : uRowTo - uRowFrom;
    if (uRows >= 2) mv.bvFlags = MOVE_FLAG_SPECIAL;
    return mv;
}
