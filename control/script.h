// Test suites and scripts.
#pragma once

#include <cstdio>

#include "control/command.h"
#include "search/context.h"

// Solution and avoid moves kept per problem.
inline constexpr uint32_t MAX_SUITE_MOVES = 4;
// The problem id and a script line: 255 characters and a terminator.
inline constexpr size_t SUITE_TEXT_CHARS = 256;
// Scripts that run scripts stop at this depth instead of exhausting the stack.
inline constexpr uint32_t MAX_SCRIPT_NESTING = 8;

// The current problem and the counters of the running script.
struct SUITE_COUNTERS {
    char szId[SUITE_TEXT_CHARS];
    uint32_t uNumSolutions;
    MOVE mvSolutions[MAX_SUITE_MOVES];
    uint32_t uNumAvoids;
    MOVE mvAvoids[MAX_SUITE_MOVES];
    uint32_t uNumCorrect;
    uint32_t uNumIncorrect;
    uint32_t uNumProblems;
    uint64_t u64TotalNodes;
    double dTimeToSolution;
    FLAG fFoundSolution;
    uint32_t uTotalDepth;
    double dTotalSolutionTime;
};

extern SUITE_COUNTERS g_SuiteCounters;

// Hooks of the search into a running test suite.
FLAG WeAreRunningASuite();
FLAG CheckTestSuiteMove(MOVE mv);
void PostMoveTestSuiteReport(SEARCHER_THREAD_CONTEXT *ctx);

// Reads one script line, its line feed kept, into a SUITE_TEXT_CHARS buffer;
// FALSE at the end of the file. A longer line is skipped to its end and
// *pfTooLong set; NUL bytes read as blanks.
FLAG ReadScriptLine(FILE *pFile, char *szLine, FLAG *pfTooLong);

// How deeply scripts are running inside one another right now.
uint32_t ScriptNestingDepth();

COMMAND(AvoidCommand);
COMMAND(IdCommand);
COMMAND(SolutionCommand);
COMMAND(ScriptCommand);
