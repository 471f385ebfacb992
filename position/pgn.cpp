// The official game written as PGN, PGN games cut out of a file, and a game
// text replayed into the official game. Files come from outside: lines of any
// length, a last game without an empty line after it, variations, comments
// and glyphs are all read without losing or inventing moves.
#include "position/pgn.h"

#include <cctype>
#include <initializer_list>
#include <cstring>
#include <strings.h>
#include <sys/types.h>

#include "control/main.h"
#include "position/fen.h"
#include "position/gamelist.h"
#include "position/san.h"
#include "system/unix.h"
#include "system/util.h"

// The white and black moves written on one line of movetext.
static constexpr uint32_t MOVES_PER_PGN_LINE = 11;
// The reader's line buffer; longer lines are read in several pieces.
static constexpr size_t PGN_LINE_BYTES = 2048;
// Only this many characters of a move token are read.
static constexpr size_t MOVE_TOKEN_CHARS = 15;
// Tag names and values are kept up to these lengths.
static constexpr size_t TAG_NAME_BYTES = 32;
static constexpr size_t TAG_VALUE_BYTES = 1024;
// A written tag value or comment is cut at this many characters.
static constexpr size_t WRITTEN_TEXT_CHARS = 255;

static const char *UNKNOWN_PLAYER = "?";
static const char *PGN_RESULT_COMMENT = "PGN game";

// ------------------------------------------------------------------------
// Writing.

// A tag value with quotes and backslashes escaped and control characters blanked.
static const char *EscapeTagValue(const char *sz, char *szOut, size_t uSize) {
    size_t n = 0;
    for (const char *p = sz; *p != '\0' && n + 2 < uSize; p++) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        if (ch == '"' || ch == '\\') szOut[n++] = '\\';
        szOut[n++] = iscntrl(ch) ? ' ' : *p;
    }
    szOut[n] = '\0';
    return szOut;
}

// One tag line with its value escaped.
static void WriteTag(const char *szName, const char *szValue) {
    char szEscaped[2 * WRITTEN_TEXT_CHARS + 1];
    Trace("[%s \"%s\"]\n", szName, EscapeTagValue(szValue, szEscaped, sizeof(szEscaped)));
}

// The comment as the text of one brace comment: an outer pair of braces
// dropped, inner braces turned into parentheses, line ends into blanks.
static const char *BraceCommentText(const char *sz, char *szOut, size_t uSize) {
    size_t uLen = strlen(sz);
    if (uLen >= 2 && sz[0] == '{' && sz[uLen - 1] == '}') {
        sz++;
        uLen -= 2;
    }
    size_t n = 0;
    for (size_t u = 0; u < uLen && n + 1 < uSize; u++) {
        char ch = sz[u];
        if (ch == '{') ch = '(';
        if (ch == '}') ch = ')';
        if (iscntrl(static_cast<unsigned char>(ch))) ch = ' ';
        szOut[n++] = ch;
    }
    szOut[n] = '\0';
    return szOut;
}

// The result as PGN writes it.
static const char *ResultText(int32_t iResult) {
    switch (iResult) {
    case RESULT_DRAW: return "1/2-1/2";
    case RESULT_WHITE_WON: return "1-0";
    case RESULT_BLACK_WON: return "0-1";
    default: return "*";
    }
}

// The FEN tag's text: the position as the reader reads it, with move number 1.
static void WriteSetUpTags() {
    const GAME_MOVE *pFirst = GetNthOfficialMoveRecord(0);
    char *szOwn = (pFirst == nullptr) ? PositionToFen(GetRootPosition()) : nullptr;
    const char *szFen = (pFirst != nullptr) ? pFirst->szFenBeforeMove : szOwn;
    char szTag[FEN_BUFFER_BYTES + 8];
    snprintf(szTag, sizeof(szTag), "%s", szFen);
    char *pLast = strrchr(szTag, ' ');
    if (pLast != nullptr) snprintf(pLast, sizeof(szTag) - static_cast<size_t>(pLast - szTag), " 1");
    WriteTag("SetUp", "1");
    WriteTag("FEN", szTag);
    if (szOwn != nullptr) SystemFreeMemory(szOwn);
}

// Tags, then the movetext eleven moves to a line, the comment and the result.
void DumpPgn() {
    const GAME_HEADER *h = &g_GameData.sHeader;
    char szNumber[16];
    Trace("[Event \"Computer Chess Game\"]\n");
    if (h->szLocation != nullptr) WriteTag("Site", h->szLocation);
    WriteTag("Date", SystemGetDateString());
    WriteTag("Round", "0");
    for (uint32_t uColor : {WHITE, BLACK}) {
        const char *szName = h->sPlayer[uColor].szName;
        WriteTag((uColor == WHITE) ? "White" : "Black", (szName != nullptr) ? szName : UNKNOWN_PLAYER);
    }
    WriteTag("Result", ResultText(h->iResult));
    for (uint32_t uColor : {WHITE, BLACK}) {
        if (h->sPlayer[uColor].uRating == 0) continue;
        snprintf(szNumber, sizeof(szNumber), "%u", h->sPlayer[uColor].uRating);
        WriteTag((uColor == WHITE) ? "WhiteElo" : "BlackElo", szNumber);
    }
    if (h->szInitialFen != nullptr) WriteSetUpTags();
    WriteTag("Time", SystemGetTimeString());
    Trace("\n");

    uint32_t uOnLine = 0;
    for (uint32_t n = 0;; n++) {
        const GAME_MOVE *pMove = GetNthOfficialMoveRecord(n);
        if (pMove == nullptr) break;
        if (IS_WHITE_PIECE(pMove->mv.pMoved)) {
            Trace("%2u. %s ", pMove->uNumber, pMove->szMoveInSan);
        } else {
            Trace("%s ", pMove->szMoveInSan);
        }
        if (++uOnLine == MOVES_PER_PGN_LINE) {
            Trace("\n");
            uOnLine = 0;
        }
    }
    if (h->szResultComment != nullptr) {
        char szComment[WRITTEN_TEXT_CHARS + 1];
        Trace("{%s} ", BraceCommentText(h->szResultComment, szComment, sizeof(szComment)));
    }
    Trace("%s\n", ResultText(h->iResult));
    Trace("\n");
    FlushLogFile();
}

// ------------------------------------------------------------------------
// Cutting games out of a file.

// One whole line of the file, however many pieces the buffer reads it in.
struct PGN_LINE {
    off_t lStart;
    bool fBlank;
    char cFirst;
    // Read as movetext: whether a brace comment is open at the line's end.
    bool fInCommentAfter;
};

// Follows the brace comments of movetext through one piece of a line. A ";"
// comment runs to the end of the line, so nothing after it opens a comment.
static void FollowComments(const char *sz, size_t uLen, bool *pfInComment, bool *pfInRestOfLine) {
    for (size_t u = 0; u < uLen; u++) {
        const char ch = sz[u];
        if (*pfInRestOfLine) {
            if (ch == '\n') *pfInRestOfLine = false;
        } else if (*pfInComment) {
            if (ch == '}') *pfInComment = false;
        } else if (ch == '{') {
            *pfInComment = true;
        } else if (ch == ';') {
            *pfInRestOfLine = true;
        }
    }
}

// FALSE at the end of the file or on a read error. fInComment says whether a
// brace comment is open before the line, were the line movetext.
static bool ReadWholeLine(FILE *pFile, bool fInComment, PGN_LINE *pLine) {
    char szBuffer[PGN_LINE_BYTES];
    pLine->lStart = ftello(pFile);
    pLine->fBlank = true;
    pLine->cFirst = '\0';
    bool fAny = false, fInRestOfLine = false;
    while (fgets(szBuffer, sizeof(szBuffer), pFile) != nullptr) {
        fAny = true;
        const size_t uLen = strlen(szBuffer);
        for (size_t u = 0; u < uLen && pLine->fBlank; u++) {
            if (!isspace(static_cast<unsigned char>(szBuffer[u]))) {
                pLine->fBlank = false;
                pLine->cFirst = szBuffer[u];
            }
        }
        FollowComments(szBuffer, uLen, &fInComment, &fInRestOfLine);
        if (uLen > 0 && szBuffer[uLen - 1] == '\n') break;
    }
    pLine->fInCommentAfter = fInComment;
    return fAny && pLine->lStart >= 0;
}

// The bytes from lStart to lEnd in a new block, the file left at lEnd.
static char *ReadGameText(FILE *pFile, off_t lStart, off_t lEnd) {
    const size_t uLen = static_cast<size_t>(lEnd - lStart);
    char *szGame = static_cast<char *>(SystemAllocateMemory(uLen + 1));
    if (fseeko(pFile, lStart, SEEK_SET) != 0 || fread(szGame, 1, uLen, pFile) != uLen) {
        SystemFreeMemory(szGame);
        return nullptr;
    }
    szGame[uLen] = '\0';
    return szGame;
}

// From the first tag line to the empty line after the movetext. Comments
// that run over line breaks are followed, so that a line of a comment that
// starts with "[" (a wrapped "[%clk ...]") is not taken for the next game.
char *ReadNextGameFromPgnFile(FILE *pFile) {
    enum { WAITING, TAGS, MOVES } eState = WAITING;
    off_t lGameStart = 0;
    bool fInComment = false;
    PGN_LINE sLine;
    for (;;) {
        if (!ReadWholeLine(pFile, fInComment, &sLine)) {
            // The last game of a file need not be followed by an empty line.
            if (eState == WAITING || ferror(pFile)) return nullptr;
            const off_t lEnd = ftello(pFile);
            return (lEnd > lGameStart) ? ReadGameText(pFile, lGameStart, lEnd) : nullptr;
        }
        switch (eState) {
        case WAITING:
            if (!sLine.fBlank && sLine.cFirst == '[') {
                lGameStart = sLine.lStart;
                eState = TAGS;
            }
            break;
        case TAGS:
            // Movetext may follow the tags without an empty line.
            if (sLine.fBlank || sLine.cFirst != '[') {
                eState = MOVES;
                fInComment = sLine.fInCommentAfter;
            }
            break;
        case MOVES:
            // An empty line ends the game, even inside a comment left open, and
            // so does the next game's first tag outside a comment.
            if (sLine.fBlank || (sLine.cFirst == '[' && !fInComment)) {
                return ReadGameText(pFile, lGameStart, sLine.lStart);
            }
            fInComment = sLine.fInCommentAfter;
            break;
        }
    }
}

// ------------------------------------------------------------------------
// Replaying a game text.

enum PGN_TOKEN_KIND { PGN_END, PGN_TAG, PGN_MOVE };

struct PGN_TOKEN {
    PGN_TOKEN_KIND eKind;
    char szName[TAG_NAME_BYTES];
    char szValue[TAG_VALUE_BYTES];
    char szMove[MOVE_TOKEN_CHARS + 1];
};

struct PGN_SCANNER {
    const char *szText;
    const char *p;
};

// Blanks and the characters that open or close other PGN elements end a token.
static bool EndsToken(char ch) {
    return ch == '\0' || isspace(static_cast<unsigned char>(ch)) || strchr("{}();[]$", ch) != nullptr;
}

// The line end (or text end) from p.
static const char *SkipToLineEnd(const char *p) {
    while (*p != '\0' && *p != '\n') p++;
    return p;
}

// Past the brace comment that starts at p, or at the end of the text when it is left open.
static const char *SkipBraceComment(const char *p) {
    const char *pEnd = strchr(p, '}');
    return (pEnd != nullptr) ? pEnd + 1 : p + strlen(p);
}

// Past the variation that starts at p, with the variations and comments nested in it.
static const char *SkipVariation(const char *p) {
    uint32_t uDepth = 0;
    while (*p != '\0') {
        switch (*p) {
        case '(': uDepth++; p++; break;
        case ')':
            p++;
            if (--uDepth == 0) return p;
            break;
        case '{': p = SkipBraceComment(p); break;
        case ';': p = SkipToLineEnd(p); break;
        default: p++; break;
        }
    }
    return p;
}

// Copies up to the end of the token into szOut (bounded); returns the end of the token.
static const char *CopyToken(const char *p, char *szOut, size_t uSize) {
    size_t n = 0;
    for (; !EndsToken(*p); p++) {
        if (n + 1 < uSize) szOut[n++] = *p;
    }
    szOut[n] = '\0';
    return p;
}

// Castling written with zeros, which starts like a move number.
static bool IsZeroCastle(const char *sz) {
    static const char *ZERO_CASTLES[] = {"0-0-0", "0-0"};
    for (const char *szCastle : ZERO_CASTLES) {
        const size_t uLen = strlen(szCastle);
        if (strncmp(sz, szCastle, uLen) != 0) continue;
        const char *pRest = sz + uLen;
        if (strspn(pRest, "+#!?") == strlen(pRest)) return true;
    }
    return false;
}

// Reads a tag whose "[" is at p; returns the text after its "]".
static const char *ReadTag(const char *p, PGN_TOKEN *pToken) {
    p++;
    while (*p == ' ' || *p == '\t') p++;
    size_t n = 0;
    for (; *p != '\0' && *p != ']' && *p != '"' && !isspace(static_cast<unsigned char>(*p)); p++) {
        if (n + 1 < sizeof(pToken->szName)) pToken->szName[n++] = *p;
    }
    pToken->szName[n] = '\0';
    while (*p == ' ' || *p == '\t') p++;
    n = 0;
    if (*p == '"') {
        for (p++; *p != '\0' && *p != '"'; p++) {
            if (*p == '\\' && (p[1] == '"' || p[1] == '\\')) p++;
            if (n + 1 < sizeof(pToken->szValue)) pToken->szValue[n++] = *p;
        }
    } else {
        for (; *p != '\0' && *p != ']'; p++) {
            if (n + 1 < sizeof(pToken->szValue)) pToken->szValue[n++] = *p;
        }
    }
    pToken->szValue[n] = '\0';
    const char *pClose = strchr(p, ']');
    return (pClose != nullptr) ? pClose + 1 : p + strlen(p);
}

// The next tag or move; comments, variations, glyphs, move numbers and results are passed over.
static PGN_TOKEN_KIND NextPgnToken(PGN_SCANNER *pScanner, PGN_TOKEN *pToken) {
    const char *p = pScanner->p;
    pToken->eKind = PGN_END;
    while (*p != '\0') {
        const char ch = *p;
        const bool fLineStart = (p == pScanner->szText || p[-1] == '\n');
        if (isspace(static_cast<unsigned char>(ch))) {
            p++;
        } else if (ch == ';' || (ch == '%' && fLineStart)) {
            p = SkipToLineEnd(p);
        } else if (ch == '{') {
            p = SkipBraceComment(p);
        } else if (ch == '(') {
            p = SkipVariation(p);
        } else if (ch == '$') {
            for (p++; isdigit(static_cast<unsigned char>(*p));) p++;
        } else if (ch == '[') {
            p = ReadTag(p, pToken);
            pToken->eKind = PGN_TAG;
            break;
        } else if (isalnum(static_cast<unsigned char>(ch))) {
            char szWord[TAG_VALUE_BYTES];
            const char *pEnd = CopyToken(p, szWord, sizeof(szWord));
            if (isdigit(static_cast<unsigned char>(ch)) && !IsZeroCastle(szWord)) {
                // A move number with its dots (the move may follow at once), or a result.
                const char *q = p;
                while (isdigit(static_cast<unsigned char>(*q))) q++;
                if (*q == '.') {
                    while (*q == '.') q++;
                    p = q;
                } else {
                    p = pEnd;
                }
                continue;
            }
            p = pEnd;
            // The en-passant remark is no move.
            if (strcasecmp(szWord, "e.p.") == 0 || strcasecmp(szWord, "ep") == 0) continue;
            // Only the first characters of a long token are read.
            const size_t uKeep = strnlen(szWord, MOVE_TOKEN_CHARS);
            memcpy(pToken->szMove, szWord, uKeep);
            pToken->szMove[uKeep] = '\0';
            pToken->eKind = PGN_MOVE;
            break;
        } else {
            // Result marks, stray closing brackets and anything else up to the next token.
            p++;
            while (!EndsToken(*p)) p++;
        }
    }
    pScanner->p = p;
    return pToken->eKind;
}

// The FEN tag's value, when the game has one before its first move.
static bool FindSetUpFen(const char *szGame, char *szFen, size_t uSize) {
    PGN_SCANNER sScanner = {szGame, szGame};
    static PGN_TOKEN s_Token;
    while (NextPgnToken(&sScanner, &s_Token) == PGN_TAG) {
        if (strcasecmp(s_Token.szName, "FEN") == 0) {
            snprintf(szFen, uSize, "%s", s_Token.szValue);
            return true;
        }
    }
    return false;
}

// The tags the official game keeps: the players and the result.
static void ApplyTag(const PGN_TOKEN *pToken) {
    GAME_HEADER *h = &g_GameData.sHeader;
    const bool fWhite = strcasecmp(pToken->szName, "White") == 0;
    if (fWhite || strcasecmp(pToken->szName, "Black") == 0) {
        char **pszName = &h->sPlayer[fWhite ? WHITE : BLACK].szName;
        if (*pszName != nullptr) SystemFreeMemory(*pszName);
        *pszName = SystemStrDup(pToken->szValue);
    } else if (strcasecmp(pToken->szName, "Result") == 0) {
        const char *v = pToken->szValue;
        if (strncmp(v, "1-0", 3) == 0) {
            SetGameResultAndDescription(RESULT_WHITE_WON, PGN_RESULT_COMMENT);
        } else if (strncmp(v, "0-1", 3) == 0) {
            SetGameResultAndDescription(RESULT_BLACK_WON, PGN_RESULT_COMMENT);
        } else if (strncmp(v, "1/2", 3) == 0) {
            SetGameResultAndDescription(RESULT_DRAW, PGN_RESULT_COMMENT);
        }
    }
}

// Plays one move token on the official game.
static bool PlayPgnMove(const char *szMove) {
    const POSITION *pos = GetRootPosition();
    const MOVE mv = ParseMoveText(szMove, pos);
    return mv.uMove != NULLMOVE_WORD && OfficiallyMakeMove(mv, 0) == TRUE;
}

FLAG LoadPgn(const char *szGame) {
    // Step 1. Setting the position must not print it.
    const FLAG fPostLines = g_Options.fPostLines;
    g_Options.fPostLines = FALSE;

    // Step 2. A new game, from the FEN tag when there is one.
    static char s_szFen[TAG_VALUE_BYTES];
    const bool fSetUp = FindSetUpFen(szGame, s_szFen, sizeof(s_szFen));
    FreeGameList();
    if (fSetUp && SetRootPosition(s_szFen) != TRUE) {
        Trace("Error in PGN(?)  Can't set up position \"%s\"\n", s_szFen);
        SetRootToInitialPosition();
        g_Options.fPostLines = fPostLines;
        return FALSE;
    }
    if (!fSetUp) SetRootToInitialPosition();

    // Step 3. Tags and moves in order.
    PGN_SCANNER sScanner = {szGame, szGame};
    static PGN_TOKEN s_Token;
    FLAG fResult = TRUE;
    for (;;) {
        const PGN_TOKEN_KIND eKind = NextPgnToken(&sScanner, &s_Token);
        if (eKind == PGN_END) break;
        if (eKind == PGN_TAG) {
            ApplyTag(&s_Token);
        } else if (!PlayPgnMove(s_Token.szMove)) {
            Trace("Error in PGN(?)  Can't play move \"%s\"\n", s_Token.szMove);
            fResult = FALSE;
            break;
        }
    }

    // Step 4.
    g_Options.fPostLines = fPostLines;
    return fResult;
}
