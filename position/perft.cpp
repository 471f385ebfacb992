// Perft: the legal move tree counted to a depth, every leaf made and unmade,
// which tests and times generation and make/unmake together.
#include "position/perft.h"

#include <algorithm>
#include <cstdlib>

#include "control/input.h"
#include "control/main.h"
#include "position/move.h"
#include "search/context.h"
#include "system/lock.h"
#include "system/unix.h"
#include "system/util.h"

uint64_t g_uPerftNodeCount;
uint64_t g_uPerftTotalNodes;
uint64_t g_uPerftGenerates;

// The clock's resolution: the speed line never divides by a zero time.
static constexpr double SHORTEST_MEASURED_TIME = 1e-6;
// Input is looked at every this many generations (a few milliseconds' work).
static constexpr uint64_t PERFT_POLL_MASK = 0xFFF;

// A "quit", or the end of input, stops a count of any depth.
static bool PerftMustStop() { return AtomicRead(&g_fExitProgram) != 0; }

// Unscored generation; every move that MakeMove accepts is counted down to the leaves.
void Perft(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, uint32_t uDepth) {
    g_uPerftTotalNodes++;
    if (uDepth == 0) {
        g_uPerftNodeCount++;
        return;
    }
    // Nothing is generated past the last ply of the move stack.
    if (ctx->uPly >= MAX_PERFT_DEPTH) return;
    g_uPerftGenerates++;
    if ((g_uPerftGenerates & PERFT_POLL_MASK) == 0) (void)ExitAtEndOfInput();
    if (PerftMustStop()) return;
    GenerateMoves(ctx, NULLMOVE, GENERATE_UNSCORED);
    const MOVE_STACK *pStack = &ctx->sMoveStack;
    const uint32_t uPly = ctx->uPly;
    if (uDepth == 1) {
        // The leaves: each is made and unmade, and counted here rather than in a call of its own.
        uint64_t uLeaves = 0;
        for (uint32_t u = pStack->uBegin[uPly]; u < pStack->uEnd[uPly]; u++) {
            const MOVE mv = pStack->rgEntry[u].mvEntry;
            if (MakeMove(ctx, mv)) {
                uLeaves++;
                UnmakeMove(ctx, mv);
            }
        }
        g_uPerftTotalNodes += uLeaves;
        g_uPerftNodeCount += uLeaves;
        return;
    }
    for (uint32_t u = pStack->uBegin[uPly]; u < pStack->uEnd[uPly]; u++) {
        const MOVE mv = pStack->rgEntry[u].mvEntry;
        if (MakeMove(ctx, mv)) {
            Perft(ctx, uDepth - 1);
            UnmakeMove(ctx, mv);
            if (PerftMustStop()) return;
        }
    }
}

// "s" after any count but 0 and 1.
static const char *Plural(uint64_t u) { return (u > 1) ? "s" : ""; }

// Counts every depth from 1 up on a private copy of the root, then the totals and the speed.
COMMAND(PerftCommand) {
    (void)szInput;
    if (argc < 2) {
        Trace("Usage: perft <required_depth>\n");
        return;
    }
    const long lDepth = strtol(argv[1], nullptr, 10);
    if (lDepth < 0 || lDepth > static_cast<long>(MAX_PERFT_DEPTH)) {
        Trace("Error: invalid depth.\n");
        return;
    }
    const uint32_t uDepth = static_cast<uint32_t>(lDepth);

    // Only the leading part of a context: generation and make/unmake use nothing else.
    LIGHTWEIGHT_SEARCHER_CONTEXT ctx;
    InitializeLightweightSearcherContext(pos, &ctx);
    g_uPerftGenerates = 0;
    g_uPerftTotalNodes = 0;
    const double dStart = SystemTimeStamp();
    for (uint32_t d = 1; d <= uDepth && !PerftMustStop(); d++) {
        g_uPerftNodeCount = 0;
        Perft(&ctx, d);
        // A count cut short is no count.
        if (PerftMustStop()) break;
        Trace("%u. %llu node%s, %llu generate%s.\n", d, static_cast<unsigned long long>(g_uPerftNodeCount),
              Plural(g_uPerftNodeCount), static_cast<unsigned long long>(g_uPerftGenerates),
              Plural(g_uPerftGenerates));
    }
    const double dElapsed = std::max(SystemTimeStamp() - dStart, SHORTEST_MEASURED_TIME);
    Trace("%llu total nodes, %llu total generates in %6.2f seconds.\n",
          static_cast<unsigned long long>(g_uPerftTotalNodes), static_cast<unsigned long long>(g_uPerftGenerates),
          dElapsed);
    Trace("That's approx %.0f moves/sec\n", static_cast<double>(g_uPerftTotalNodes) / dElapsed);
}
