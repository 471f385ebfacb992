// Engine variables and the set command.
#include "control/vars.h"

#include <cctype>
#include <cinttypes>
#include <cstring>
#include <strings.h>

#include "book/book.h"
#include "control/input.h"
#include "control/main.h"
#include "position/gamelist.h"
#include "position/ics.h"
#include "search/probe.h"
#include "search/root.h"
#include "system/lock.h"
#include "system/unix.h"
#include "system/util.h"

// Columns the name is padded to in every shown row.
static constexpr int NAME_COLUMNS = 28;
// Largest magnitudes of the 32-bit number types.
static constexpr uint64_t MAX_UNSIGNED_MAGNITUDE = 0xFFFFFFFFull;
static constexpr uint64_t MAX_POSITIVE_SIGNED = 0x7FFFFFFFull;
static constexpr uint64_t MAX_NEGATIVE_SIGNED = 0x80000000ull;

#define OPT(field) static_cast<void *>(&g_Options.field)
#define HEADER(field) static_cast<void *>(&g_GameData.sHeader.field)
#define PLAYER(color, field) static_cast<void *>(&g_GameData.sHeader.sPlayer[color].field)

// Reopens the tablebases from the new path; the registration takes the probe lock itself.
static FLAG ReopenTablebases() { return InitializeEGTB(); }

// clang-format off
const USER_VAR_ROW g_UserVarList[NUM_USER_VARS] = {
    {"AnnounceOpening",             "B", OPT(fAnnounceOpening),                  nullptr,          nullptr},
    {"BatchMode",                   "b", OPT(fBatchMode),                        nullptr,          nullptr},
    {"BlackPlayer",                 "*", PLAYER(BLACK, szName),                  nullptr,          nullptr},
    {"BlackRating",                 "U", PLAYER(BLACK, uRating),                 nullptr,          nullptr},
    {"BlackDescription",            "*", PLAYER(BLACK, szDescription),           nullptr,          nullptr},
    {"BlackIsComputer",             "B", PLAYER(BLACK, fIsComputer),             nullptr,          nullptr},
    {"BookFileName",                "S", OPT(szBookFileName),                    nullptr,          nullptr},
    {"BookProbeFailures",           "u", &g_uBookProbeFailures,                  nullptr,          nullptr},
    {"ComputerTimeRemainingSec",    "U", OPT(uEngineClockSec),                   nullptr,          nullptr},
    {"EGTBPath",                    "S", OPT(szEGTBPath),                        ReopenTablebases, nullptr},
    {"GameDescription",             "*", HEADER(szGameDescription),              nullptr,          nullptr},
    {"GameLocation",                "*", HEADER(szLocation),                     nullptr,          nullptr},
    {"GameIsRated",                 "B", HEADER(fGameIsRated),                   nullptr,          nullptr},
    {"GameResultComment",           "*", HEADER(szResultComment),                nullptr,          nullptr},
    {"LastEval",                    "I", OPT(iLastEval),                         nullptr,          nullptr},
    {"LogfileName",                 "S", OPT(szLogfileName),                     nullptr,          nullptr},
    {"MoveToPonder",                "m", OPT(mvMoveToPonder),                    nullptr,          nullptr},
    {"MovesPerTimePeriod",          "U", OPT(uMovesPerTimePeriod),               nullptr,          nullptr},
    {"OpponentTimeRemainingSec",    "U", OPT(uOpponentClockSec),                 nullptr,          nullptr},
    {"PendingInputEvents",          "u", nullptr,                                nullptr,          NumberOfPendingInputEvents},
    {"PonderingNow",                "b", OPT(fPonderingNow),                     nullptr,          nullptr},
    {"PostLines",                   "B", OPT(fPostLines),                        nullptr,          nullptr},
    {"SearchDepthLimit",            "U", OPT(uSearchDepthLimit),                 nullptr,          nullptr},
    {"SearchTimeLimit",             "U", OPT(uSearchTimeLimit),                  nullptr,          nullptr},
    {"SearchStartedTime",           "d", &g_MoveTimer.dStartTime,                nullptr,          nullptr},
    {"SearchSoftTimeLimit",         "d", &g_MoveTimer.dSoftTimeLimit,            nullptr,          nullptr},
    {"SearchHardTimeLimit",         "d", &g_MoveTimer.dHardTimeLimit,            nullptr,          nullptr},
    {"SearchNodesBetweenTimeCheck", "u", &g_MoveTimer.uNodeCheckMask,            nullptr,          nullptr},
    {"StatusLine",                  "B", OPT(fStatusLine),                       nullptr,          nullptr},
    {"ThinkOnOpponentsTime",        "B", OPT(fThinkOnOpponentsTime),             nullptr,          nullptr},
    {"ThinkingNow",                 "b", OPT(fThinkingNow),                      nullptr,          nullptr},
    {"TournamentMode",              "B", &g_fTournamentMode,                     nullptr,          nullptr},
    {"VerbosePosting",              "B", OPT(fVerbosePosting),                   nullptr,          nullptr},
    {"WhitePlayer",                 "*", PLAYER(WHITE, szName),                  nullptr,          nullptr},
    {"WhiteRating",                 "U", PLAYER(WHITE, uRating),                 nullptr,          nullptr},
    {"WhiteDescription",            "*", PLAYER(WHITE, szDescription),           nullptr,          nullptr},
    {"WhiteIsComputer",             "B", PLAYER(WHITE, fIsComputer),             nullptr,          nullptr},
    {"Xboard",                      "B", OPT(fXboard),                           nullptr,          nullptr},
};
// clang-format on

#undef OPT
#undef HEADER
#undef PLAYER

// The 32-bit words are read and written atomically: the searching threads may
// read them (and the evaluation writes LastEval) while "set" runs.
static uint32_t ReadWord(const USER_VAR_ROW *pRow) {
    if (pRow->pRead != nullptr) return pRow->pRead();
    return AtomicRead(static_cast<const uint32_t *>(pRow->pValue));
}

static void WriteWord(const USER_VAR_ROW *pRow, uint32_t u) { AtomicWrite(static_cast<uint32_t *>(pRow->pValue), u); }

// Reads an optional sign and at least one decimal digit, and nothing else; FALSE
// (after the error line) when the text is no such number or its size passes uMaxMagnitude.
static FLAG ReadDecimal(const char *szValue, uint64_t uMaxMagnitude, FLAG *pfNegative, uint64_t *puMagnitude) {
    const char *p = szValue;
    *pfNegative = FALSE;
    if (*p == '-' || *p == '+') {
        *pfNegative = (*p == '-') ? TRUE : FALSE;
        p++;
    }
    if (!isdigit(static_cast<unsigned char>(*p))) {
        Trace("Error (invalid value, must be a number): %s\n", szValue);
        return FALSE;
    }
    uint64_t u = 0;
    for (; isdigit(static_cast<unsigned char>(*p)); p++) {
        u = u * 10 + static_cast<uint64_t>(*p - '0');
        // Stop growing once too large, so any number of digits is safe.
        if (u > uMaxMagnitude) {
            Trace("Error (value out of range): %s\n", szValue);
            return FALSE;
        }
    }
    if (*p != '\0') {
        Trace("Error (invalid value, must be a number): %s\n", szValue);
        return FALSE;
    }
    *puMagnitude = u;
    return TRUE;
}

// FALSE (after the error line) when a text value is longer than a setting keeps.
static FLAG TextFits(const char *szValue) {
    if (strnlen(szValue, MAX_VALUE_CHARS + 1) > MAX_VALUE_CHARS) {
        Trace("Error (value too long, at most %zu characters): %s\n", MAX_VALUE_CHARS, szValue);
        return FALSE;
    }
    return TRUE;
}

static void ShowFlag(const USER_VAR_ROW *pRow) {
    Trace("%-*s => \"%s\"\n", NAME_COLUMNS, pRow->szName, (ReadWord(pRow) == TRUE) ? "TRUE" : "FALSE");
}

static void ShowUnsigned(const USER_VAR_ROW *pRow) {
    Trace("%-*s => %u\n", NAME_COLUMNS, pRow->szName, ReadWord(pRow));
}

static void ShowSigned(const USER_VAR_ROW *pRow) {
    Trace("%-*s => %d\n", NAME_COLUMNS, pRow->szName, static_cast<int32_t>(ReadWord(pRow)));
}

// Bounded by the buffer, so even an unterminated buffer is never read past its end.
static void ShowBuffer(const USER_VAR_ROW *pRow) {
    Trace("%-*s => \"%.*s\"\n", NAME_COLUMNS, pRow->szName, static_cast<int>(OPTION_TEXT_CHARS - 1),
          static_cast<const char *>(pRow->pValue));
}

static void ShowOwned(const USER_VAR_ROW *pRow) {
    const char *sz = *static_cast<char *const *>(pRow->pValue);
    Trace("%-*s => \"%s\"\n", NAME_COLUMNS, pRow->szName, (sz != nullptr) ? sz : "");
}

static void ShowMove(const USER_VAR_ROW *pRow) {
    MOVE mv;
    mv.uMove = ReadWord(pRow);
    const char *sz = MoveToIcs(mv);
    Trace("%-*s => \"%s\"\n", NAME_COLUMNS, pRow->szName, (sz != nullptr) ? sz : "");
}

static void ShowDouble(const USER_VAR_ROW *pRow) {
    Trace("%-*s => %f\n", NAME_COLUMNS, pRow->szName, *static_cast<const double *>(pRow->pValue));
}

static void SetFlag(const USER_VAR_ROW *pRow, const char *szValue) {
    switch (szValue[0]) {
    case 'T':
    case 't': WriteWord(pRow, TRUE); break;
    case 'F':
    case 'f': WriteWord(pRow, FALSE); break;
    default: Trace("Error (invalid value, must be TRUE or FALSE): %s\n", szValue); break;
    }
}

// A leading "-" wraps around, as an unsigned reading of a negative number does.
static void SetUnsigned(const USER_VAR_ROW *pRow, const char *szValue) {
    FLAG fNegative;
    uint64_t u;
    if (ReadDecimal(szValue, MAX_UNSIGNED_MAGNITUDE, &fNegative, &u) != TRUE) return;
    const uint32_t uWord = static_cast<uint32_t>(u);
    WriteWord(pRow, (fNegative == TRUE) ? 0u - uWord : uWord);
}

static void SetSigned(const USER_VAR_ROW *pRow, const char *szValue) {
    FLAG fNegative;
    uint64_t u;
    if (ReadDecimal(szValue, MAX_NEGATIVE_SIGNED, &fNegative, &u) != TRUE) return;
    if (fNegative != TRUE && u > MAX_POSITIVE_SIGNED) {
        Trace("Error (value out of range): %s\n", szValue);
        return;
    }
    const uint32_t uWord = static_cast<uint32_t>(u);
    WriteWord(pRow, (fNegative == TRUE) ? 0u - uWord : uWord);
}

// Sizes are powers of two; a negative number is no size.
static void SetPowerOfTwo(const USER_VAR_ROW *pRow, const char *szValue) {
    FLAG fNegative;
    uint64_t u;
    if (ReadDecimal(szValue, MAX_UNSIGNED_MAGNITUDE, &fNegative, &u) != TRUE) return;
    if (fNegative == TRUE || u == 0 || (u & (u - 1)) != 0) {
        const int64_t iValue = (fNegative == TRUE) ? -static_cast<int64_t>(u) : static_cast<int64_t>(u);
        Trace("Error (invalid size): %" PRId64 "\n", iValue);
        return;
    }
    WriteWord(pRow, static_cast<uint32_t>(u));
}

static void SetBuffer(const USER_VAR_ROW *pRow, const char *szValue) {
    if (TextFits(szValue) != TRUE) return;
    char *szBuffer = static_cast<char *>(pRow->pValue);
    const size_t uLength = strnlen(szValue, MAX_STORED_VALUE_CHARS);
    memcpy(szBuffer, szValue, uLength);
    szBuffer[uLength] = '\0';
}

static void SetOwned(const USER_VAR_ROW *pRow, const char *szValue) {
    if (TextFits(szValue) != TRUE) return;
    char **psz = static_cast<char **>(pRow->pValue);
    char *szOld = *psz;
    *psz = SystemStrDup(szValue);
    if (szOld != nullptr) SystemFreeMemory(szOld);
}

// How each type letter is shown and set; a lower-case letter shows as its
// upper-case one and is never set. A type without a set routine is read-only.
// Only a 32-bit word can be read through its owner's routine instead of an address.
struct USER_VAR_TYPE {
    char cType;
    bool fWord;
    void (*pShow)(const USER_VAR_ROW *pRow);
    void (*pSet)(const USER_VAR_ROW *pRow, const char *szValue);
};

// clang-format off
static const USER_VAR_TYPE USER_VAR_TYPES[] = {
    {'B', true,  ShowFlag,     SetFlag},
    {'U', true,  ShowUnsigned, SetUnsigned},
    {'I', true,  ShowSigned,   SetSigned},
    {'S', false, ShowBuffer,   SetBuffer},
    {'*', false, ShowOwned,    SetOwned},
    {'M', true,  ShowMove,     nullptr},
    {'D', false, ShowDouble,   nullptr},
    {'H', true,  ShowUnsigned, SetPowerOfTwo},
};
// clang-format on

// The type of a row, or nullptr for a letter that has none or a row with nothing to show.
static const USER_VAR_TYPE *TypeOfRow(const USER_VAR_ROW *pRow) {
    if (pRow->szType == nullptr) return nullptr;
    const char cType = static_cast<char>(toupper(static_cast<unsigned char>(pRow->szType[0])));
    for (const USER_VAR_TYPE &type : USER_VAR_TYPES) {
        if (type.cType != cType) continue;
        if (pRow->pValue == nullptr && (!type.fWord || pRow->pRead == nullptr)) return nullptr;
        return &type;
    }
    return nullptr;
}

static void ShowRow(const USER_VAR_ROW *pRow) {
    const USER_VAR_TYPE *pType = TypeOfRow(pRow);
    if (pType == nullptr) {
        Trace("%-*s => ???\n", NAME_COLUMNS, pRow->szName);
        return;
    }
    pType->pShow(pRow);
}

// Read-only rows are refused; so is one with nothing to write to.
static void SetRow(const USER_VAR_ROW *pRow, const char *szTypedName, const char *szValue) {
    const USER_VAR_TYPE *pType = TypeOfRow(pRow);
    if (pType == nullptr || pType->pSet == nullptr || islower(static_cast<unsigned char>(pRow->szType[0])) ||
        pRow->pValue == nullptr) {
        Trace("Error (variable is read only): %s\n", szTypedName);
        return;
    }
    pType->pSet(pRow, szValue);
}

// A row matches a text that begins its name, in any case.
static bool NameMatches(const char *szName, const char *szText) {
    return strncasecmp(szName, szText, strlen(szText)) == 0;
}

void SetUserVariables(const USER_VAR_ROW *pTable, uint32_t uRows, uint32_t argc, char *argv[]) {
    if (argc < 2) {
        for (uint32_t u = 0; u < uRows; u++) ShowRow(&pTable[u]);
        return;
    }
    const char *szText = argv[1];
    bool fMatched = false;
    for (uint32_t u = 0; u < uRows; u++) {
        const USER_VAR_ROW *pRow = &pTable[u];
        if (!NameMatches(pRow->szName, szText)) continue;
        fMatched = true;
        if (argc < 3) {
            ShowRow(pRow);
            continue;
        }
        SetRow(pRow, szText, argv[2]);
        // Runs whether or not the value was taken.
        if (pRow->pOnChange != nullptr) (void)pRow->pOnChange();
    }
    if (!fMatched) Trace("Error (invalid variable): %s\n", szText);
}

COMMAND(SetCommand) {
    (void)szInput;
    (void)pos;
    SetUserVariables(g_UserVarList, NUM_USER_VARS, argc, argv);
}
