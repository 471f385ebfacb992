// FEN and EPD positions. The text comes from outside: the reader refuses any
// board that would not fit the board, the piece lists or the tables that
// generation and evaluation index with it.
#include "position/fen.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "position/data.h"
#include "position/piece.h"
#include "position/sig.h"
#include "system/unix.h"
#include "system/util.h"

static constexpr uint32_t BOARD_RANKS = 8;
static constexpr int32_t BOARD_FILES = 8;
// Squares counted past the end of a rank are capped here, however long the text.
static constexpr int32_t PAST_THE_RANK = BOARD_FILES + 1;
static constexpr uint32_t MAX_NON_KING_PIECES = MAX_PIECES - 1;
// The fifty-move counts a trailing word of an EPD line may set: a larger
// number there can be a move number.
static constexpr int32_t MIN_FIFTY_FROM_TEXT = 1;
static constexpr int32_t MAX_FIFTY_FROM_TEXT = 99;

// The characters that separate words.
static inline bool IsFenSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// The end of a word: a separator or the end of the text.
static inline bool EndsWord(char ch) { return ch == '\0' || IsFenSpace(ch); }

// A pointer into the text at its n-th word; the rest of the text follows it.
const char *FindChunk(const char *sz, uint32_t n) {
    if (n == 0) return sz;
    uint32_t uWord = 0;
    const char *p = sz;
    for (;;) {
        while (IsFenSpace(*p)) p++;
        if (*p == '\0') return nullptr;
        if (++uWord == n) return p;
        while (!EndsWord(*p)) p++;
    }
}

// The leading integer of a word (optional sign, digits), 0 when it starts otherwise.
static int32_t LeadingInteger(const char *p, bool *pfWholeWord) {
    int32_t iSign = 1;
    if (*p == '+' || *p == '-') {
        if (*p == '-') iSign = -1;
        p++;
    }
    int32_t iValue = 0;
    bool fDigits = false;
    while (*p >= '0' && *p <= '9') {
        fDigits = true;
        iValue = iValue * 10 + (*p - '0');
        if (iValue > FEN_NUMBER_CAP) iValue = FEN_NUMBER_CAP;
        p++;
    }
    if (pfWholeWord != nullptr) *pfWholeWord = fDigits && EndsWord(*p);
    return iSign * iValue;
}

// The counts a trailing number of an EPD line may set; others leave the count alone.
static bool IsFiftyFromText(int32_t i) { return i >= MIN_FIFTY_FROM_TEXT && i <= MAX_FIFTY_FROM_TEXT; }

// The fifty-move count from the trailing words. Two counters (FEN) give the
// half-move clock first, as written, 100 and more included; otherwise (EPD)
// the last word from 1 to 99 counts.
static void FenToPosition_DoFiftyOrEpdOpcodes(POSITION *pos, const char *szTrailing) {
    pos->uFiftyMoveCount = 0;
    if (szTrailing == nullptr) return;
    bool fFirstWhole = false, fSecondWhole = false;
    int32_t iFirst = LeadingInteger(szTrailing, &fFirstWhole);
    const char *szSecond = FindChunk(szTrailing, 2);
    if (szSecond != nullptr) LeadingInteger(szSecond, &fSecondWhole);
    if (fFirstWhole && fSecondWhole) {
        if (iFirst > 0) pos->uFiftyMoveCount = static_cast<uint32_t>(iFirst);
        return;
    }
    for (uint32_t n = 1;; n++) {
        const char *szWord = FindChunk(szTrailing, n);
        if (szWord == nullptr) break;
        int32_t i = LeadingInteger(szWord, nullptr);
        if (IsFiftyFromText(i)) pos->uFiftyMoveCount = static_cast<uint32_t>(i);
    }
}

// The piece code of a FEN letter, or EMPTY.
static PIECE PieceFromLetter(char ch) {
    const char *p = (ch != '\0') ? strchr(g_szPieceAbbrevs, ch) : nullptr;
    return (p != nullptr) ? static_cast<PIECE>(p - g_szPieceAbbrevs) + BLACK_PAWN : EMPTY;
}

// Running state of the board pass.
struct BOARD_READER {
    uint32_t uRank;
    int32_t iFile;
    uint32_t uNonKingPieces[2];
    uint32_t uPiecesByCode[14];
};

// Puts one piece on square c; FALSE (after a message) when the board cannot hold it.
static bool PlacePiece(POSITION *pos, BOARD_READER *pReader, COOR c, PIECE p) {
    const uint32_t uColor = PIECE_COLOR(p);
    if (IS_PAWN(p)) {
        if (RANK_OF(c) == 1 || RANK_OF(c) == BOARD_RANKS) {
            Trace("FenToPosition: Warning, pawn on the first or last rank.\n");
            return false;
        }
        if (pos->uPawnCount[uColor] == MAX_PAWNS) {
            Trace("FenToPosition: I can't handle more than %u pawns of one color, sorry.\n", MAX_PAWNS);
            return false;
        }
    } else if (IS_KING(p)) {
        if (IS_ON_BOARD(pos->cPieceList[uColor][0])) {
            Trace("_FenToPosition: I can't handle positions with more than one king, sorry.\n");
            return false;
        }
    } else if (pReader->uNonKingPieces[uColor] == MAX_NON_KING_PIECES) {
        Trace("FenToPosition: I can't handle more than %u pieces besides the king, sorry.\n", MAX_NON_KING_PIECES);
        return false;
    }
    // A pawn promotes into the piece list, which must still have room for it then.
    const uint32_t uMen =
        pos->uPawnCount[uColor] + pReader->uNonKingPieces[uColor] + (IS_ON_BOARD(pos->cPieceList[uColor][0]) ? 1 : 0);
    if (uMen == MAX_MEN) {
        Trace("FenToPosition: I can't handle more than %u men of one color, sorry.\n", MAX_MEN);
        return false;
    }

    SQUARE *pSquare = &pos->rgSquare[c];
    if (IS_PAWN(p)) {
        pSquare->uListIndex = pos->uPawnCount[uColor];
        pos->cPawnList[uColor][pos->uPawnCount[uColor]++] = c;
        pos->uPawnMaterial[uColor] += VALUE_PAWN;
    } else if (IS_KING(p)) {
        pSquare->uListIndex = 0;
        pos->cPieceList[uColor][0] = c;
        pos->uPieceMaterial[uColor] += g_PieceData[KING].uValue;
    } else {
        uint32_t uIndex = ++pReader->uNonKingPieces[uColor];
        pSquare->uListIndex = uIndex;
        pos->cPieceList[uColor][uIndex] = c;
        pos->uPieceMaterial[uColor] += g_PieceData[PIECE_TYPE(p)].uValue;
        if (IS_BISHOP(p) && ((c - (c >> 4)) & 1) == 0) pos->uLightSqBishopCount[uColor]++;
    }
    pSquare->pPiece = p;
    pReader->uPiecesByCode[p]++;
    return true;
}

// Field 1: the pieces, rank 8 first. FALSE when the board is refused.
static bool ReadBoard(POSITION *pos, BOARD_READER *pReader, const char *szBoard) {
    for (const char *p = szBoard; !EndsWord(*p); p++) {
        const char ch = *p;
        if (pReader->uRank >= BOARD_RANKS) {
            Trace("FenToPosition: Ignoring extra piece/board information.\n");
            break;
        }
        PIECE pPiece = PieceFromLetter(ch);
        if (pPiece != EMPTY) {
            if (pReader->iFile >= BOARD_FILES) {
                Trace("FenToPosition: Rank %u holds more than eight squares.\n", BOARD_RANKS - pReader->uRank);
                return false;
            }
            COOR c = (pReader->uRank << 4) | static_cast<COOR>(pReader->iFile);
            if (!PlacePiece(pos, pReader, c, pPiece)) return false;
            pReader->iFile++;
        } else if (ch == '/' || ch == '\\') {
            pReader->uRank++;
            pReader->iFile = 0;
        } else if (ch == '-') {
            pReader->iFile++;
        } else if (ch >= '0' && ch <= '9') {
            pReader->iFile += ch - '0';
        } else {
            Trace("FenToPosition: Ignoring bad piece '%c' in FEN information.\n", ch);
        }
        if (pReader->iFile > PAST_THE_RANK) pReader->iFile = PAST_THE_RANK;
    }
    return true;
}

// Field 2: the first w, W, - or b, B decides; white when none does.
static uint32_t ReadSideToMove(const char *szSide) {
    for (const char *p = szSide; !EndsWord(*p); p++) {
        if (*p == 'w' || *p == 'W' || *p == '-') return WHITE;
        if (*p == 'b' || *p == 'B') return BLACK;
        Trace("FenToPosition: Ignoring invalid side to move '%c'.\n", *p);
    }
    Trace("FenToPosition: Never figured out a side to move, defaulting to WHITE to move.\n");
    return WHITE;
}

// Field 3: a right is kept only when its king and rook stand on their home squares.
static uint32_t ReadCastleRights(const POSITION *pos, const char *szCastle) {
    struct CASTLE_LETTER {
        char ch;
        uint32_t bvRight;
        COOR cKing;
        PIECE pKing;
        COOR cRook;
        PIECE pRook;
    };
    static const CASTLE_LETTER LETTERS[] = {
        {'K', CASTLE_WHITE_SHORT, E1, WHITE_KING, H1, WHITE_ROOK},
        {'Q', CASTLE_WHITE_LONG, E1, WHITE_KING, A1, WHITE_ROOK},
        {'k', CASTLE_BLACK_SHORT, E8, BLACK_KING, H8, BLACK_ROOK},
        {'q', CASTLE_BLACK_LONG, E8, BLACK_KING, A8, BLACK_ROOK},
    };
    uint32_t bvRights = 0;
    for (const char *p = szCastle; !EndsWord(*p); p++) {
        if (*p == '-') continue;
        bool fKnown = false;
        for (const CASTLE_LETTER &l : LETTERS) {
            if (*p != l.ch) continue;
            fKnown = true;
            if (pos->rgSquare[l.cKing].pPiece == l.pKing && pos->rgSquare[l.cRook].pPiece == l.pRook) {
                bvRights |= l.bvRight;
            }
        }
        if (!fKnown) Trace("FenToPosition: Ignoring invalid castling option character '%c'.\n", *p);
    }
    return bvRights;
}

// The piece on a square, EMPTY for any index off the board.
static inline PIECE PieceAt(const POSITION *pos, int32_t c) {
    return (c >= 0 && c < 128 && IS_ON_BOARD(static_cast<COOR>(c))) ? pos->rgSquare[c].pPiece : EMPTY;
}

// Field 4: kept only when a double push of the other side just passed it and a pawn of the side to move can take.
static COOR ReadEpSquare(const POSITION *pos, const char *szEp) {
    if (szEp[0] == '-') return ILLEGAL_SQUARE;
    char szShown[3] = {szEp[0], EndsWord(szEp[1]) ? '\0' : szEp[1], '\0'};
    const char chFile = static_cast<char>(tolower(static_cast<unsigned char>(szEp[0])));
    const char chRank = szEp[1];
    const uint32_t uToMove = pos->uToMove;
    const char chFitting = (uToMove == WHITE) ? '6' : '3';
    if (chFile < 'a' || chFile > 'h' || chRank != chFitting) {
        Trace("FenToPosition: Ignoring bogus enpassant coord '%s'\n", szShown);
        return ILLEGAL_SQUARE;
    }
    const int32_t c = ('8' - chRank) * 16 + (chFile - 'a');
    // Toward the side that pushed: where its pawn stands now, then where it came from.
    const int32_t iBack = (uToMove == WHITE) ? 16 : -16;
    const PIECE pPushed = (uToMove == WHITE) ? BLACK_PAWN : WHITE_PAWN;
    const PIECE pTaker = (uToMove == WHITE) ? WHITE_PAWN : BLACK_PAWN;
    bool fValid = PieceAt(pos, c + iBack) == pPushed && IS_EMPTY(PieceAt(pos, c)) &&
                  IS_EMPTY(PieceAt(pos, c - iBack)) &&
                  (PieceAt(pos, c + iBack - 1) == pTaker || PieceAt(pos, c + iBack + 1) == pTaker);
    if (!fValid) {
        Trace("FenToPosition: Ignoring bogus en-passant coordinate '%c%c'\n", szEp[0], szEp[1]);
        return ILLEGAL_SQUARE;
    }
    return static_cast<COOR>(c);
}

// The only way a position is built from nothing.
FLAG FenToPosition(POSITION *pos, const char *szFen) {
    if (szFen == nullptr) return FALSE;
    const char *szBoard = FindChunk(szFen, 1);
    const char *szSide = FindChunk(szFen, 2);
    const char *szCastle = FindChunk(szFen, 3);
    const char *szEp = FindChunk(szFen, 4);
    if (szBoard == nullptr || szSide == nullptr || szCastle == nullptr || szEp == nullptr) return FALSE;

    // Built aside, so that a refused text leaves the caller's position as it was.
    POSITION s;
    memset(static_cast<void *>(&s), 0, sizeof(s));
    for (uint32_t c = BLACK; c <= WHITE; c++) {
        for (COOR &cSquare : s.cPawnList[c]) cSquare = ILLEGAL_SQUARE;
        for (COOR &cSquare : s.cPieceList[c]) cSquare = ILLEGAL_SQUARE;
    }
    BOARD_READER reader = {};
    if (!ReadBoard(&s, &reader, szBoard)) return FALSE;

    for (uint32_t c = BLACK; c <= WHITE; c++) {
        const bool fKing = IS_ON_BOARD(s.cPieceList[c][0]);
        s.uPieceCount[c][0] = reader.uNonKingPieces[c] + (fKing ? 1 : 0);
        for (PIECE t = KNIGHT; t <= KING; t++) s.uPieceCount[c][t] = reader.uPiecesByCode[RELATIVE_PIECE(t, c)];
    }
    if (!IS_ON_BOARD(s.cPieceList[BLACK][0]) || !IS_ON_BOARD(s.cPieceList[WHITE][0])) {
        Trace("FenToPosition: Warning, missing king location.\n");
        return FALSE;
    }

    s.uToMove = ReadSideToMove(szSide);
    if (InCheck(&s, FLIP(s.uToMove))) {
        Trace("FenToPosition: Warning, the side not to move is in check.\n");
        return FALSE;
    }
    s.bvCastleRights = ReadCastleRights(&s, szCastle);
    s.cEpSquare = ReadEpSquare(&s, szEp);
    FenToPosition_DoFiftyOrEpdOpcodes(&s, FindChunk(szFen, 5));

    s.u64NonPawnSig = ComputeSig(&s);
    s.u64PawnSig = ComputePawnSig(&s);
    s.iMaterialBalance[WHITE] = static_cast<int32_t>(s.uPawnMaterial[WHITE] + s.uPieceMaterial[WHITE]) -
                                static_cast<int32_t>(s.uPieceMaterial[BLACK] + s.uPawnMaterial[BLACK]);
    s.iMaterialBalance[BLACK] = -s.iMaterialBalance[WHITE];
    *pos = s;
    return TRUE;
}

// Reads into a scratch position, warnings and all.
FLAG LooksLikeFen(const char *szFen) {
    POSITION s;
    return FenToPosition(&s, szFen);
}

// Appends one character, keeping the last byte of the block for the terminator.
static void Append(char *szFen, size_t *puLen, char ch) {
    if (*puLen + 1 < FEN_BUFFER_BYTES) szFen[(*puLen)++] = ch;
}

// Writes a pending run of empty squares as one digit.
static void AppendEmptyCount(char *szFen, size_t *puLen, uint32_t *puEmpty) {
    if (*puEmpty != 0) Append(szFen, puLen, static_cast<char>('0' + *puEmpty));
    *puEmpty = 0;
}

// Board, side, castling, en passant, fifty-move count and a move number of 0.
char *PositionToFen(const POSITION *pos) {
    char *szFen = static_cast<char *>(SystemAllocateMemory(FEN_BUFFER_BYTES));
    size_t uLen = 0;
    uint32_t uEmpty = 0;
    for (COOR c = 0; c <= H1; c++) {
        if (!IS_ON_BOARD(c)) {
            AppendEmptyCount(szFen, &uLen, &uEmpty);
            if ((c & 7) == 0) Append(szFen, &uLen, '/');
            continue;
        }
        PIECE p = pos->rgSquare[c].pPiece;
        if (IS_EMPTY(p)) {
            uEmpty++;
            continue;
        }
        AppendEmptyCount(szFen, &uLen, &uEmpty);
        char ch = IS_VALID_PIECE(p) ? g_chPieceTypeToAbbrev[PIECE_TYPE(p)] : '?';
        if (IS_WHITE_PIECE(p)) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        Append(szFen, &uLen, ch);
    }
    AppendEmptyCount(szFen, &uLen, &uEmpty);
    snprintf(szFen + uLen, FEN_BUFFER_BYTES - uLen, " %c ", (pos->uToMove == WHITE) ? 'w' : 'b');
    uLen = strlen(szFen);
    snprintf(szFen + uLen, FEN_BUFFER_BYTES - uLen, "%s ", CastleInfoString(pos->bvCastleRights));
    uLen = strlen(szFen);
    snprintf(szFen + uLen, FEN_BUFFER_BYTES - uLen, "%s %u 0", CoorToString(pos->cEpSquare), pos->uFiftyMoveCount);
    return szFen;
}
