// The search benchmark.
#pragma once

#include "control/command.h"

// One benchmark search: a position and the depth it is searched to, in plies.
struct BENCH_ROW {
    const char *szFen;
    uint32_t uDepth;
};

extern const BENCH_ROW g_BenchRows[];
extern const uint32_t g_uBenchRows;

COMMAND(BenchCommand);
