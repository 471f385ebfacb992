// Test suites and scripts.
#include "control/script.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include "control/input.h"
#include "control/main.h"
#include "position/gamelist.h"
#include "position/move.h"
#include "position/san.h"
#include "search/root.h"
#include "search/search.h"
#include "system/lock.h"
#include "system/unix.h"
#include "system/util.h"

SUITE_COUNTERS g_SuiteCounters;

// Scripts running inside one another right now.
static uint32_t s_uScriptNesting = 0;

// A solution is met by any move between the same two squares (e8=Q by e8=N too).
static bool SameSquares(MOVE a, MOVE b) { return a.cFrom == b.cFrom && a.cTo == b.cTo; }

static bool InList(MOVE mv, const MOVE *pList, uint32_t uCount) {
    for (uint32_t u = 0; u < uCount; u++) {
        if (SameSquares(mv, pList[u])) return true;
    }
    return false;
}

// With solutions set a move must be one of them; with only avoids, none of those.
static bool IsCorrectMove(MOVE mv) {
    if (g_SuiteCounters.uNumSolutions > 0) return InList(mv, g_SuiteCounters.mvSolutions, g_SuiteCounters.uNumSolutions);
    return !InList(mv, g_SuiteCounters.mvAvoids, g_SuiteCounters.uNumAvoids);
}

FLAG WeAreRunningASuite() {
    return (g_SuiteCounters.uNumSolutions > 0 || g_SuiteCounters.uNumAvoids > 0) ? TRUE : FALSE;
}

// Remembers when the best move last turned from wrong to right.
static void JudgeBestMove(bool fCorrect) {
    if (fCorrect) {
        if (g_SuiteCounters.fFoundSolution != TRUE) {
            g_SuiteCounters.fFoundSolution = TRUE;
            g_SuiteCounters.dTimeToSolution = SystemTimeStamp() - AtomicReadTime(&g_MoveTimer.dStartTime);
        }
    } else {
        g_SuiteCounters.fFoundSolution = FALSE;
        g_SuiteCounters.dTimeToSolution = 0.0;
    }
}

FLAG CheckTestSuiteMove(MOVE mv) {
    if (WeAreRunningASuite() != TRUE) return FALSE;
    const bool fCorrect = IsCorrectMove(mv);
    JudgeBestMove(fCorrect);
    return fCorrect ? TRUE : FALSE;
}

// Forgets the problem: its id, its moves and whether it was found.
static void ClearProblem() {
    memset(g_SuiteCounters.szId, 0, sizeof(g_SuiteCounters.szId));
    g_SuiteCounters.uNumSolutions = 0;
    g_SuiteCounters.uNumAvoids = 0;
    memset(g_SuiteCounters.mvSolutions, 0, sizeof(g_SuiteCounters.mvSolutions));
    memset(g_SuiteCounters.mvAvoids, 0, sizeof(g_SuiteCounters.mvAvoids));
    g_SuiteCounters.fFoundSolution = FALSE;
    g_SuiteCounters.dTimeToSolution = 0.0;
}

void PostMoveTestSuiteReport(SEARCHER_THREAD_CONTEXT *ctx) {
    // Step 1.
    if (WeAreRunningASuite() != TRUE) return;

    // Steps 2 and 3.
    g_SuiteCounters.uNumProblems++;
    g_SuiteCounters.uTotalDepth += ctx->uRootDepth / ONE_PLY;
    const bool fCorrect = IsCorrectMove(ctx->mvRootMove);
    JudgeBestMove(fCorrect);

    // Step 4.
    if (fCorrect) {
        Trace("Problem %s solved in %3.1f sec.\n", g_SuiteCounters.szId, g_SuiteCounters.dTimeToSolution);
        g_SuiteCounters.uNumCorrect++;
        g_SuiteCounters.dTotalSolutionTime += g_SuiteCounters.dTimeToSolution;
    } else {
        Trace(">>>>> Problem %s was not solved. <<<<<\n\n", g_SuiteCounters.szId);
        g_SuiteCounters.uNumIncorrect++;
    }

    // Steps 5 and 6.
    Trace("Current suite score: %u correct of %u problems.\n", g_SuiteCounters.uNumCorrect,
          g_SuiteCounters.uNumProblems);
    ClearProblem();
}

COMMAND(IdCommand) {
    (void)argv;
    (void)pos;
    if (argc < 2) {
        Trace("The current position's id is: \"%s\"\n", g_SuiteCounters.szId);
        return;
    }
    // The text after the command word, every blank taken out.
    const char *p = szInput;
    while (*p && !isspace(static_cast<unsigned char>(*p))) p++;
    size_t n = 0;
    for (; *p && n < sizeof(g_SuiteCounters.szId) - 1; p++) {
        if (!isspace(static_cast<unsigned char>(*p))) g_SuiteCounters.szId[n++] = *p;
    }
    g_SuiteCounters.szId[n] = '\0';
}

// The move a word names in the position, or NULLMOVE when it names no legal move.
static MOVE ParseSuiteMove(const char *szWord, const POSITION *pos) {
    const MOVE mv = ParseMoveText(szWord, pos);
    if (mv.uMove == NULLMOVE_WORD) return NULLMOVE;
    // Coordinate text is read with shallow checks only (castling through
    // pieces, a pinned piece): keep the move only when it can be made.
    static POSITION s_Board;
    static LIGHTWEIGHT_SEARCHER_CONTEXT s_Context;
    s_Board = *pos;
    InitializeLightweightSearcherContext(&s_Board, &s_Context);
    if (MakeUserMove(&s_Context, mv) != TRUE) return NULLMOVE;
    return s_Context.rgPlyInfo[0].mv;
}

// "solution" and "avoid": list the moves, or add one (a fifth is dropped).
static void SuiteMoveCommand(uint32_t argc, char *argv[], const POSITION *pos, const char *szKind, MOVE *pList,
                             uint32_t *puCount) {
    if (argc < 2) {
        const bool fOne = *puCount < 2;
        Trace("There %s %u %s move%s set:\n", fOne ? "is" : "are", *puCount, szKind, fOne ? "" : "s");
        for (uint32_t u = 0; u < *puCount; u++) {
            const char *szSan = MoveToSan(pList[u], pos);
            Trace("    %s\n", (szSan != nullptr) ? szSan : "");
        }
        return;
    }
    const MOVE mv = ParseSuiteMove(argv[1], pos);
    if (mv.uMove == NULLMOVE_WORD) {
        Trace("Error (bad move): %s\n", argv[1]);
        return;
    }
    if (*puCount < MAX_SUITE_MOVES) pList[(*puCount)++] = mv;
}

COMMAND(SolutionCommand) {
    (void)szInput;
    SuiteMoveCommand(argc, argv, pos, "solution", g_SuiteCounters.mvSolutions, &g_SuiteCounters.uNumSolutions);
}

COMMAND(AvoidCommand) {
    (void)szInput;
    SuiteMoveCommand(argc, argv, pos, "avoid", g_SuiteCounters.mvAvoids, &g_SuiteCounters.uNumAvoids);
}

FLAG ReadScriptLine(FILE *pFile, char *szLine, FLAG *pfTooLong) {
    const size_t uRoom = SUITE_TEXT_CHARS - 1;
    size_t n = 0;
    int ch = EOF;
    *pfTooLong = FALSE;
    while ((ch = getc(pFile)) != EOF) {
        if (ch == '\n') {
            // A line of exactly uRoom characters fits without its line feed.
            if (n < uRoom) szLine[n++] = '\n';
            break;
        }
        if (n == uRoom) {
            *pfTooLong = TRUE;
            continue;
        }
        szLine[n++] = (ch == '\0') ? ' ' : static_cast<char>(ch);
    }
    szLine[n] = '\0';
    return (n > 0 || ch != EOF) ? TRUE : FALSE;
}

uint32_t ScriptNestingDepth() { return s_uScriptNesting; }

// A "go" line: the engine thinks on the official position and plays its move.
static void ScriptGo() {
    static POSITION s_Board;
    s_Board = *GetRootPosition();
    // A search that plays no move (mate, stalemate, a book move) adds nothing.
    g_Options.u64LastSearchNodes = 0;
    (void)Think(&s_Board);
    g_SuiteCounters.u64TotalNodes += g_Options.u64LastSearchNodes;
}

// One script line, part by part at ";", each handled completely before the
// next and before anything queued: a "go" part thinks and plays, a "quit" part
// ends the script, any other runs as if typed.
static void RunScriptLine(char *szLine) {
    char *p = szLine;
    for (;;) {
        char *pSemi = strchr(p, ';');
        if (pSemi != nullptr) *pSemi = '\0';
        if (IsQuitLine(p) == TRUE) {
            AtomicWrite(&g_fExitProgram, TRUE);
            return;
        }
        const char *szWord = p;
        while (*szWord && isspace(static_cast<unsigned char>(*szWord))) szWord++;
        if (strncasecmp(szWord, "go", 2) == 0) {
            ScriptGo();
        } else {
            ParseLine(p);
        }
        if (pSemi == nullptr || AtomicRead(&g_fExitProgram) != 0) return;
        p = pSemi + 1;
    }
}

// A ratio that is 0 when there is nothing to divide by.
static double Average(double dTotal, double dCount) { return (dCount > 0.0) ? dTotal / dCount : 0.0; }

static void PrintStatistics(double dStart) {
    const double dElapsed = SystemTimeStamp() - dStart;
    const SUITE_COUNTERS &s = g_SuiteCounters;
    Trace("\nTEST SCRIPT execution complete.  Final statistics:\n"
          "--------------------------------------------------\n"
          "    correct solutions   : %u\n"
          "    incorrect solutions : %u\n"
          "    total problems      : %u\n"
          "    total nodecount     : %llu\n"
          "    avg. search speed   : %6.1f nps\n"
          "    avg. solution time  : %3.1f sec\n"
          "    avg. search depth   : %4.1f ply\n"
          "    script time         : %6.1f sec\n",
          s.uNumCorrect, s.uNumIncorrect, s.uNumProblems, static_cast<unsigned long long>(s.u64TotalNodes),
          Average(static_cast<double>(s.u64TotalNodes), dElapsed), Average(s.dTotalSolutionTime, s.uNumCorrect),
          Average(s.uTotalDepth, s.uNumProblems), dElapsed);
    FlushLogFile();
}

// Runs every line of an open script as if it had been typed.
static void RunScript(FILE *pFile, const char *szName) {
    // Step 2.
    const double dStart = SystemTimeStamp();
    memset(&g_SuiteCounters, 0, sizeof(g_SuiteCounters));

    // Step 3.
    char szLine[SUITE_TEXT_CHARS];
    FLAG fTooLong = FALSE;
    while (AtomicRead(&g_fExitProgram) == 0 && ReadScriptLine(pFile, szLine, &fTooLong) == TRUE) {
        if (fTooLong == TRUE) {
            Trace("Error (script line longer than %zu characters, skipped): %s\n", SUITE_TEXT_CHARS - 1, szLine);
            continue;
        }
        Trace("SCRIPT> %s\n", szLine);
        RunScriptLine(szLine);
    }
    if (ferror(pFile)) Trace("Error (file can't be read): %s\n", szName);

    // Step 4.
    fclose(pFile);
    PrintStatistics(dStart);
}

COMMAND(ScriptCommand) {
    (void)szInput;
    (void)pos;
    // Step 1.
    if (argc < 2) {
        Trace("Error (Usage: script <filename>): %s\n", argv[0]);
        return;
    }
    char szName[SUITE_TEXT_CHARS];
    snprintf(szName, sizeof(szName), "%s", argv[1]);
    if (SystemDoesFileExist(szName) != TRUE) {
        Trace("Error (file doesn't exist): %s\n", szName);
        return;
    }
    if (s_uScriptNesting >= MAX_SCRIPT_NESTING) {
        Trace("Error (scripts nest at most %u deep): %s\n", MAX_SCRIPT_NESTING, szName);
        return;
    }
    // Only a regular file: a pipe would wait for a writer, /dev/zero never ends a line.
    FILE *pFile = SystemOpenRegularStream(szName, nullptr, nullptr);
    if (pFile == nullptr) {
        Trace("Error (file can't be opened): %s\n", szName);
        return;
    }
    s_uScriptNesting++;
    RunScript(pFile, szName);
    s_uScriptNesting--;
}
