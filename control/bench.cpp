// The search benchmark.
#include "control/bench.h"

COMMAND(BenchCommand) {
    (void)szInput;
    (void)argc;
    (void)pos;
    NotImplemented(argv[0]);
}

