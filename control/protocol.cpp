// Handlers of the xboard/WinBoard protocol and of the engine's own commands.
#include "control/protocol.h"

#include <cctype>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "book/bookfile.h"
#include "control/main.h"
#include "eval/eval.h"
#include "eval/pawnhash.h"
#include "position/dump.h"
#include "position/fen.h"
#include "position/gamelist.h"
#include "position/generate.h"
#include "position/move.h"
#include "position/piece.h"
#include "position/san.h"
#include "position/see.h"
#include "position/sig.h"
#include "search/context.h"
#include "search/hash.h"
#include "search/root.h"
#include "system/lock.h"
#include "system/unix.h"
#include "system/util.h"

// Holds the mode to return to when analysis ends. AnalyzeCommand writes it and ExitCommand reads
// it; the initial value is force mode.
GAME_MODE g_eModeBeforeAnalyze = GAME_MODE_FORCE;

// The highest depth SearchDepthCommand accepts and the limit NewCommand restores, so "new" also
// cancels an earlier lower limit.
static constexpr uint32_t MAX_DEPTH_LIMIT = 63;
static constexpr uint32_t ADVERTISED_MAX_DEPTH = 64;
static constexpr uint32_t CENTISECONDS_PER_SECOND = 100;
static constexpr uint32_t MOVES_PER_GENERATE_LINE = 3;
static constexpr uint32_t BYTES_TO_MB_SHIFT = 20;
static constexpr uint64_t SECONDS_PER_MINUTE = 60;
static constexpr uint64_t MILLISECONDS_PER_SECOND = 1000;
// Fraction digits of an increment that count: milliseconds.
static constexpr uint32_t INCREMENT_FRACTION_DIGITS = 3;
// A game's expected time in minutes: the base plus forty moves' increments.
static constexpr uint64_t ETIME_GAME_MOVES = 40;
// Both bounds are inclusive and in whole minutes: an expected time of 6 is still bullet, 7 to 14
// is blitz, and 15 or more is standard.
static constexpr uint32_t BULLET_MAX_ETIME = 6;
static constexpr uint32_t BLITZ_MAX_ETIME = 14;

// A record's size for a "%u" field; every record here is far below 4 GB.
template <typename T> static unsigned SizeOf() { return static_cast<unsigned>(sizeof(T)); }

// Numeric arguments read as decimal; a text that is not a number reads as 0.
static uint32_t ArgToUnsigned(const char *sz) { return static_cast<uint32_t>(strtoul(sz, nullptr, 10)); }

// Reads the decimal digits at *pp into *pu64 and moves *pp past them; FALSE
// when there is no digit or the value passes u64Limit.
static bool ReadDigits(const char **pp, uint64_t u64Limit, uint64_t *pu64) {
    // Works on a copy of the cursor, so a failed read leaves both *pp and *pu64 as they were.
    // ReadLevelIncrement depends on that to tell a missing whole part from an oversized one.
    const char *p = *pp;
    uint64_t u64 = 0;
    for (; isdigit(static_cast<unsigned char>(*p)); p++) {
        u64 = u64 * 10 + static_cast<uint64_t>(*p - '0');
        // Testing after every digit keeps the sum from wrapping: the callers' limits fit in 32
        // bits, so the next multiplication by ten stays far inside 64 bits however long the text
        // is.
        if (u64 > u64Limit) return false;
    }
    if (p == *pp) return false;
    *pp = p;
    *pu64 = u64;
    return true;
}

// A clock value: nothing but decimal digits, within 32 bits (no sign, no fraction).
static bool ReadClockValue(const char *sz, uint32_t *pu) {
    // The end-of-text test after the digits is what rejects "12.5", "12s" and "12 ". An empty text
    // or "-5" already fails in ReadDigits, which needs a digit first.
    uint64_t u64 = 0;
    if (!ReadDigits(&sz, UINT32_MAX, &u64) || *sz != '\0') return false;
    *pu = static_cast<uint32_t>(u64);
    return true;
}

// A clock value for "time", "otim" or "st", or its error line and FALSE.
static bool ClockArgument(const char *sz, uint32_t *pu) {
    // The caller's variable is written only on success, so the handlers below assign to the
    // options only inside the true branch and a bad value keeps the old clock.
    if (ReadClockValue(sz, pu)) return true;
    Trace("Error (invalid time): %s\n", sz);
    return false;
}

// Expands to several statements without a final semicolon, so it belongs at the top of a braced
// handler body. The casts only silence warnings; a handler can still use any of the four arguments
// after it.
#define UNUSED_COMMAND_ARGS \
    (void)szInput;          \
    (void)argc;             \
    (void)argv;             \
    (void)pos

COMMAND(MoveNowCommand) {
    UNUSED_COMMAND_ARGS;
    // The stop is a request: a bit is added with an atomic OR, which keeps the other timer flags,
    // and the handler returns without waiting for a search to finish.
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
    // The test matters when "analyze" arrives twice: without it the second call would save
    // analysis mode as the mode to return to, and ExitCommand could no longer leave it.
    if (g_Options.eGameMode != GAME_MODE_ANALYZE) {
        g_eModeBeforeAnalyze = g_Options.eGameMode;
        g_Options.eGameMode = GAME_MODE_ANALYZE;
    }
}

COMMAND(ExitCommand) {
    UNUSED_COMMAND_ARGS;
    // Outside analysis the saved mode may be stale, so the command then changes nothing.
    if (g_Options.eGameMode == GAME_MODE_ANALYZE) g_Options.eGameMode = g_eModeBeforeAnalyze;
}

COMMAND(ComputerCommand) {
    UNUSED_COMMAND_ARGS;
    g_Options.fPlayingComputer = TRUE;
    // The "tellics" prefix asks the interface to pass the rest of the line on to the chess server.
    Trace("tellics +alias whisper kib\n");
}

// A draw offer changes no state and gets no reply.
COMMAND(DrawCommand) { UNUSED_COMMAND_ARGS; }

COMMAND(EasyCommand) {
    UNUSED_COMMAND_ARGS;
    // Clears only the option for thinking on the opponent's time; HardCommand sets it again.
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
    // The argument is echoed unchanged, because the interface matches the reply to the ping it
    // sent. A ping without an argument gets no reply.
    if (argc > 1) Trace("pong %s\n", argv[1]);
}

COMMAND(ProtoverCommand) {
    UNUSED_COMMAND_ARGS;
    // These features decide which commands the interface sends: ping=1 leads to PingCommand,
    // setboard=1 replaces the old "edit" with SetBoardCommand, and playother=1 allows
    // PlayOtherCommand. The adjacent literals form one output line, so a new feature needs a space
    // around it, and done=1 stays last since it ends the negotiation.
    Trace("feature sigint=0 sigterm=0 myname=\"quorvel %s\" ping=1 setboard=1 playother=1 colors=0 time=1 "
          "analyze=0 pause=0 reuse=1 done=1\n",
          QUORVEL_VERSION);
}

COMMAND(HintCommand) {
    UNUSED_COMMAND_ARGS;
    NotImplemented(argv[0]);
}

COMMAND(VariantCommand) {
    UNUSED_COMMAND_ARGS;
    NotImplemented(argv[0]);
    // After the local message, the interface is asked to send "abort" to the chess server, since
    // the game would be a variant.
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
    // uSearchTimeLimit has two meanings, chosen by the clock type: the whole time for a move when
    // fixed, and the increment per move when incremental. Code that changes one of the two fields
    // has to keep the other in step.
    switch (g_Options.eClockType) {
    case CLOCK_TYPE_FIXED:
        Trace("The move timer is fixed, %u sec / move.\n", g_Options.uSearchTimeLimit);
        break;
    case CLOCK_TYPE_NORMAL:
        // Zero moves per period stands for a single time allotment covering the whole game.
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
        uint32_t uCentiseconds = 0;
        // The protocol sends hundredths of a second and the option holds whole seconds, so "time
        // 12345" stores 123 and drops the remaining 45 hundredths.
        if (ClockArgument(argv[1], &uCentiseconds)) g_Options.uEngineClockSec = uCentiseconds / CENTISECONDS_PER_SECOND;
        return;
    }
    Trace("My clock stands at %u sec remaining.\n", g_Options.uEngineClockSec);
    ClockReport();
}

COMMAND(OtimCommand) {
    UNUSED_COMMAND_ARGS;
    if (argc > 1) {
        uint32_t uCentiseconds = 0;
        if (ClockArgument(argv[1], &uCentiseconds)) {
            // Same unit conversion as in TimeCommand, applied to the other player's clock.
            g_Options.uOpponentClockSec = uCentiseconds / CENTISECONDS_PER_SECOND;
        }
        return;
    }
    Trace("My opponent's clock stands at %u sec remaining.\n", g_Options.uOpponentClockSec);
    ClockReport();
}

COMMAND(SearchTimeCommand) {
    UNUSED_COMMAND_ARGS;
    if (argc > 1) {
        uint32_t uSeconds = 0;
        if (ClockArgument(argv[1], &uSeconds)) {
            // Unlike "time" and "otim", the value is already in seconds. Type and limit are set
            // together, and this replaces whatever clock a previous "level" had set up.
            g_Options.eClockType = CLOCK_TYPE_FIXED;
            g_Options.uSearchTimeLimit = uSeconds;
        }
        return;
    }
    Trace("My clock stands at %u sec remaining.\n", g_Options.uEngineClockSec);
    ClockReport();
}

// A base time, "minutes" or "minutes:seconds", in seconds.
static bool ReadLevelBase(const char *sz, uint64_t *pu64Seconds) {
    uint64_t u64Minutes = 0;
    uint64_t u64Seconds = 0;
    // The limit is 71582788 minutes, the most whole minutes whose seconds fit in 32 bits.
    if (!ReadDigits(&sz, UINT32_MAX / SECONDS_PER_MINUTE, &u64Minutes)) return false;
    if (*sz == ':') {
        sz++;
        const char *szSeconds = sz;
        // Seconds must be 0 to 59 and take one or two digits: "5:07" gives 307 and "5:7" the same,
        // while "5:60" fails on the value and "5:007" on the length.
        if (!ReadDigits(&sz, SECONDS_PER_MINUTE - 1, &u64Seconds) || sz - szSeconds > 2) return false;
    }
    if (*sz != '\0') return false;
    *pu64Seconds = u64Minutes * SECONDS_PER_MINUTE + u64Seconds;
    // The minute limit alone is not enough, as the seconds can still pass 32 bits: 71582788:15 is
    // exactly UINT32_MAX and is accepted, 71582788:16 is refused.
    return *pu64Seconds <= UINT32_MAX;
}

// An increment, seconds with an optional fraction, in milliseconds (later digits are dropped).
static bool ReadLevelIncrement(const char *sz, uint64_t *pu64Milliseconds) {
    uint64_t u64Whole = 0;
    // A failure here is not yet an error, because ".5" has no whole part. If the whole part was
    // too large, the cursor still stands on its first digit and the end-of-text test below refuses
    // the text.
    const bool fWhole = ReadDigits(&sz, UINT32_MAX, &u64Whole);
    uint64_t u64Fraction = 0;
    uint32_t uFractionDigits = 0;
    if (*sz == '.') {
        for (sz++; isdigit(static_cast<unsigned char>(*sz)); sz++, uFractionDigits++) {
            // Digits past the third are still counted and stepped over, so "2.12345" reads as 2123
            // ms and the cursor reaches the end of the text.
            if (uFractionDigits >= INCREMENT_FRACTION_DIGITS) continue;
            u64Fraction = u64Fraction * 10 + static_cast<uint64_t>(*sz - '0');
        }
    }
    // A digit is needed on at least one side of the point: "3." and ".5" pass, a lone "." or an
    // empty text does not.
    if (*sz != '\0' || (!fWhole && uFractionDigits == 0)) return false;
    // Pads a short fraction to milliseconds: "0.5" has collected 5 from one digit, and two more
    // rounds make it 500. With three or more digits the loop does not run.
    for (; uFractionDigits < INCREMENT_FRACTION_DIGITS; uFractionDigits++) u64Fraction *= 10;
    *pu64Milliseconds = u64Whole * MILLISECONDS_PER_SECOND + u64Fraction;
    return true;
}

COMMAND(LevelCommand) {
    UNUSED_COMMAND_ARGS;
    uint64_t u64Moves = 0;
    uint64_t u64BaseSeconds = 0;
    uint64_t u64IncrementMs = 0;
    // The empty text keeps argv from being read past its end when arguments are missing; the argc
    // test that follows then reports the syntax error.
    const char *szMoves = (argc >= 4) ? argv[1] : "";
    // Every argument is parsed into locals before an option is touched, so a malformed line leaves
    // the previous time control whole. The order also matters: the argc test must come first, as
    // the later reads use argv[2] and argv[3].
    if (argc < 4 || !ReadDigits(&szMoves, UINT32_MAX, &u64Moves) || *szMoves != '\0' ||
        !ReadLevelBase(argv[2], &u64BaseSeconds) || !ReadLevelIncrement(argv[3], &u64IncrementMs)) {
        Trace("Error (syntax): %s\n", argv[0]);
        return;
    }
    // The clock counts whole seconds: an increment below one second is none.
    const uint32_t uIncrement = static_cast<uint32_t>(u64IncrementMs / MILLISECONDS_PER_SECOND);
    const uint32_t uBaseSeconds = static_cast<uint32_t>(u64BaseSeconds);
    g_Options.uMovesPerTimePeriod = static_cast<uint32_t>(u64Moves);
    g_Options.uSearchTimeLimit = uIncrement;
    // The type follows the truncated increment: "level 0 5 0.5" gives a normal clock of 300
    // seconds, because 500 ms is zero whole seconds.
    g_Options.eClockType = (uIncrement != 0) ? CLOCK_TYPE_INCREMENT : CLOCK_TYPE_NORMAL;
    g_Options.uEngineClockSec = uBaseSeconds;

    // The estimate uses the untruncated milliseconds, so a fractional increment still counts
    // towards the game speed. For "level 0 5 12" it is 300000 + 40 * 12000 = 780000 ms, which is
    // 13 minutes and so blitz; "level 0 10 10" gives 1000 seconds, 16 minutes, standard.
    const uint64_t u64EtimeMs = u64BaseSeconds * MILLISECONDS_PER_SECOND + ETIME_GAME_MOVES * u64IncrementMs;
    const uint32_t uEtime = static_cast<uint32_t>(u64EtimeMs / (SECONDS_PER_MINUTE * MILLISECONDS_PER_SECOND));
    Trace("etime = %u (clock %u and inc %u)\n", uEtime, uBaseSeconds, uIncrement);
    if (uEtime <= BULLET_MAX_ETIME) {
        Trace("bullet game\n");
        g_Options.eGameSpeed = GAME_SPEED_BULLET;
    } else if (uEtime <= BLITZ_MAX_ETIME) {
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
    // A text that is not a number also reads as 0 and ends here, so the accepted range is 1 to
    // MAX_DEPTH_LIMIT.
    if (lDepth == 0) {
        Trace("Error (illegal depth): %d\n", 0);
    } else if (lDepth < 0 || lDepth > static_cast<long>(MAX_DEPTH_LIMIT)) {
        Trace("Error (my max depth is %u): %u\n", MAX_DEPTH_LIMIT, static_cast<unsigned>(lDepth));
    } else {
        g_Options.uSearchDepthLimit = static_cast<uint32_t>(lDepth);
    }
}

// The engine's record moves to the colour it is to play, then the mode changes.
static void EnginePlays(uint32_t uColor) {
    // The game record and the mode both say which colour the engine has, so the handlers that hand
    // the engine a side go through here to change them together.
    TellGamelistThatIPlayColor(uColor);
    g_Options.eGameMode = (uColor == WHITE) ? GAME_MODE_ENGINE_WHITE : GAME_MODE_ENGINE_BLACK;
}

// Sets the side to move of the official root and keeps the game in step with
// it; an en-passant chance belonged to the old side to move and goes.
static void SetSideToMove(POSITION *pos, uint32_t uColor) {
    pos->cEpSquare = ILLEGAL_SQUARE;
    pos->uToMove = uColor;
    // The signature is computed from the position as it now stands, so the two writes above have
    // to come first; otherwise it would describe the old side to move.
    pos->u64NonPawnSig = ComputeSig(pos);
    g_uToMove = uColor;
}

// "white" and "black": the given side to move, the engine on the other. A
// king of the side not to move in check could be taken, so that is refused.
static void SideToMoveCommand(POSITION *pos, uint32_t uColor, const char *szCommand) {
    // Tested before anything is changed, so a refused command leaves mode, record and position
    // alone.
    if (InCheck(pos, FLIP(uColor))) {
        Trace("Error (side not to move would be in check): %s\n", szCommand);
        return;
    }
    // For "white" this gives the engine Black and the mode GAME_MODE_ENGINE_BLACK, with White to
    // move: the engine waits for its opponent.
    EnginePlays(FLIP(uColor));
    SetSideToMove(pos, uColor);
}

COMMAND(BlackCommand) {
    UNUSED_COMMAND_ARGS;
    SideToMoveCommand(pos, BLACK, argv[0]);
}

COMMAND(WhiteCommand) {
    UNUSED_COMMAND_ARGS;
    SideToMoveCommand(pos, WHITE, argv[0]);
}

COMMAND(ForceCommand) {
    UNUSED_COMMAND_ARGS;
    TellGamelistThatIPlayColor(BLACK);
    // No side is to be played by the engine in this mode; the side to move on the board is left as
    // it is.
    g_Options.eGameMode = GAME_MODE_FORCE;
}

COMMAND(GoCommand) {
    UNUSED_COMMAND_ARGS;
    // The engine takes the side whose turn it is, so the next move is its own. PlayOtherCommand
    // gives it the opposite side, which leaves the opponent to move.
    EnginePlays(pos->uToMove);
}

COMMAND(PlayOtherCommand) {
    UNUSED_COMMAND_ARGS;
    EnginePlays(FLIP(pos->uToMove));
}

COMMAND(NewCommand) {
    UNUSED_COMMAND_ARGS;
    Trace("tellics -alias whisp*\n");
    PreGameReset(TRUE);
    // After the reset, so that the engine's colour is entered in the new game's record and not in
    // the old one's.
    EnginePlays(BLACK);
    g_Options.uSearchDepthLimit = MAX_DEPTH_LIMIT;
}

COMMAND(NameCommand) {
    UNUSED_COMMAND_ARGS;
    if (argc > 1) {
        // The name is the rest of the line (interfaces send it unquoted), without enclosing quotes.
        char szName[OPTION_TEXT_CHARS];
        // Copied because the trimming below writes into the text; a name longer than the buffer is
        // cut to fit.
        snprintf(szName, sizeof(szName), "%s", FindChunk(szInput, 2));
        size_t uLen = strlen(szName);
        while (uLen > 0 && isspace(static_cast<unsigned char>(szName[uLen - 1]))) szName[--uLen] = '\0';
        // Trailing blanks are already gone, so a closing quote is the last character. The length
        // test keeps a lone quote from counting as both the opening and the closing one.
        const bool fQuoted = uLen >= 2 && szName[0] == '"' && szName[uLen - 1] == '"';
        if (fQuoted) szName[uLen - 1] = '\0';
        SetOpponentsName(fQuoted ? szName + 1 : szName);
        return;
    }
    // Without a name the command behaves like XboardCommand.
    g_Options.fXboard = TRUE;
    Trace("\n\n");
}

COMMAND(RatingCommand) {
    UNUSED_COMMAND_ARGS;
    if (argc < 3) {
        Trace("Error (bad usage): %s\n", argv[0]);
        return;
    }
    // The engine's own rating comes first and the opponent's second; a text that is not a number
    // counts as 0.
    SetMyRating(ArgToUnsigned(argv[1]));
    SetOpponentsRating(ArgToUnsigned(argv[2]));
}

COMMAND(UndoCommand) {
    UNUSED_COMMAND_ARGS;
    // Takes back a single move of one side, whereas RemoveCommand takes back two and so keeps the
    // same side to move.
    if (OfficiallyTakebackMove() != TRUE) Trace("Error (can't undo): %s\n", argv[0]);
}

COMMAND(RemoveCommand) {
    UNUSED_COMMAND_ARGS;
    // The second takeback is tried only when the first succeeded.
    if (OfficiallyTakebackMove() != TRUE || OfficiallyTakebackMove() != TRUE) {
        Trace("Error (unable to takeback move)\n");
    }
}

// The result code of a result text: 1-0, 0-1, 1/2 (or "="), anything else unknown.
static int32_t ResultFromText(const char *sz) {
    // Only the first three characters are compared, so "1/2-1/2" is a draw through its "1/2".
    if (strncasecmp(sz, "1-0", 3) == 0) return RESULT_WHITE_WON;
    if (strncasecmp(sz, "0-1", 3) == 0) return RESULT_BLACK_WON;
    if (strncasecmp(sz, "1/2", 3) == 0 || sz[0] == '=') return RESULT_DRAW;
    return RESULT_UNKNOWN_TEXT;
}

COMMAND(ResultCommand) {
    UNUSED_COMMAND_ARGS;
    if (argc < 2) {
        Trace("Argc was %u\n", argc);
        Trace("Usage: result <result> [optional comment]\n");
        return;
    }
    // Set before the game is printed below. Only argv[2] is passed on as the comment, and a
    // missing one is passed as null.
    SetGameResultAndDescription(ResultFromText(argv[1]), (argc > 2) ? argv[2] : nullptr);
    // The switch to force mode also acts as a latch: a second "result" for the same game updates
    // the result but does not print the game again.
    if (g_Options.eGameMode != GAME_MODE_FORCE) {
        DumpPgn();
        TellGamelistThatIPlayColor(BLACK);
        g_Options.eGameMode = GAME_MODE_FORCE;
    }
}

COMMAND(SetBoardCommand) {
    UNUSED_COMMAND_ARGS;
    if (argc < 2) {
        char *szFen = PositionToFen(pos);
        Trace("Current board FEN is: %s\n", szFen);
        // The FEN text is allocated for the caller, which has to free it.
        SystemFreeMemory(szFen);
        return;
    }
    // The position is the rest of the line, inner blanks kept.
    const char *szFen = FindChunk(szInput, 2);
    // On failure the handler returns before the reset and the mode change, so a bad FEN neither
    // resets the game nor switches to force mode.
    if (szFen == nullptr || SetRootPosition(szFen) != TRUE) {
        Trace("Error (malformed FEN): %s\n", (szFen != nullptr) ? szFen : "");
        return;
    }
    // Runs only once the new position is in place, and with FALSE where NewCommand passes TRUE.
    PreGameReset(FALSE);
    g_Options.eGameMode = GAME_MODE_FORCE;
}

// The sizes of the engine's records as this build lays them out, and the main
// hash table's size (in 64 bits, so a table of 4 GB or more is shown as it is).
void DumpSizes() {
    // One factor is widened before the multiplication, so the product is formed in 64 bits.
    const uint64_t u64HashBytes = static_cast<uint64_t>(g_uHashTableSizeEntries) * sizeof(HASH_ENTRY);
    // Labels and SizeOf arguments are matched by position only, so a new record needs its line and
    // its argument at the same place in both lists.
    Trace("sizeof(PAWN_HASH_ENTRY). . . . . . . . . %u bytes\n"
          "sizeof(HASH_ENTRY) . . . . . . . . . . . %u bytes\n"
          "sizeof(MOVE) . . . . . . . . . . . . . . %u bytes\n"
          "sizeof(ATTACK_BITV). . . . . . . . . . . %u bytes\n"
          "sizeof(SQUARE) . . . . . . . . . . . . . %u bytes\n"
          "sizeof(POSITION) . . . . . . . . . . . . %u bytes\n"
          "sizeof(MOVE_STACK) . . . . . . . . . . . %u bytes\n"
          "sizeof(PLY_INFO) . . . . . . . . . . . . %u bytes\n"
          "sizeof(COUNTERS) . . . . . . . . . . . . %u bytes\n"
          "sizeof(SEARCHER_THREAD_CONTEXT). . . . . %u bytes\n"
          "sizeof(GAME_OPTIONS) . . . . . . . . . . %u bytes\n"
          "sizeof(MOVE_TIMER) . . . . . . . . . . . %u bytes\n"
          "sizeof(PIECE_DATA) . . . . . . . . . . . %u bytes\n"
          "sizeof(VECTOR_DELTA) . . . . . . . . . . %u bytes\n"
          "sizeof(GAME_PLAYER). . . . . . . . . . . %u bytes\n"
          "sizeof(GAME_HEADER). . . . . . . . . . . %u bytes\n"
          "sizeof(GAME_MOVE). . . . . . . . . . . . %u bytes\n"
          "sizeof(GAME_DATA). . . . . . . . . . . . %u bytes\n"
          "sizeof(SEE_LIST) . . . . . . . . . . . . %u bytes\n"
          "sizeof(BOOK_ENTRY) . . . . . . . . . . . %u bytes\n"
          "-------------------------------------------------\n"
          "Current main hash table size . . . . . . %" PRIu64 " bytes (~%" PRIu64 " Mb)\n",
          SizeOf<PAWN_HASH_ENTRY>(), SizeOf<HASH_ENTRY>(), SizeOf<MOVE>(), SizeOf<ATTACK_BITV>(), SizeOf<SQUARE>(),
          SizeOf<POSITION>(), SizeOf<MOVE_STACK>(), SizeOf<PLY_INFO>(), SizeOf<COUNTERS>(),
          SizeOf<SEARCHER_THREAD_CONTEXT>(), SizeOf<GAME_OPTIONS>(), SizeOf<MOVE_TIMER>(), SizeOf<PIECE_DATA>(),
          SizeOf<VECTOR_DELTA>(), SizeOf<GAME_PLAYER>(), SizeOf<GAME_HEADER>(), SizeOf<GAME_MOVE>(),
          SizeOf<GAME_DATA>(), SizeOf<SEE_LIST>(), SizeOf<BOOK_ENTRY>(), u64HashBytes, u64HashBytes >> BYTES_TO_MB_SHIFT);
}

COMMAND(DumpCommand) {
    UNUSED_COMMAND_ARGS;
    if (argc < 2) {
        Trace("Error (missing argument)\n");
        return;
    }
    // Names are compared without regard to case, and an unknown one prints nothing.
    if (strcasecmp(argv[1], "board") == 0) {
        DumpPosition(pos);
    } else if (strcasecmp(argv[1], "moves") == 0) {
        DumpGameList();
    } else if (strcasecmp(argv[1], "pgn") == 0) {
        DumpPgn();
    } else if (strcasecmp(argv[1], "sizes") == 0) {
        DumpSizes();
    }
}

// Every legal move of the root with its SAN text and ordering score, three to a line.
static void GenerateCommand(POSITION *pos) {
    SEARCHER_THREAD_CONTEXT *ctx =
        static_cast<SEARCHER_THREAD_CONTEXT *>(SystemAllocateMemory(sizeof(SEARCHER_THREAD_CONTEXT)));
    // The moves are made and unmade through a context set up from a copy, which keeps the official
    // root out of the trial.
    POSITION sCopy = *pos;
    InitializeSearcherContext(&sCopy, ctx);
    // In check only the escapes are generated; otherwise all moves are.
    const uint32_t uMode = InCheck(&ctx->sPosition, ctx->sPosition.uToMove) ? GENERATE_ESCAPES : GENERATE_ALL_MOVES;
    GenerateMoves(ctx, NULLMOVE, uMode);
    uint32_t uLegal = 0;
    const MOVE_STACK *pStack = &ctx->sMoveStack;
    for (uint32_t i = pStack->uBegin[0]; i < pStack->uEnd[0]; i++) {
        const MOVE_STACK_ENTRY &entry = pStack->rgEntry[i];
        // The generator may list moves that leave the own king in check. MakeMove refuses those,
        // and a refused move must not be unmade, hence the jump past UnmakeMove.
        if (MakeMove(ctx, entry.mvEntry) != TRUE) continue;
        UnmakeMove(ctx, entry.mvEntry);
        uLegal++;
        // SAN is written from the position before the move, so this has to follow UnmakeMove.
        const char *szSan = MoveToSan(entry.mvEntry, &ctx->sPosition);
        Trace("%2u. %s (%d)\t", uLegal, (szSan != nullptr) ? szSan : "", entry.iSortValue);
        if (uLegal % MOVES_PER_GENERATE_LINE == 0) Trace("\n");
    }
    Trace("\n%u legal move(s).\n", uLegal);
    SystemFreeMemory(ctx);
}

// The exchange value of the move named by tokens[2].
static void SEECommand(uint32_t argc, char *argv[], POSITION *pos) {
    if (argc < 3) {
        Trace("Usage: test see <required-move>\n");
        return;
    }
    const char *szMove = argv[2];
    const MOVE mv = ParseMoveText(szMove, pos);
    // The null move is the parser's answer for a text it cannot turn into a move, so it must not
    // reach SEE.
    if (mv.uMove == NULLMOVE_WORD) {
        Trace("Error (invalid move): '%s'\n", szMove);
        return;
    }
    Trace("SEE says that the value of move '%s' is %d\n", szMove, SEE(pos, mv));
}

COMMAND(TestCommand) {
    UNUSED_COMMAND_ARGS;
    if (argc < 2) {
        Trace("Error (missing argument)\n");
        return;
    }
    if (strcasecmp(argv[1], "generate") == 0) {
        GenerateCommand(pos);
    } else if (strcasecmp(argv[1], "draw") == 0) {
        // Counts how often the current position's signature occurs in the official game, the
        // figure that repetition draws rest on.
        Trace("drawcount = %u\n", CountOccurrancesOfSigInOfficialGameList(SIG(pos)));
    } else if (strcasecmp(argv[1], "see") == 0) {
        SEECommand(argc, argv, pos);
    }
}

COMMAND(EvalCommand) {
    UNUSED_COMMAND_ARGS;
    SEARCHER_THREAD_CONTEXT *ctx =
        static_cast<SEARCHER_THREAD_CONTEXT *>(SystemAllocateMemory(sizeof(SEARCHER_THREAD_CONTEXT)));
    InitializeSearcherContext(pos, ctx);
    // The window spans the full score range, so no narrower bound can influence the printed value.
    int32_t iScore = Eval(ctx, -INFINITE_SCORE, INFINITE_SCORE);
    Trace("Static eval: %s\n", ScoreToString(iScore));
    SystemFreeMemory(ctx);
}
