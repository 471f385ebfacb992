// Test suites and scripts.
#include "control/script.h"

FLAG WeAreRunningASuite() { return FALSE; }
FLAG CheckTestSuiteMove(MOVE) { return FALSE; }
void PostMoveTestSuiteReport(SEARCHER_THREAD_CONTEXT *) {}

COMMAND(AvoidCommand) {
    (void)szInput;
    (void)argc;
    (void)pos;
    NotImplemented(argv[0]);
}

COMMAND(IdCommand) {
    (void)szInput;
    (void)argc;
    (void)pos;
    NotImplemented(argv[0]);
}

COMMAND(SolutionCommand) {
    (void)szInput;
    (void)argc;
    (void)pos;
    NotImplemented(argv[0]);
}

COMMAND(ScriptCommand) {
    (void)szInput;
    (void)argc;
    (void)pos;
    NotImplemented(argv[0]);
}

