// Test suites and scripts.
#include "control/script.h"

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

