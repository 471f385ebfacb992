// The command parser and the command table.
#include "control/command.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "book/book.h"
#include "control/bench.h"
#include "control/input.h"
#include "control/main.h"
#include "control/pgntools.h"
#include "control/protocol.h"
#include "control/script.h"
#include "control/vars.h"
#include "position/fen.h"
#include "position/gamelist.h"
#include "position/perft.h"
#include "position/san.h"
#include "search/root.h"
#include "system/lock.h"
#include "system/unix.h"
#include "system/util.h"
#if QUORVEL_MP
#include "parallel/split.h"
#endif

// clang-format off
const PARSER_TABLE_ROW g_ParserTable[] = {
    // name        handler                           S      H      P      help
    {"?",          MoveNowCommand,                   TRUE,  FALSE, TRUE,  "Stop thinking and move immediately"},
    {".",          AnalyzeProgressCommand,           TRUE,  FALSE, TRUE,  "Show engine's current best line when in analyze mode"},
    {"accepted",   AcceptedCommand,                  TRUE,  TRUE,  TRUE,  "Internal, part of the WinBoard protocol"},
    {"analyze",    AnalyzeCommand,                   FALSE, FALSE, TRUE,  "Enter analyze mode"},
    {"avoid",      AvoidCommand,                     FALSE, FALSE, FALSE, "Set a move to avoid (up to three)"},
    {"bench",      BenchCommand,                     FALSE, FALSE, FALSE, "Run the search benchmark and show results"},
    {"bestmove",   GeneratePositionAndBestMoveSuite, FALSE, TRUE,  FALSE, "Generate a best move suite from a PGN file"},
    {"black",      BlackCommand,                     FALSE, FALSE, TRUE,  "Sets black to move and computer to play white"},
    {"book",       BookCommand,                      FALSE, FALSE, FALSE, "Manage the opening book"},
    {"computer",   ComputerCommand,                  TRUE,  FALSE, FALSE, "Informs the engine that it is playing another computer"},
    {"dump",       DumpCommand,                      TRUE,  FALSE, FALSE, "Dumps a structure, position, moves, or pgn"},
    {"easy",       EasyCommand,                      FALSE, FALSE, TRUE,  "Disable pondering"},
    {"draw",       DrawCommand,                      TRUE,  FALSE, FALSE, "Offer the engine a draw"},
    {"edit",       EditCommand,                      FALSE, TRUE,  TRUE,  "Depreciated command, do not use"},
    {"eval",       EvalCommand,                      FALSE, FALSE, FALSE, "Run a static eval"},
    {"exit",       ExitCommand,                      FALSE, FALSE, TRUE,  "Leave analyze mode"},
    {"force",      ForceCommand,                     FALSE, FALSE, TRUE,  "Enter force mode, engine plays neither side"},
    {"go",         GoCommand,                        FALSE, FALSE, TRUE,  "Sets engine to play side on move, begin thinking"},
    {"hard",       HardCommand,                      FALSE, FALSE, TRUE,  "Enable pondering"},
    {"help",       HelpCommand,                      TRUE,  FALSE, FALSE, "Show a list of commands available"},
    {"hint",       HintCommand,                      FALSE, FALSE, TRUE,  "Ask the engine for a hint"},
    {"id",         IdCommand,                        TRUE,  FALSE, FALSE, "Set a problem id name"},
    {"level",      LevelCommand,                     FALSE, FALSE, TRUE,  "Sets game time controls"},
    {"name",       NameCommand,                      TRUE,  FALSE, FALSE, "Tell the engine your name"},
    {"new",        NewCommand,                       FALSE, FALSE, TRUE,  "Start a new game"},
    {"nopost",     NoPostCommand,                    TRUE,  FALSE, TRUE,  "Do not show thinking"},
    {"otim",       OtimCommand,                      TRUE,  FALSE, TRUE,  "Inform the engine about opponent's clock"},
    {"perft",      PerftCommand,                     FALSE, FALSE, FALSE, "Run a perft test on the move generator code."},
    {"ping",       PingCommand,                      TRUE,  TRUE,  TRUE,  "Internal part of the WinBoard protocol"},
    {"playother",  PlayOtherCommand,                 FALSE, FALSE, TRUE,  "Play the other side"},
    {"post",       PostCommand,                      TRUE,  FALSE, TRUE,  "Show thinking"},
    {"protover",   ProtoverCommand,                  TRUE,  TRUE,  TRUE,  "Internal part of the WinBoard protocol"},
    {"psqt",       LearnPsqtFromPgn,                 FALSE, TRUE,  FALSE, "Learn a set of PSQT settings from a PGN file"},
    {"quit",       QuitCommand,                      TRUE,  FALSE, FALSE, "Exit the engine"},
    {"random",     RandomCommand,                    TRUE,  TRUE,  TRUE,  "no-op"},
    {"rated",      RatedCommand,                     TRUE,  FALSE, FALSE, "Inform the engine that this is a rated game"},
    {"rating",     RatingCommand,                    TRUE,  FALSE, TRUE,  "Inform the engine ratings"},
    {"remove",     RemoveCommand,                    FALSE, FALSE, TRUE,  "Take back a full move"},
    {"result",     ResultCommand,                    FALSE, FALSE, TRUE,  "Inform the engine about a game result"},
    {"script",     ScriptCommand,                    FALSE, FALSE, FALSE, "Run a script"},
    {"sd",         SearchDepthCommand,               TRUE,  FALSE, TRUE,  "Set engine maximum search depth"},
    {"set",        SetCommand,                       TRUE,  FALSE, FALSE, "View or change an engine variable"},
    {"setboard",   SetBoardCommand,                  FALSE, FALSE, TRUE,  "Load a board position"},
    {"solution",   SolutionCommand,                  FALSE, FALSE, FALSE, "Set a solution move (up to three)"},
    {"st",         SearchTimeCommand,                FALSE, FALSE, TRUE,  "Set the engine search time"},
    {"test",       TestCommand,                      FALSE, FALSE, FALSE, "Run an internal debugging command"},
    {"time",       TimeCommand,                      TRUE,  FALSE, TRUE,  "Tell the engine how its clock stands"},
    {"undo",       UndoCommand,                      FALSE, FALSE, TRUE,  "Take back a halfmove"},
    {"unrated",    UnratedCommand,                   TRUE,  FALSE, FALSE, "Tell the engine that the game is unrated"},
    {"variant",    VariantCommand,                   FALSE, FALSE, TRUE,  "Tell the engine what variant the game is"},
    {"version",    VersionCommand,                   TRUE,  FALSE, FALSE, "Display current version number and build options"},
    {"white",      WhiteCommand,                     FALSE, FALSE, TRUE,  "Sets white to move, engine plays black"},
    {"winboard",   XboardCommand,                    TRUE,  TRUE,  TRUE,  "Internal part of the WinBoard protocol"},
    {"xboard",     XboardCommand,                    TRUE,  TRUE,  TRUE,  "Internal part of the WinBoard protocol"},
};
// clang-format on
const uint32_t g_uParserTableRows = static_cast<uint32_t>(ArrayLength(g_ParserTable));
// A command added to or removed from the table must change this number too, or the build stops.
// Lookup and help walk the rows from first to last, so row order only decides the order in which
// help prints them.
static_assert(ArrayLength(g_ParserTable) == 54, "the command table has 54 rows");

// Five checks with a pause of 100 microseconds after each give helpers about half a millisecond to
// go idle. The pause length is shared with the longer wait below, so changing it changes both
// bounds.
static constexpr uint32_t QUIT_WAIT_TRIES = 5;
static constexpr uint32_t QUIT_WAIT_MICROSECONDS = 100;
// Before a move changes the official game, helpers get up to ten seconds to
// unwind: a stopped helper always goes idle, so this bound is only a guard.
static constexpr uint32_t MOVE_WAIT_TRIES = 100000;

void NotImplemented(const char *szCommand) { Trace("Error (not implemented): %s\n", szCommand); }

// Splits the line in place: each token is ended by a zero byte written over the white space after
// it, and argv points into szLine, so the line must outlive argv. Quotes and braces keep white
// space inside a token and remain part of it: set x "a b" gives three tokens, the last being "a b"
// with its quotes. An unclosed quote or brace runs to the end of the line.
uint32_t TokenizeLine(char *szLine, char *argv[MAX_ARGS]) {
    uint32_t argc = 0;
    char *p = szLine;
    // The bound keeps argv within its MAX_ARGS places; text after the last token that fits is
    // ignored.
    while (argc < MAX_ARGS) {
        while (*p && isspace(static_cast<unsigned char>(*p))) p++;
        if (*p == '\0') break;
        argv[argc++] = p;
        bool fQuoted = false;
        while (*p) {
            if (*p == '"') {
                fQuoted = !fQuoted;
            } else if (*p == '{') {
                // Braces set and clear one flag and are not counted, so nesting has no effect: {a
                // {b} c} splits after the first closing brace into {a {b} and c}.
                fQuoted = true;
            } else if (*p == '}') {
                fQuoted = false;
            } else if (!fQuoted && isspace(static_cast<unsigned char>(*p))) {
                break;
            }
            p++;
        }
        // The last token is already ended by the line's own terminator. Stepping over it as for a
        // space would carry the scan past the end of the string.
        if (*p == '\0') break;
        *p++ = '\0';
    }
    return argc;
}

// With a name, prints the help of the matching visible command, or nothing when there is none.
// Without one, two passes over the table split the visible rows by fProtocolCommand, so each of
// them is printed once, under one of the two headings.
COMMAND(HelpCommand) {
    (void)szInput;
    (void)pos;
    // argc counts the command word itself, so a name was given only from two up; words after the
    // first name are ignored.
    if (argc > 1) {
        for (uint32_t u = 0; u < g_uParserTableRows; u++) {
            const PARSER_TABLE_ROW &row = g_ParserTable[u];
            if (!row.fHiddenFromHelp && strcasecmp(row.szName, argv[1]) == 0) {
                Trace("%-13s: %s\n", row.szName, row.szHelp);
            }
        }
        return;
    }
    Trace("xboard/WinBoard protocol support commands:\n------------------------------------------\n");
    for (uint32_t u = 0; u < g_uParserTableRows; u++) {
        const PARSER_TABLE_ROW &row = g_ParserTable[u];
        if (!row.fHiddenFromHelp && row.fProtocolCommand) Trace("%-13s: %s\n", row.szName, row.szHelp);
    }
    Trace("\nInternal engine commands:\n-------------------------\n");
    for (uint32_t u = 0; u < g_uParserTableRows; u++) {
        const PARSER_TABLE_ROW &row = g_ParserTable[u];
        if (!row.fHiddenFromHelp && !row.fProtocolCommand) Trace("%-13s: %s\n", row.szName, row.szHelp);
    }
}

// Stops any search and gives helper threads a moment to go idle.
void StopSearchAndWaitForHelpers() {
    // The flag is or-ed in atomically, which leaves the other timer bits as they are. Without
    // QUORVEL_MP this is the whole job.
    AtomicOr(&g_MoveTimer.bvFlags, TIMER_STOP_SEARCH);
#if QUORVEL_MP
    // The wait gives up after the last try and reports nothing, so a caller must not take the
    // helpers to be idle on return. Code that changes the official game uses the longer wait below
    // instead.
    for (uint32_t u = 0; u < QUIT_WAIT_TRIES; u++) {
        if (EveryHelperIsIdle()) break;
        SystemDeferExecution(QUIT_WAIT_MICROSECONDS);
    }
#else
    (void)QUIT_WAIT_TRIES;
    (void)QUIT_WAIT_MICROSECONDS;
#endif
}

// Matches the whole word without regard to case: SETBOARD finds setboard, while setb finds
// nothing.
static const PARSER_TABLE_ROW *FindCommand(const char *szWord) {
    for (uint32_t u = 0; u < g_uParserTableRows; u++) {
        if (strcasecmp(g_ParserTable[u].szName, szWord) == 0) return &g_ParserTable[u];
    }
    return nullptr;
}

// Callers pass the copy made before tokenizing. The tokenized line would print only up to its
// first zero byte, so that "foo bar" would show as "foo".
static void UnknownInput(const char *szLine) { Trace("Unknown/illegal move/command: \"%s\"\n", szLine); }

#if QUORVEL_MP
// Stops the search and waits until every helper is idle (or the program is
// leaving): helpers read the official game without a lock.
static void StopSearchAndWaitForIdleHelpers() {
    AtomicOr(&g_MoveTimer.bvFlags, TIMER_STOP_SEARCH);
    for (uint32_t u = 0; u < MOVE_WAIT_TRIES; u++) {
        // Idleness is tested before the first pause, so helpers that are already idle cost no
        // delay.
        if (EveryHelperIsIdle()) return;
        if (AtomicRead(&g_fExitProgram)) return;
        SystemDeferExecution(QUIT_WAIT_MICROSECONDS);
    }
}
#endif

// A move read from the input: played, or while pondering compared with the
// predicted reply. A search on the engine's own move is going to play a move
// for the side to move, so a move typed meanwhile is refused.
static void HandleMove(MOVE mv, const char *szLine, FLAG fSearching) {
    // With no search running, nothing has to be stopped first and the move goes straight into the
    // official game.
    if (!fSearching) {
        if (OfficiallyMakeMove(mv, 0) != TRUE) UnknownInput(szLine);
        return;
    }
    // The engine is thinking about its own move. The refused line is not kept for later:
    // HandleLine reports it as handled, and ParseUserInput then takes it off the queue.
    if (g_Options.fPonderingNow != TRUE) {
        UnknownInput(szLine);
        return;
    }
    // On a correct prediction the running search is kept: no stop flag is raised and no move is
    // made here. Only the flags change, from pondering to thinking.
    if (IS_SAME_MOVE(mv, g_Options.mvMoveToPonder)) {
        Trace("PREDICTED MOVE PLAYED --> converting to search\n");
        g_Options.fPredictedMovePlayed = TRUE;
        g_Options.fPonderingNow = FALSE;
        g_Options.fThinkingNow = TRUE;
        // The time limit is set for the side opposite the one that just moved: when Black plays
        // the predicted reply, FLIP gives White.
        SetMoveTimerForSearch(TRUE, FLIP(PIECE_COLOR(mv.pMoved)));
        return;
    }
    AtomicOr(&g_MoveTimer.bvFlags, TIMER_STOP_SEARCH);
#if QUORVEL_MP
    // The official game must not change under helpers that read it.
    StopSearchAndWaitForIdleHelpers();
#endif
    // This must come after the stop and the wait above, since it changes the game that the search
    // was started from.
    if (OfficiallyMakeMove(mv, 0) == TRUE) {
        Trace("NONPREDICTED MOVE PLAYED --> stop pondering now\n");
    } else {
        UnknownInput(szLine);
    }
}

// Steps 4 to 9 on one line, changed in place. Returns the trimmed copy of a
// line that must wait for the main loop (only while searching), else nullptr.
static char *HandleLine(char *szLine, FLAG fSearching) {
    // Set in just two cases, both during a search: a command whose row does not allow it to run
    // then, and a position. Moves and unknown input are dealt with at once.
    FLAG fLeaveQueued = FALSE;
    char *szCopy = nullptr;

    // Step 4. Comments and blank lines.
    char *p = szLine;
    while (*p && isspace(static_cast<unsigned char>(*p))) p++;
    // This return comes before the copy is made, so there is nothing to free. The caller sees the
    // line as handled and drops it.
    if (*p == '\0' || *p == '#' || (p[0] == '/' && p[1] == '/')) return nullptr;

    // Step 5. One line ends at its first line feed; "\r\n" counts as "\n".
    char *pEnd = strchr(p, '\n');
    // Text after the first line feed is dropped. For "e2e4\r\n" this cut leaves five characters,
    // and the loop below removes the carriage return to leave "e2e4".
    if (pEnd != nullptr) *pEnd = '\0';
    size_t uLen = strlen(p);
    while (uLen > 0 && p[uLen - 1] == '\r') p[--uLen] = '\0';
    // The copy has to be made before TokenizeLine writes zero bytes into p: error messages,
    // handlers and the position check need the whole line, spaces included.
    szCopy = SystemStrDup(p);

    char *argv[MAX_ARGS];
    uint32_t argc = TokenizeLine(p, argv);

    // Step 6. Nothing but white space.
    if (argc > 0) {
        POSITION *pos = GetRootPosition();
        // Step 7. A move, a command or a position.
        uint32_t uKind = LooksLikeMove(argv[0]);
        // The move test comes before the table lookup, so a first word that LooksLikeMove takes
        // for a move is never looked up as a command. A new command name must not look like one.
        if (uKind == MOVE_TEXT_COORDINATE || uKind == MOVE_TEXT_SAN) {
            MOVE mv = ParseMoveText(argv[0], pos);
            if (mv.uMove == NULLMOVE_WORD) {
                UnknownInput(szCopy);
            } else {
                // Step 8.
                HandleMove(mv, szCopy, fSearching);
            }
        } else if (uKind == MOVE_TEXT_NONE) {
            const PARSER_TABLE_ROW *pRow = FindCommand(argv[0]);
            if (pRow != nullptr) {
                // Step 9.
                if (!fSearching || pRow->fRunsWhileSearching) {
                    // The handler gets the line twice: whole in szCopy, and split in argv, whose
                    // pointers lead into szLine. The copy is freed after the handler returns,
                    // unless the line is left queued, so a handler must not keep either pointer.
                    pRow->pHandler(szCopy, argc, argv, pos);
                } else {
                    fLeaveQueued = TRUE;
                }
            } else if (LooksLikeFen(szCopy)) {
                // A position would replace the root under the running search, so it waits for the
                // main loop.
                if (fSearching) {
                    fLeaveQueued = TRUE;
                } else if (SetRootPosition(szCopy) != TRUE) {
                    UnknownInput(szCopy);
                }
            } else {
                UnknownInput(szCopy);
            }
        } else {
            // Any other kind of move text is rejected here without trying the command table.
            UnknownInput(szCopy);
        }
    }
    // Ownership of the copy passes to the caller only on this path; otherwise it is freed here.
    if (fLeaveQueued) return szCopy;
    SystemFreeMemory(szCopy);
    return nullptr;
}

// With fSearching FALSE no line is left queued, so the result is always nullptr and dropping it
// loses no memory. The line is changed in place and remains the caller's to free.
void ParseLine(char *szLine) { (void)HandleLine(szLine, FALSE); }

// While searching, the line is only peeked at and remains in the queue until it has been handled;
// otherwise it is taken off at once and freed here. A line that has to wait raises the stop flag,
// and a later call with fSearching FALSE runs it.
void ParseUserInput(FLAG fSearching) {
    // Step 1. Batch input that ran out ends the program.
    if (g_Options.fBatchMode && NumberOfPendingInputEvents() == 0) {
        Trace("Exhausted input in batch mode, exiting...\n");
        // Only the low eight bits of the status reach the parent process, which sees 255.
        exit(-1);
    }

    // Step 2. After "quit" nothing more is read.
    if (AtomicRead(&g_fExitProgram)) {
        StopSearchAndWaitForHelpers();
        return;
    }

    // Step 3. Take a line: peek while searching, else wait for one. Once the
    // input has ended and every line was taken, it is as after "quit".
    char *szLine = fSearching ? PeekNextInput() : BlockingReadInput();
    // Having no line is no error in itself; the search is stopped only when ExitAtEndOfInput
    // returns TRUE.
    if (szLine == nullptr) {
        if (ExitAtEndOfInput() == TRUE) StopSearchAndWaitForHelpers();
        return;
    }

    // Steps 4 to 9.
    char *szLeft = HandleLine(szLine, fSearching);
    if (szLeft != nullptr) {
        // The line stays queued for the main loop, as typed but trimmed.
        Trace("COMPLEX INPUT --> stop searching now\n");
        // Tokenizing has cut the queued line into pieces, so its text is put back from the copy.
        // It fits, because the copy is a trimmed part of the same line and never longer.
        memmove(szLine, szLeft, strlen(szLeft) + 1);
        AtomicOr(&g_MoveTimer.bvFlags, TIMER_STOP_SEARCH);
        SystemFreeMemory(szLeft);
    } else if (fSearching) {
        // Step 10. Remove exactly the line that was peeked and handled.
        char *szHandled = ReadNextInput();
        // This relies on the peeked line still being at the front, so a handler that runs during a
        // search must not take lines from the queue itself.
        SystemFreeMemory(szHandled);
    } else {
        SystemFreeMemory(szLine);
    }
}
