// The search benchmark.
#include "control/bench.h"

#include "control/main.h"
#include "position/gamelist.h"
#include "search/root.h"
#include "system/lock.h"
#include "system/unix.h"
#include "system/util.h"

// clang-format off
const BENCH_ROW g_BenchRows[] = {
    {"3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w - - 0 0",                 11},
    {"rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq - 0 0",      11},
    {"4b3/p3kp2/6p1/3pP2p/2pP1P2/4K1P1/P3N2P/8 w - - 0 0",                    13},
    {"r3r1k1/ppqb1ppp/8/4p1NQ/8/2P5/PP3PPP/R3R1K1 b - - 0 0",                 11},
    {"2r2rk1/1bqnbpp1/1p1ppn1p/pP6/N1P1P3/P2B1N1P/1B2QPP1/R2R2K1 b - - 0 0",  11},
    {"r1bqk2r/pp2bppp/2p5/3pP3/P2Q1P2/2N1B3/1PP3PP/R4RK1 b kq - 0 0",         11},
};
// clang-format on
const uint32_t g_uBenchRows = static_cast<uint32_t>(ArrayLength(g_BenchRows));
static_assert(ArrayLength(g_BenchRows) == 6, "the benchmark searches six positions");

// Each row is thought about as in a game, from cleared tables, so the node
// total of one program is the same on every run.
COMMAND(BenchCommand) {
    (void)szInput;
    (void)argc;
    (void)argv;
    (void)pos;
    // Step 1.
    const double dStart = SystemTimeStamp();
    uint64_t u64Total = 0;

    // Step 2. A quit stops the row being searched and every row after it.
    static POSITION s_Board;
    for (uint32_t u = 0; u < g_uBenchRows && AtomicRead(&g_fExitProgram) == 0; u++) {
        PreGameReset(FALSE);
        if (SetRootPosition(g_BenchRows[u].szFen) != TRUE) continue;
        g_Options.u64LastSearchNodes = 0;
        g_Options.uSearchDepthLimit = g_BenchRows[u].uDepth;
        s_Board = *GetRootPosition();
        (void)Think(&s_Board);
        u64Total += g_Options.u64LastSearchNodes;
    }

    // Steps 3 and 4. No time measured means no speed to report.
    const double dElapsed = SystemTimeStamp() - dStart;
    const double dSpeed = (dElapsed > 0.0) ? static_cast<double>(u64Total) / dElapsed : 0.0;
    Trace("Searched %llu nodes in %4.1f sec.\n", static_cast<unsigned long long>(u64Total), dElapsed);
    Trace("BENCHMARK>> %8.1f nodes/sec\n", dSpeed);

    // Step 5.
    PreGameReset(TRUE);
}
