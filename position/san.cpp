// Move text: classifying a word as a move, and moves in standard algebraic
// notation. The writer tries its forms from the plainest to the fullest and
// keeps the first one that the parser reads back as the same move, so the two
// always agree.
#include "position/san.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "position/data.h"
#include "position/generate.h"
#include "position/ics.h"
#include "position/move.h"
#include "position/piece.h"
#include "search/context.h"

// Characters a move text may carry that name nothing.
static const char STRIPPED_CHARS[] = "?!x+#-=\r\n";
// The piece letters that LooksLikeMove accepts in front of a square.
static const char cPieces[] = "PNBRQK";
// Piece letters a promotion may name.
static const char SAN_PROMOTION_LETTERS[] = "NBRQ";

static constexpr size_t STRIPPED_BUFFER_BYTES = 10;
static constexpr size_t SAN_PARSE_BUFFER_BYTES = 256;
// The longest form ("Qa1xb2+", "eexd8=Q+") is eight characters; the parts together could be ten.
static constexpr size_t SAN_TEXT_BYTES = 16;
static constexpr size_t MIN_MOVE_CHARS = 2;
static constexpr size_t MAX_MOVE_CHARS = 7;
static constexpr uint32_t SAN_FORMS = 4;
static constexpr uint32_t LOW_16_BITS = 0xFFFF;

static char szStripped[STRIPPED_BUFFER_BYTES];

// A move text parses against its own copy of the position; the context is
// built once and then only given each new position.
static LIGHTWEIGHT_SEARCHER_CONTEXT s_SanContext;
static bool s_fSanContextReady = false;

// The parser's context, holding a copy of the position at ply 0.
static LIGHTWEIGHT_SEARCHER_CONTEXT *SanContext(const POSITION *pos) {
    LIGHTWEIGHT_SEARCHER_CONTEXT *ctx = &s_SanContext;
    if (!s_fSanContextReady) {
        InitializeLightweightSearcherContext(nullptr, ctx);
        s_fSanContextReady = true;
    }
    ctx->sPosition = *pos;
    ctx->uPly = 0;
    ctx->uPositional = INITIAL_POSITIONAL_ESTIMATE;
    return ctx;
}

// A file letter in either case.
FLAG LooksLikeFile(char ch) { return ((ch >= 'a' && ch <= 'h') || (ch >= 'A' && ch <= 'H')) ? TRUE : FALSE; }

// A rank digit.
FLAG LooksLikeRank(char ch) { return (ch >= '1' && ch <= '8') ? TRUE : FALSE; }

// A square name: file letter, then rank digit.
FLAG LooksLikeCoor(const char *sz) { return (LooksLikeFile(sz[0]) && LooksLikeRank(sz[1])) ? TRUE : FALSE; }

// Copies at most MAX_STRIPPED_MOVE_CHARS kept characters into a buffer of uSize bytes.
static void StripInto(char *szTarget, size_t uSize, const char *szMove) {
    size_t n = 0;
    const size_t uKeep = (uSize - 1 < MAX_STRIPPED_MOVE_CHARS) ? uSize - 1 : MAX_STRIPPED_MOVE_CHARS;
    for (const char *p = szMove; *p != '\0' && n < uKeep; p++) {
        if (strchr(STRIPPED_CHARS, *p) == nullptr) szTarget[n++] = *p;
    }
    szTarget[n] = '\0';
}

// The stripped text in the buffer LooksLikeMove shares.
const char *StripMove(const char *szMove) {
    StripInto(szStripped, sizeof(szStripped), szMove);
    return szStripped;
}

// One of the upper-case piece letters.
static bool IsSanPieceLetter(char ch) { return ch != '\0' && strchr(cPieces, ch) != nullptr; }

// A file letter as SAN writes it.
static bool IsLowerCaseFile(char ch) { return ch >= 'a' && ch <= 'h'; }

// The kind of move text a word is, judged on its stripped form.
uint32_t LooksLikeMove(const char *szWord) {
    StripMove(szWord);
    const char *s = szStripped;
    const size_t uLen = strlen(s);
    if (uLen < MIN_MOVE_CHARS || uLen > MAX_MOVE_CHARS) return MOVE_TEXT_NONE;

    // Castling: OO or OOO in either case, or written with zeros.
    if ((s[0] == '0' && s[1] == '0') || ((s[0] == 'O' || s[0] == 'o') && (s[1] == 'O' || s[1] == 'o'))) {
        return MOVE_TEXT_SAN;
    }
    // B4b6: a piece letter, a rank and a square is SAN, although "B4" also names a square.
    if (IsSanPieceLetter(s[0]) && LooksLikeRank(s[1]) && IsLowerCaseFile(s[2]) && LooksLikeRank(s[3])) {
        return MOVE_TEXT_SAN;
    }
    // e2e4, e7e8q: two squares first, anything may follow.
    if (uLen >= 4 && LooksLikeCoor(s) && LooksLikeCoor(s + 2)) return MOVE_TEXT_COORDINATE;
    // e4.
    if (uLen == 2 && LooksLikeCoor(s)) return MOVE_TEXT_SAN;
    // ed5 (exd5 stripped), 1d2.
    if ((LooksLikeRank(s[0]) || LooksLikeFile(s[0])) && LooksLikeCoor(s + 1)) return MOVE_TEXT_SAN;
    // Nf3, Nbd7, N1d2.
    if (IsSanPieceLetter(s[0])) {
        const char *r = s + 1;
        if (LooksLikeCoor(r)) return MOVE_TEXT_SAN;
        if (LooksLikeFile(r[0]) && LooksLikeCoor(r + 1)) return MOVE_TEXT_SAN;
        if (LooksLikeRank(r[0]) && LooksLikeCoor(r + 1)) return MOVE_TEXT_SAN;
    }
    // e8Q (e8=Q stripped).
    if (uLen == 3 && LooksLikeCoor(s) && IsSanPieceLetter(s[2])) return MOVE_TEXT_SAN;
    return MOVE_TEXT_NONE;
}

// The square of a file letter (either case) and a rank digit.
static COOR SquareFromText(const char *sz) {
    const uint32_t uFile = static_cast<uint32_t>(toupper(static_cast<unsigned char>(sz[0])) - 'A');
    return static_cast<COOR>((('8' - sz[1]) << 4) | uFile);
}

// Castling with every condition tested; NULLMOVE when one fails.
static MOVE ParseCastle(const POSITION *pos, bool fLong) {
    const uint32_t uSide = pos->uToMove;
    const uint32_t uEnemy = FLIP(uSide);
    const COOR cKing = (uSide == WHITE) ? E1 : E8;
    const PIECE pKing = RELATIVE_PIECE(KING, uSide);
    if (pos->rgSquare[cKing].pPiece != pKing || InCheck(pos, uSide)) return NULLMOVE;
    const SQUARE *b = pos->rgSquare;
    if (!fLong) {
        const uint32_t bvRight = (uSide == WHITE) ? CASTLE_WHITE_SHORT : CASTLE_BLACK_SHORT;
        const COOR cF = cKing + 1, cG = cKing + 2;
        if (!(pos->bvCastleRights & bvRight) || IS_OCCUPIED(b[cF].pPiece) || IS_OCCUPIED(b[cG].pPiece)) {
            return NULLMOVE;
        }
        if (IsAttacked(cF, pos, uEnemy) || IsAttacked(cG, pos, uEnemy)) return NULLMOVE;
        return MakeMoveWord((uSide == WHITE) ? WHITE_SHORT_CASTLE_WORD : BLACK_SHORT_CASTLE_WORD);
    }
    const uint32_t bvRight = (uSide == WHITE) ? CASTLE_WHITE_LONG : CASTLE_BLACK_LONG;
    const COOR cD = cKing - 1, cC = cKing - 2, cB = cKing - 3;
    if (!(pos->bvCastleRights & bvRight) || IS_OCCUPIED(b[cD].pPiece) || IS_OCCUPIED(b[cC].pPiece) ||
        IS_OCCUPIED(b[cB].pPiece)) {
        return NULLMOVE;
    }
    if (IsAttacked(cD, pos, uEnemy) || IsAttacked(cC, pos, uEnemy)) return NULLMOVE;
    return MakeMoveWord((uSide == WHITE) ? WHITE_LONG_CASTLE_WORD : BLACK_LONG_CASTLE_WORD);
}

// Whole texts equal apart from letter case.
static bool EqualsIgnoringCase(const char *a, const char *b) {
    for (; *a != '\0' && *b != '\0'; a++, b++) {
        if (toupper(static_cast<unsigned char>(*a)) != toupper(static_cast<unsigned char>(*b))) return false;
    }
    return *a == *b;
}

// The move word of a from- and to-square read from the board; NULLMOVE when it cannot be a move.
static MOVE BuildMoveFromBoard(const POSITION *pos, COOR cFrom, COOR cTo, PIECE pPromoted) {
    if (!IS_ON_BOARD(cFrom) || !IS_ON_BOARD(cTo)) return NULLMOVE;
    const PIECE pMoved = pos->rgSquare[cFrom].pPiece;
    if (IS_EMPTY(pMoved)) return NULLMOVE;
    PIECE pCaptured = pos->rgSquare[cTo].pPiece;
    if (IS_OCCUPIED(pCaptured) && PIECE_COLOR(pCaptured) == PIECE_COLOR(pMoved)) return NULLMOVE;
    uint32_t bvFlags = (pPromoted != 0) ? MOVE_FLAG_SPECIAL : 0;
    if (IS_PAWN(pMoved)) {
        if (cTo == pos->cEpSquare) {
            const int32_t iBehind = (pos->uToMove == WHITE) ? 16 : -16;
            const COOR cTaken = static_cast<COOR>(static_cast<int32_t>(cTo) + iBehind);
            if (!IS_ON_BOARD(cTaken)) return NULLMOVE;
            pCaptured = pos->rgSquare[cTaken].pPiece;
            if (pCaptured != RELATIVE_PIECE(PAWN, FLIP(pos->uToMove))) return NULLMOVE;
            bvFlags |= MOVE_FLAG_SPECIAL;
        }
        if (g_pDistance[static_cast<int32_t>(cFrom) - static_cast<int32_t>(cTo)] > 1) bvFlags |= MOVE_FLAG_SPECIAL;
    }
    MOVE mv = MakeMoveWord(MoveWord(cFrom, cTo, pMoved, pCaptured, pPromoted, bvFlags));
    return SanityCheckMove(pos, mv) ? mv : NULLMOVE;
}

// The single legal move a SAN text names; a text naming both squares is read from the board.
MOVE ParseMoveSan(const char *szWord, const POSITION *pos) {
    // Step 1. A bounded stripped copy that must read as SAN.
    char szMove[SAN_PARSE_BUFFER_BYTES];
    StripInto(szMove, sizeof(szMove), szWord);
    if (LooksLikeMove(szMove) != MOVE_TEXT_SAN) return NULLMOVE;

    // Step 2. Castling; a text that fails its conditions is refused below.
    MOVE mv = NULLMOVE;
    if (EqualsIgnoringCase(szMove, "OO") || strcmp(szMove, "00") == 0) {
        mv = ParseCastle(pos, false);
    } else if (EqualsIgnoringCase(szMove, "OOO") || strcmp(szMove, "000") == 0) {
        mv = ParseCastle(pos, true);
    }
    if (mv.uMove != NULLMOVE_WORD) return mv;

    // Steps 3 and 4. The piece letter.
    PIECE pType = PAWN;
    uint32_t uFromFile = ILLEGAL_SQUARE, uFromRank = ILLEGAL_SQUARE;
    PIECE pPromoted = EMPTY;
    const char *p = szMove;
    if (isupper(static_cast<unsigned char>(*p))) {
        const char *pLetter = strchr(g_cPieces, *p);
        if (pLetter != nullptr) pType = static_cast<PIECE>(pLetter - g_cPieces) + 1;
        p++;
    }

    // Step 5. Disambiguation up to the first square.
    for (;;) {
        if (*p == '\0') return NULLMOVE;
        if (LooksLikeCoor(p)) break;
        if (LooksLikeFile(*p)) {
            uFromFile = static_cast<uint32_t>(toupper(static_cast<unsigned char>(*p)) - 'A');
        } else if (LooksLikeRank(*p)) {
            uFromRank = static_cast<uint32_t>(*p - '0');
        } else {
            return NULLMOVE;
        }
        p++;
    }

    // Step 6. Both squares given: the move is read straight from the board.
    if (strlen(p) >= 4 && LooksLikeCoor(p + 2)) {
        mv = BuildMoveFromBoard(pos, SquareFromText(p), SquareFromText(p + 2), EMPTY);
    } else {
        const COOR cTo = SquareFromText(p);
        if (!IS_ON_BOARD(cTo)) return NULLMOVE;
        if (p[2] != '\0' && strchr(SAN_PROMOTION_LETTERS, p[2]) != nullptr) {
            pPromoted = RELATIVE_PIECE(static_cast<PIECE>(strchr(g_cPieces, p[2]) - g_cPieces) + 1, pos->uToMove);
        }

        // Steps 7 and 8. Exactly one legal move may match.
        LIGHTWEIGHT_SEARCHER_CONTEXT *ctx = SanContext(pos);
        const uint32_t uMode = InCheck(pos, pos->uToMove) ? GENERATE_ESCAPES : GENERATE_ALL_MOVES;
        GenerateMoves(ctx, NULLMOVE, uMode);
        const MOVE_STACK *pStack = &ctx->sMoveStack;
        if (pStack->uEnd[0] == pStack->uBegin[0]) return NULLMOVE;
        uint32_t uMatches = 0;
        COOR cFrom = ILLEGAL_SQUARE;
        for (uint32_t u = pStack->uBegin[0]; u < pStack->uEnd[0]; u++) {
            const MOVE mvGenerated = pStack->rgEntry[u].mvEntry;
            const COOR cGenFrom = mvGenerated.cFrom, cGenTo = mvGenerated.cTo;
            const PIECE pGenMoved = mvGenerated.pMoved, pGenPromoted = mvGenerated.pPromoted;
            if (PIECE_TYPE(pGenMoved) != pType || cGenTo != cTo || pGenPromoted != pPromoted) continue;
            if (uFromFile != ILLEGAL_SQUARE && FILE_OF(cGenFrom) != uFromFile) continue;
            if (uFromRank != ILLEGAL_SQUARE && RANK_OF(cGenFrom) != uFromRank) continue;
            if (MakeMove(ctx, mvGenerated)) {
                UnmakeMove(ctx, mvGenerated);
                uMatches++;
                cFrom = mvGenerated.cFrom;
            }
        }
        if (uMatches != 1) return NULLMOVE;

        // Step 9. The answer comes from the board.
        mv = BuildMoveFromBoard(pos, cFrom, cTo, pPromoted);
    }
    if (mv.uMove == NULLMOVE_WORD) return NULLMOVE;

    // Step 10. Replies to check are made with the full legality test.
    if (InCheck(pos, pos->uToMove)) mv.bvFlags |= MOVE_FLAG_ESCAPING_CHECK;
    return mv;
}

// The plainest SAN form that the parser reads back as the move.
const char *MoveToSan(MOVE mv, const POSITION *pos) {
    static char szTextMove[SAN_TEXT_BYTES];
    memset(szTextMove, 0, sizeof(szTextMove));
    if (mv.uMove == NULLMOVE_WORD) return nullptr;
    // Words that name no piece, or promote to none, are no move of any position.
    const PIECE pMoved = mv.pMoved, pPromoted = mv.pPromoted;
    if (!IS_VALID_PIECE(pMoved) || (pPromoted != 0 && !IS_VALID_PIECE(pPromoted))) {
        snprintf(szTextMove, sizeof(szTextMove), "ILLEGAL");
        return szTextMove;
    }
    const char *szCheck = IS_CHECKING_MOVE(mv) ? "+" : "";

    if (IS_CASTLE(mv)) {
        const char *szCastle = "ILLEGAL";
        if (mv.cTo == G1 || mv.cTo == G8) {
            szCastle = "O-O";
        } else if (mv.cTo == C1 || mv.cTo == C8) {
            szCastle = "O-O-O";
        } else {
            szCheck = "";
        }
        snprintf(szTextMove, sizeof(szTextMove), "%s%s", szCastle, szCheck);
        return szTextMove;
    }

    const bool fPawn = IS_PAWN(mv.pMoved);
    const char cFile = static_cast<char>('a' + FILE_OF(mv.cFrom));
    const char cRank = static_cast<char>('0' + RANK_OF(mv.cFrom));
    char szTo[3];
    snprintf(szTo, sizeof(szTo), "%s", CoorToString(mv.cTo));
    char szCapture[3] = {0, 0, 0};
    if (mv.pCaptured != 0) {
        if (fPawn) {
            szCapture[0] = cFile;
            szCapture[1] = 'x';
        } else {
            szCapture[0] = 'x';
        }
    }
    char szPromotion[3] = {0, 0, 0};
    if (mv.pPromoted != 0) {
        szPromotion[0] = '=';
        szPromotion[1] = g_cPieces[PIECE_TYPE(mv.pPromoted) - 1];
    }

    for (uint32_t uForm = 0; uForm < SAN_FORMS; uForm++) {
        char szPrefix[4] = {0, 0, 0, 0};
        size_t n = 0;
        if (fPawn) {
            if (uForm > 0) szPrefix[n++] = cFile;
        } else {
            szPrefix[n++] = g_cPieces[PIECE_TYPE(mv.pMoved) - 1];
            if (uForm == 1 || uForm == 3) szPrefix[n++] = cFile;
            if (uForm == 2 || uForm == 3) szPrefix[n++] = cRank;
        }
        snprintf(szTextMove, sizeof(szTextMove), "%s%s%s%s%s", szPrefix, szCapture, szTo, szPromotion, szCheck);
        const MOVE mvBack = ParseMoveSan(szTextMove, pos);
        if (mvBack.uMove != NULLMOVE_WORD && ((mvBack.uMove ^ mv.uMove) & LOW_16_BITS) == 0) return szTextMove;
    }
    snprintf(szTextMove, sizeof(szTextMove), "ILLEGAL");
    return szTextMove;
}

// A word such as B2b4 fits SAN and coordinates alike: it is SAN when a piece
// makes that move, else the coordinate move it also spells.
MOVE ParseMoveText(const char *szWord, const POSITION *pos) {
    switch (LooksLikeMove(szWord)) {
    case MOVE_TEXT_COORDINATE: return ParseMoveIcs(szWord, pos);
    case MOVE_TEXT_SAN: {
        const MOVE mv = ParseMoveSan(szWord, pos);
        if (mv.uMove != NULLMOVE_WORD) return mv;
        const char *s = StripMove(szWord);
        if (strlen(s) >= 4 && LooksLikeCoor(s) && LooksLikeCoor(s + 2)) return ParseMoveIcs(szWord, pos);
        return mv;
    }
    default: return NULLMOVE;
    }
}
