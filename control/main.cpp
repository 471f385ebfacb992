// Start-up, options, the log file, the banner and the main loop.
#include "control/main.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <strings.h>
#include <unistd.h>

#include "book/book.h"
#include "control/command.h"
#include "control/input.h"
#include "position/data.h"
#include "position/gamelist.h"
#include "position/sig.h"
#include "search/context.h"
#include "search/dynamic.h"
#include "search/hash.h"
#include "search/poshash.h"
#include "search/probe.h"
#include "search/recogn.h"
#include "search/root.h"
#include "system/lock.h"
#include "system/unix.h"
#include "system/util.h"
#if QUORVEL_MP
#include "parallel/split.h"
#endif

#ifndef QUORVEL_BUILD_FLAGS
#define QUORVEL_BUILD_FLAGS "unknown"
#endif

GAME_OPTIONS g_Options;
char g_szInitialCommand[INITIAL_COMMAND_CHARS];
uint32_t g_fExitProgram = 0;
uint32_t g_uInputThreadHandle = 0xFFFFFFFF;

static constexpr uint32_t DEFAULT_CLOCK_SEC = 600;
static constexpr uint32_t DEFAULT_DEPTH_LIMIT = 63;
static constexpr uint32_t HASH_ENTRY_BYTES = 16;
static constexpr uint32_t MIN_HASH_ENTRIES = 4;
// Names of the backup sequence tried for a new log.
static constexpr uint32_t MAX_LOG_NAMES = 1000;

static void CopyText(char *szTarget, size_t uSize, const char *szSource) {
    snprintf(szTarget, uSize, "%s", szSource);
}

static void SetOptionDefaults() {
    memset(&g_Options, 0, sizeof(g_Options));
    g_Options.uEngineClockSec = DEFAULT_CLOCK_SEC;
    g_Options.uOpponentClockSec = DEFAULT_CLOCK_SEC;
    g_Options.uSearchDepthLimit = DEFAULT_DEPTH_LIMIT;
    g_Options.fThinkOnOpponentsTime = TRUE;
    g_Options.mvMoveToPonder = NULLMOVE;
    g_Options.fPostLines = TRUE;
    g_Options.fAnnounceOpening = TRUE;
    CopyText(g_Options.szLogfileName, sizeof(g_Options.szLogfileName), "quorvel.log");
    CopyText(g_Options.szEGTBPath, sizeof(g_Options.szEGTBPath), "C:\\egtb\\three;C:\\egtb\\four;C:\\egtb\\five");
    CopyText(g_Options.szBookFileName, sizeof(g_Options.szBookFileName), "book.bin");
    g_Options.uSearcherThreads = 1;
    g_Options.uHashEntries = DEFAULT_HASH_ENTRIES;
    g_Options.fVerbosePosting = TRUE;
    g_Options.fStatusLine = TRUE;
    g_Options.eClockType = CLOCK_TYPE_NONE;
    g_Options.eGameSpeed = GAME_SPEED_UNKNOWN;
    g_Options.eGameMode = GAME_MODE_FORCE;
}

// Sizes are computed in 64 bits and bounded by the machine's memory, so no
// value can wrap around or ask for a table the machine cannot hold.
static bool FitsInMemory(uint64_t u64Bytes) {
    uint64_t u64Physical = SystemPhysicalMemoryBytes();
    if (u64Bytes / HASH_ENTRY_BYTES > UINT32_MAX) return false;
    return u64Physical == 0 || u64Bytes <= u64Physical;
}

// A size that is refused says why in one line and leaves the table as it was.
static uint32_t RefuseHashSize(const char *szWhy, const char *szValue) {
    Trace("Error (%s): \"%s\"\n", szWhy, szValue);
    return g_Options.uHashEntries;
}

// The bytes of a size unit ("k", "m", "g"), or 0 for a character that is none.
static uint32_t HashUnitShift(char c) {
    switch (c) {
    case 'k': case 'K': return 10;
    case 'm': case 'M': return 20;
    case 'g': case 'G': return 30;
    default: return 0;
    }
}

uint32_t ParseHashSize(const char *szValue) {
    if (strcasecmp(szValue, "none") == 0 || strcasecmp(szValue, "no") == 0) return 0;

    const char *p = szValue;
    while (isdigit(static_cast<unsigned char>(*p))) p++;
    if (p == szValue) return RefuseHashSize("unrecognized size", szValue);
    errno = 0;
    const uint64_t u64Number = strtoull(szValue, nullptr, 10);
    if (errno == ERANGE) return RefuseHashSize("size too large", szValue);

    // A bare number counts entries; a number with a unit counts bytes.
    uint64_t u64Entries = u64Number;
    if (*p != '\0') {
        const uint32_t uShift = HashUnitShift(*p);
        if (uShift == 0) return RefuseHashSize("unrecognized size", szValue);
        if (u64Number > (UINT64_MAX >> uShift)) return RefuseHashSize("size too large", szValue);
        u64Entries = (u64Number << uShift) / HASH_ENTRY_BYTES;
    }
    if (u64Entries > UINT64_MAX / HASH_ENTRY_BYTES || !FitsInMemory(u64Entries * HASH_ENTRY_BYTES)) {
        return RefuseHashSize("size too large", szValue);
    }

    // A power of two, and at least one bucket of four entries.
    while (u64Entries & (u64Entries - 1)) u64Entries &= u64Entries - 1;
    if (u64Entries > 0 && u64Entries < MIN_HASH_ENTRIES) u64Entries = MIN_HASH_ENTRIES;
    return static_cast<uint32_t>(u64Entries);
}

#if QUORVEL_MP
static constexpr uint32_t MAX_SEARCHER_THREADS = 64;

// A whole number of searcher threads from 1 to 64; anything else is refused
// and leaves the count as it was.
static uint32_t ParseSearcherThreads(const char *szValue) {
    uint32_t uThreads = 0;
    const char *p = szValue;
    for (; isdigit(static_cast<unsigned char>(*p)) && uThreads <= MAX_SEARCHER_THREADS; p++) {
        uThreads = uThreads * 10 + static_cast<uint32_t>(*p - '0');
    }
    if (p == szValue || *p != '\0' || uThreads < 1 || uThreads > MAX_SEARCHER_THREADS) {
        Trace("Error (cpu count not 1 to %u): \"%s\"\n", MAX_SEARCHER_THREADS, szValue);
        return g_Options.uSearcherThreads;
    }
    return uThreads;
}

// Threads beyond the processors online would only take turns on them, and the
// clock runs on while a thread waits for its turn.
static void FitSearcherThreadsToProcessors() {
    const uint32_t uOnline = SystemProcessorsOnline();
    if (uOnline == 0 || g_Options.uSearcherThreads <= uOnline) return;
    Trace("--cpus %u: %u processors online, so %u searcher threads\n", g_Options.uSearcherThreads, uOnline, uOnline);
    g_Options.uSearcherThreads = uOnline;
}
#endif

static void UnknownArgument(const char *szArg) { Trace("Error (unknown argument): \"%s\"; try --help\n", szArg); }

static void Usage(const char *szProgram) {
    Trace("Usage: %s [--batch][--command][--hash arg][--egtbpath arg][--cpus arg]\n\n"
          "    --batch    : operate the engine without an input thread\n"
          "    --command  : specify an initial command\n"
          "    --hash     : indicate desired hash size (requires arg)\n"
          "    --cpus     : indicate the number of cpus (requires arg)\n"
          "    --egtbpath : supplies the egtb path to engine (requires arg)\n\n"
          "Example: %s --hash 256m --cpus 2\n\n",
          szProgram, szProgram);
}

void InitializeOptions(int argc, char *argv[]) {
    SetOptionDefaults();
    for (int i = 1; i < argc; i++) {
        const char *szArg = argv[i];
        const bool fHasValue = (i + 1 < argc);
#if QUORVEL_MP
        if (strcasecmp(szArg, "--cpus") == 0 && fHasValue) {
            g_Options.uSearcherThreads = ParseSearcherThreads(argv[++i]);
            continue;
        }
#endif
        if (strcasecmp(szArg, "--command") == 0 && fHasValue) {
            const char *szText = argv[++i];
            size_t uLen = strnlen(szText, MAX_INITIAL_COMMAND_TEXT);
            memcpy(g_szInitialCommand, szText, uLen);
            memcpy(g_szInitialCommand + uLen, "\r\n", 3);
        } else if (strcasecmp(szArg, "--hash") == 0 && fHasValue) {
            g_Options.uHashEntries = ParseHashSize(argv[++i]);
        } else if (strcasecmp(szArg, "--egtbpath") == 0 && fHasValue) {
            CopyText(g_Options.szEGTBPath, sizeof(g_Options.szEGTBPath), argv[++i]);
        } else if (strcasecmp(szArg, "--batch") == 0) {
            g_Options.fBatchMode = TRUE;
        } else if (strcasecmp(szArg, "--help") == 0) {
            Usage(argv[0]);
            exit(-1);
        } else {
            UnknownArgument(szArg);
        }
    }
#if QUORVEL_MP
    FitSearcherThreadsToProcessors();
#endif
}

void CleanupOptions() {}

// The first name of the backup sequence that nothing holds, created
// exclusively: engines started together in one folder each get a file of
// their own, and a name held by a pipe or a link is passed over.
static FILE *CreateFreeLogFile(const char *szName) {
    std::string sName = szName;
    for (uint32_t u = 0; u < MAX_LOG_NAMES; u++, sName = BackupFileName(sName)) {
        const int fd = SystemCreateNewFile(sName.c_str());
        if (fd >= 0) {
            FILE *pLog = fdopen(fd, "w+b");
            if (pLog == nullptr) close(fd);
            return pLog;
        }
        if (errno != EEXIST) {
            Bug("BeginLogging: creating %s failed, error=%d.\n", sName.c_str(), errno);
            return nullptr;
        }
    }
    return nullptr;
}

void BeginLogging() {
    if (FILE *pOld = ExchangeLogFile(nullptr)) {
        fflush(pOld);
        fflush(stdout);
        fclose(pOld);
    }
    BackupFile(g_Options.szLogfileName);
    FILE *pLog = CreateFreeLogFile(g_Options.szLogfileName);
    if (pLog == nullptr) {
        UtilPanic(FATAL_ACCESS_DENIED, nullptr, g_Options.szLogfileName, "write", nullptr, __FILE__, __LINE__);
    }
    ExchangeLogFile(pLog);
}

void EndLogging() {
    FILE *pLog = ExchangeLogFile(nullptr);
    if (pLog != nullptr) fflush(pLog);
    fflush(stdout);
    if (pLog != nullptr) fclose(pLog);
}

void Banner() {
    Trace("Quorvel %s (built on %s %s):\n", QUORVEL_VERSION, __DATE__, __TIME__);
    Trace("    A chess engine for xboard/WinBoard interfaces and the console.\n");
    Trace("Revision 314\n");
    Trace("    Compiler: g++ %s\n", __VERSION__);
    Trace("    Make profile used: %s\n", QUORVEL_BUILD_FLAGS);
#if QUORVEL_MP
    Trace("    Multiprocessor enabled; %u searcher thread%s\n", g_Options.uSearcherThreads,
          (g_Options.uSearcherThreads < 2) ? "" : "s");
#else
    Trace("    Single processor version\n");
#endif
    Trace("    Performance counters\n");
    Trace("    QCheckPlies: %u\n", 1u);
    Trace("    FutilityBase: %u\n", 25u);
    Trace("    IID R-factor: %u ply\n", 2u);
}

FLAG PreGameReset(FLAG fResetBoard) {
    if (fResetBoard) SetRootToInitialPosition();
    SetMyName();
    ClearDynamicMoveOrdering();
    ClearHashTable();
    ResetOpeningBook();
    return TRUE;
}

FLAG MainProgramInitialization(int argc, char *argv[]) {
    srand(static_cast<unsigned>(time(nullptr)));
    InitializeOptions(argc, argv);
    InitializeEGTB();
    InitializeSigSystem();
    InitializeInteriorNodeRecognizers();
    InitializeSearchDepthArray();
    InitializeWhiteSquaresTable();
    InitializeVectorDeltaTable();
    InitializeSwapTable();
    InitializeDistanceTable();
    InitializeOpeningBook();
    InitializeDynamicMoveOrdering();
    InitializeHashSystem();
    InitializePositionHashSystem();
#if QUORVEL_MP
    InitializeParallelSearch();
#endif
    SetRootToInitialPosition();
    SetMyName();
    ClearDynamicMoveOrdering();
    ClearHashTable();
    ResetOpeningBook();
    BeginLogging();
    return TRUE;
}

// Releases the subsystems in the order that shutdown needs.
static void ReleaseSubsystems() {
    CleanupOpeningBook();
    CleanupEGTB();
    CleanupDynamicMoveOrdering();
#if QUORVEL_MP
    CleanupParallelSearch();
#endif
    CleanupPositionHashSystem();
    CleanupHashSystem();
    EndLogging();
}

FLAG MainProgramCleanup() {
    ReleaseSubsystems();
    return TRUE;
}

// The game may be over before the engine moves: the opponent's move mated,
// stalemated or drew it by rule. The end is then declared and nothing is searched.
static uint32_t GameEndBeforeThinking() {
    static SEARCHER_THREAD_CONTEXT *s_pJudge = nullptr;
    if (s_pJudge == nullptr) {
        s_pJudge = static_cast<SEARCHER_THREAD_CONTEXT *>(SystemAllocateMemory(sizeof(SEARCHER_THREAD_CONTEXT)));
        InitializeSearcherContext(GetRootPosition(), s_pJudge);
    }
    return DeclareTerminalStates(s_pJudge);
}

// True when the engine gave the mate that ended the game.
static bool EngineGaveMate(uint32_t uCode) {
    return (uCode == 1 && g_Options.eGameMode == GAME_MODE_ENGINE_WHITE) ||
           (uCode == 2 && g_Options.eGameMode == GAME_MODE_ENGINE_BLACK);
}

void EngineMain(int argc, char *argv[]) {
    Trace("Setting up, please wait...\n");
    if (SystemDependentInitialization() != TRUE) {
        Trace("main: Operating system dependent init code failed, aborting.\n");
        exit(-1);
    }
    if (MainProgramInitialization(argc, argv) != TRUE) {
        Trace("main: Main program init code failed, aborting.\n");
        exit(-1);
    }
    Banner();
    if (g_Options.fBatchMode) {
        InitInputSystemInBatchMode();
    } else {
        g_uInputThreadHandle = InitInputSystemWithDedicatedThread();
    }

    static POSITION s_Board;
    while (AtomicRead(&g_fExitProgram) == 0) {
        s_Board = *GetRootPosition();
        uint32_t uCode = 0;
        switch (g_Options.eGameMode) {
        case GAME_MODE_ENGINE_WHITE:
        case GAME_MODE_ENGINE_BLACK: {
            uint32_t uEngineColor = (g_Options.eGameMode == GAME_MODE_ENGINE_WHITE) ? WHITE : BLACK;
            if (s_Board.uToMove == uEngineColor) {
                uCode = GameEndBeforeThinking();
                if (uCode == 0) uCode = Think(&s_Board);
                if (uCode == 0 && NumberOfPendingInputEvents() != 0 && AtomicRead(&g_fExitProgram) == 0) {
                    MakeStatusLine();
                    ParseUserInput(FALSE);
                }
            } else {
                uCode = g_Options.fThinkOnOpponentsTime ? Ponder(&s_Board) : 0;
                // When pondering moved the game on (the opponent's reply, or the
                // predicted reply and the engine's answer), the engine thinks or
                // ponders again at once instead of waiting for more input.
                const bool fGameMoved = SIG(GetRootPosition()) != SIG(&s_Board);
                if (uCode == 0 && AtomicRead(&g_fExitProgram) == 0 &&
                    !(fGameMoved && NumberOfPendingInputEvents() == 0)) {
                    MakeStatusLine();
                    ParseUserInput(FALSE);
                }
            }
            break;
        }
        default:
            MakeStatusLine();
            ParseUserInput(FALSE);
            break;
        }
        // A finished game is recorded before any queued line can act on it.
        if (uCode != 0) {
            if (EngineGaveMate(uCode)) Trace("computer mates\n");
            DumpPgn();
            g_Options.eGameMode = GAME_MODE_FORCE;
        }
    }

    Trace("MAIN THREAD: thread terminating.\n");
    ReleaseSubsystems();
    exit(0);
}
