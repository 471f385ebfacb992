// Test suites and scripts.
#pragma once

#include "control/command.h"
#include "search/context.h"

// Hooks of the search into a running test suite.
FLAG WeAreRunningASuite();
FLAG CheckTestSuiteMove(MOVE mv);
void PostMoveTestSuiteReport(SEARCHER_THREAD_CONTEXT *ctx);

COMMAND(AvoidCommand);
COMMAND(IdCommand);
COMMAND(SolutionCommand);
COMMAND(ScriptCommand);
