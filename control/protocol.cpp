// Handlers of the xboard/WinBoard protocol and of the engine's own commands.
#include "control/protocol.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "control/main.h"
#include "eval/eval.h"
#include "search/context.h"
#include "search/root.h"
#include "system/lock.h"
#include "system/unix.h"
#include "system/util.h"

GAME_MODE g_eModeBeforeAnalyze = GAME_MODE_FORCE;

static constexpr uint32_t MAX_DEPTH_LIMIT = 63;
static constexpr uint32_t ADVERTISED_MAX_DEPTH = 64;
static constexpr uint32_t CENTISECONDS_PER_SECOND = 100;

// Numeric arguments read as decimal; a text that is not a number reads as 0.
static uint32_t ArgToUnsigned(const char *sz) { return static_cast<uint32_t>(strtoul(sz, nullptr, 10)); }

#define UNUSED_COMMAND_ARGS \
    (void)szInput;          \
    (void)argc;             \
    (void)argv;             \
    (void)pos

COMMAND(MoveNowCommand) {
    UNUSED_COMMAND_ARGS;
    AtomicOr(&g_MoveTimer.bvFlags, TIMER_STOP_SEARCH);
    Trace("MOVE NOW COMMAND --> stop searching now\n");
}

COMMAND(AnalyzeProgressCommand) {
    UNUSED_COMMAND_ARGS;
    if (g_Options.eGameMode == GAME_MODE_ANALYZE) Trace("%s\n", g_Options.szAnalysisLine);
}

COMMAND(AcceptedCommand) { UNUSED_COMMAND_ARGS; }

COMMAND(AnalyzeCommand) {
    UNUSED_COMMAND_ARGS;
    if (g_Options.eGameMode != GAME_MODE_ANALYZE) {
        g_eModeBeforeAnalyze = g_Options.eGameMode;
        g_Options.eGameMode = GAME_MODE_ANALYZE;
    }
}

COMMAND(ExitCommand) {
    UNUSED_COMMAND_ARGS;
    if (g_Options.eGameMode == GAME_MODE_ANALYZE) g_Options.eGameMode = g_eModeBeforeAnalyze;
}

COMMAND(ComputerCommand) {
    UNUSED_COMMAND_ARGS;
    g_Options.fPlayingComputer = TRUE;
    Trace("tellics +alias whisper kib\n");
}

COMMAND(DrawCommand) { UNUSED_COMMAND_ARGS; }

COMMAND(EasyCommand) {
    UNUSED_COMMAND_ARGS;
    g_Options.fThinkOnOpponentsTime = FALSE;
}

COMMAND(HardCommand) {
    UNUSED_COMMAND_ARGS;
    g_Options.fThinkOnOpponentsTime = TRUE;
}

COMMAND(PostCommand) {
    UNUSED_COMMAND_ARGS;
    g_Options.fPostLines = TRUE;
}

COMMAND(NoPostCommand) {
    UNUSED_COMMAND_ARGS;
    g_Options.fPostLines = FALSE;
}

COMMAND(RatedCommand) {
    UNUSED_COMMAND_ARGS;
    g_Options.fRatedGame = TRUE;
}

COMMAND(UnratedCommand) {
    UNUSED_COMMAND_ARGS;
    g_Options.fRatedGame = FALSE;
}

COMMAND(XboardCommand) {
    UNUSED_COMMAND_ARGS;
    g_Options.fXboard = TRUE;
    Trace("\n\n");
}

COMMAND(PingCommand) {
    UNUSED_COMMAND_ARGS;
    if (argc > 1) Trace("pong %s\n", argv[1]);
}

COMMAND(ProtoverCommand) {
    UNUSED_COMMAND_ARGS;
    Trace("feature sigint=0 sigterm=0 myname=\"quorvel %s\" ping=1 setboard=1 playother=1 colors=0 time=1 "
          "analyze=1 pause=1 reuse=1 done=1\n",
          QUORVEL_VERSION);
}

COMMAND(HintCommand) {
    UNUSED_COMMAND_ARGS;
    NotImplemented(argv[0]);
}

COMMAND(VariantCommand) {
    UNUSED_COMMAND_ARGS;
    NotImplemented(argv[0]);
    Trace("tellics abort\n");
}

COMMAND(EditCommand) {
    UNUSED_COMMAND_ARGS;
    Trace("Error (obsolete command): %s\n", argv[0]);
    Trace("\nPlease upgrade your interface: it should send \"setboard\" to set up positions.\n");
}

COMMAND(RandomCommand) {
    UNUSED_COMMAND_ARGS;
    Trace("%u\n", static_cast<unsigned>(rand()));
}

COMMAND(VersionCommand) {
    UNUSED_COMMAND_ARGS;
    Banner();
}

COMMAND(QuitCommand) {
    UNUSED_COMMAND_ARGS;
    StopSearchAndWaitForHelpers();
}

// Prints how the clock is set up.
static void ClockReport() {
    switch (g_Options.eClockType) {
    case CLOCK_TYPE_FIXED:
        Trace("The move timer is fixed, %u sec / move.\n", g_Options.uSearchTimeLimit);
        break;
    case CLOCK_TYPE_NORMAL:
        if (g_Options.uMovesPerTimePeriod != 0) {
            Trace("The move timer is normal, %u moves / time period.\n", g_Options.uMovesPerTimePeriod);
        } else {
            Trace("The move timer is normal, finish entire game in allotted time.\n");
        }
        break;
    case CLOCK_TYPE_INCREMENT:
        Trace("The move timer is increment, additional %u sec / move.\n", g_Options.uSearchTimeLimit);
        break;
    case CLOCK_TYPE_NONE:
        Trace("The clock and move timer are disabled.\n");
        break;
    }
}

COMMAND(TimeCommand) {
    UNUSED_COMMAND_ARGS;
    if (argc > 1) {
        g_Options.uEngineClockSec = ArgToUnsigned(argv[1]) / CENTISECONDS_PER_SECOND;
        return;
    }
    Trace("My clock stands at %u sec remaining.\n", g_Options.uEngineClockSec);
    ClockReport();
}

COMMAND(OtimCommand) {
    UNUSED_COMMAND_ARGS;
    if (argc > 1) {
        g_Options.uOpponentClockSec = ArgToUnsigned(argv[1]) / CENTISECONDS_PER_SECOND;
        return;
    }
    Trace("My opponent's clock stands at %u sec remaining.\n", g_Options.uOpponentClockSec);
    ClockReport();
}

COMMAND(SearchTimeCommand) {
    UNUSED_COMMAND_ARGS;
    if (argc > 1) {
        g_Options.eClockType = CLOCK_TYPE_FIXED;
        g_Options.uSearchTimeLimit = ArgToUnsigned(argv[1]);
        return;
    }
    Trace("My clock stands at %u sec remaining.\n", g_Options.uEngineClockSec);
    ClockReport();
}

// Keeps only the decimal digits of a text (at most 255) and reads them.
static uint32_t OnlyDigits(const char *sz) {
    static char buf[256];
    size_t n = 0;
    for (const char *p = sz; *p && n < sizeof(buf) - 1; p++) {
        if (isdigit(static_cast<unsigned char>(*p))) buf[n++] = *p;
    }
    buf[n] = '\0';
    return ArgToUnsigned(buf);
}

COMMAND(LevelCommand) {
    UNUSED_COMMAND_ARGS;
    if (argc < 4) {
        Trace("Error (syntax): %s\n", argv[0]);
        return;
    }
    uint32_t uMoves = OnlyDigits(argv[1]);
    uint32_t uBase = OnlyDigits(argv[2]);
    uint32_t uIncrement = OnlyDigits(argv[3]);
    g_Options.uMovesPerTimePeriod = uMoves;
    g_Options.uSearchTimeLimit = uIncrement;
    g_Options.eClockType = (uIncrement != 0) ? CLOCK_TYPE_INCREMENT : CLOCK_TYPE_NORMAL;
    g_Options.uEngineClockSec = uBase * 60;

    uint32_t uEtime = uBase + (2 * uIncrement) / 3;
    Trace("etime = %u (clock %u and inc %u)\n", uEtime, uBase * 60, uIncrement);
    if (uEtime <= 6) {
        Trace("bullet game\n");
        g_Options.eGameSpeed = GAME_SPEED_BULLET;
    } else if (uEtime <= 14) {
        Trace("blitz game\n");
        g_Options.eGameSpeed = GAME_SPEED_BLITZ;
    } else {
        Trace("standard game\n");
        g_Options.eGameSpeed = GAME_SPEED_STANDARD;
    }
}

COMMAND(SearchDepthCommand) {
    UNUSED_COMMAND_ARGS;
    if (argc < 2) {
        Trace("Current maximum depth limit is %u ply.\nThe largest depth the engine can search to is %u ply.\n",
              g_Options.uSearchDepthLimit, ADVERTISED_MAX_DEPTH);
        return;
    }
    long lDepth = strtol(argv[1], nullptr, 10);
    if (lDepth == 0) {
        Trace("Error (illegal depth): %d\n", 0);
    } else if (lDepth < 0 || lDepth > static_cast<long>(MAX_DEPTH_LIMIT)) {
        Trace("Error (my max depth is %u): %u\n", MAX_DEPTH_LIMIT, static_cast<unsigned>(lDepth));
    } else {
        g_Options.uSearchDepthLimit = static_cast<uint32_t>(lDepth);
    }
}

// Commands that need the official game, the evaluation or the search.
COMMAND(BlackCommand) { UNUSED_COMMAND_ARGS; NotImplemented(argv[0]); }
COMMAND(WhiteCommand) { UNUSED_COMMAND_ARGS; NotImplemented(argv[0]); }
COMMAND(ForceCommand) { UNUSED_COMMAND_ARGS; NotImplemented(argv[0]); }
COMMAND(GoCommand) { UNUSED_COMMAND_ARGS; NotImplemented(argv[0]); }
COMMAND(PlayOtherCommand) { UNUSED_COMMAND_ARGS; NotImplemented(argv[0]); }
COMMAND(NewCommand) { UNUSED_COMMAND_ARGS; NotImplemented(argv[0]); }
COMMAND(NameCommand) {
    UNUSED_COMMAND_ARGS;
    if (argc > 1) {
        NotImplemented(argv[0]);
        return;
    }
    g_Options.fXboard = TRUE;
    Trace("\n\n");
}
COMMAND(RatingCommand) { UNUSED_COMMAND_ARGS; NotImplemented(argv[0]); }
COMMAND(UndoCommand) { UNUSED_COMMAND_ARGS; NotImplemented(argv[0]); }
COMMAND(RemoveCommand) { UNUSED_COMMAND_ARGS; NotImplemented(argv[0]); }
COMMAND(ResultCommand) { UNUSED_COMMAND_ARGS; NotImplemented(argv[0]); }
COMMAND(SetBoardCommand) { UNUSED_COMMAND_ARGS; NotImplemented(argv[0]); }
COMMAND(DumpCommand) { UNUSED_COMMAND_ARGS; NotImplemented(argv[0]); }
COMMAND(TestCommand) { UNUSED_COMMAND_ARGS; NotImplemented(argv[0]); }

COMMAND(EvalCommand) {
    UNUSED_COMMAND_ARGS;
    SEARCHER_THREAD_CONTEXT *ctx =
        static_cast<SEARCHER_THREAD_CONTEXT *>(SystemAllocateMemory(sizeof(SEARCHER_THREAD_CONTEXT)));
    InitializeSearcherContext(pos, ctx);
    int32_t iScore = Eval(ctx, -INFINITE_SCORE, INFINITE_SCORE);
    Trace("Static eval: %s\n", ScoreToString(iScore));
    SystemFreeMemory(ctx);
}
