// Start-up, the option record, the banner and the main loop.
#pragma once

#include "position/board.h"
#include "system/types.h"

enum CLOCK_TYPE : uint32_t {
    CLOCK_TYPE_NORMAL = 0,
    CLOCK_TYPE_FIXED = 1,
    CLOCK_TYPE_INCREMENT = 2,
    CLOCK_TYPE_NONE = 3,
};

enum GAME_SPEED : uint32_t {
    GAME_SPEED_UNKNOWN = 0,
    GAME_SPEED_BULLET = 1,
    GAME_SPEED_BLITZ = 2,
    GAME_SPEED_STANDARD = 3,
};

enum GAME_MODE : uint32_t {
    GAME_MODE_ENGINE_WHITE = 0,
    GAME_MODE_ENGINE_BLACK = 1,
    GAME_MODE_FORCE = 2,
    GAME_MODE_ANALYZE = 4,
};

inline constexpr size_t OPTION_TEXT_CHARS = 256;

// Every engine setting and mode; one instance, g_Options.
struct GAME_OPTIONS {
    uint32_t uEngineClockSec;
    uint32_t uOpponentClockSec;
    FLAG fRatedGame;
    FLAG fPlayingComputer;
    uint32_t uSearchDepthLimit;
    FLAG fThinkOnOpponentsTime;
    FLAG fPonderingNow;
    FLAG fThinkingNow;
    FLAG fPredictedMovePlayed;
    MOVE mvMoveToPonder;
    FLAG fPostLines;
    uint32_t uSearchTimeLimit;
    uint32_t uMovesPerTimePeriod;
    char szAnalysisLine[OPTION_TEXT_CHARS];
    FLAG fAnnounceOpening;
    int32_t iLastEval;
    uint64_t u64LastSearchNodes;
    char szLogfileName[OPTION_TEXT_CHARS];
    char szEGTBPath[OPTION_TEXT_CHARS];
    char szBookFileName[OPTION_TEXT_CHARS];
    uint32_t uSearcherThreads;
    uint32_t uHashEntries;
    FLAG fBatchMode;
    FLAG fVerbosePosting;
    FLAG fXboard;
    FLAG fStatusLine;
    CLOCK_TYPE eClockType;
    GAME_SPEED eGameSpeed;
    GAME_MODE eGameMode;
};

extern GAME_OPTIONS g_Options;

// The "--command" text followed by "\r\n"; emptied once it is queued.
inline constexpr size_t INITIAL_COMMAND_CHARS = 256;
inline constexpr size_t MAX_INITIAL_COMMAND_TEXT = 253;
extern char g_szInitialCommand[INITIAL_COMMAND_CHARS];

// Set once, by the input queue, when a line beginning with "quit" is queued;
// read with AtomicRead since the input thread writes it.
extern uint32_t g_fExitProgram;
extern uint32_t g_uInputThreadHandle;

// The default size of the main hash table in entries.
inline constexpr uint32_t DEFAULT_HASH_ENTRIES = 0x10000;

void InitializeOptions(int argc, char *argv[]);
void CleanupOptions();
FLAG MainProgramInitialization(int argc, char *argv[]);
FLAG MainProgramCleanup();
void BeginLogging();
void EndLogging();
FLAG PreGameReset(FLAG fResetBoard);
void Banner();

// Parses a "--hash" value into a main-table entry count (0 for none).
uint32_t ParseHashSize(const char *szValue);

// The program: start-up, main loop and shutdown; never returns.
[[noreturn]] void EngineMain(int argc, char *argv[]);
