// Speed of the static evaluation over the perft fixture's positions.
//
// Each benchmark evaluates every fixture position once per iteration and reports
// evaluations per second: full evaluations with both caches missing, full evaluations
// with the pawn structure cached, lazy returns, and answers from the evaluation hash.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "position/data.h"
#include "position/fen.h"
#include "position/sig.h"
#include "search/context.h"
#include "system/unix.h"

static std::vector<POSITION> LoadFixture() {
    InitializeSigSystem();
    InitializeWhiteSquaresTable();
    InitializeVectorDeltaTable();
    InitializeSwapTable();
    InitializeDistanceTable();
    const char *szDir = getenv("QUORVEL_TEST_DATA");
    std::ifstream in(std::string(szDir ? szDir : QUORVEL_TEST_DATA) + "/perft.epd");
    std::vector<POSITION> positions;
    for (std::string szLine; std::getline(in, szLine);) {
        POSITION pos;
        std::string szFen = szLine.substr(0, szLine.find(';'));
        if (FenToPosition(&pos, szFen.c_str())) positions.push_back(pos);
    }
    return positions;
}

static const std::vector<POSITION> &Fixture() {
    static const std::vector<POSITION> positions = LoadFixture();
    return positions;
}

// One context for all benchmarks: the multiprocessor build's caches are too large for the stack.
static SEARCHER_THREAD_CONTEXT *Context() {
    static SEARCHER_THREAD_CONTEXT *ctx = [] {
        auto *p = static_cast<SEARCHER_THREAD_CONTEXT *>(SystemAllocateMemory(sizeof(SEARCHER_THREAD_CONTEXT)));
        InitializeSearcherContext(nullptr, p);
        return p;
    }();
    return ctx;
}

enum CACHE_STATE { BOTH_MISS, PAWN_HIT, EVAL_HIT };

static void Forget(SEARCHER_THREAD_CONTEXT *ctx, CACHE_STATE eState) {
    POSITION *pos = &ctx->sPosition;
    if (eState == EVAL_HIT) return;
    ctx->rgEvalHash[static_cast<uint32_t>(SIG(pos)) % EVAL_HASH_TABLE_SIZE].u64Key = ~SIG(pos);
    if (eState == BOTH_MISS) PawnHashLookup(ctx)->u64Key = ~pos->u64PawnSig;
}

// Only the Eval calls are timed; setting up each position and filling the caches is not.
static void RunEvals(benchmark::State &state, CACHE_STATE eState, int32_t iAlpha, int32_t iBeta) {
    const std::vector<POSITION> &positions = Fixture();
    SEARCHER_THREAD_CONTEXT *ctx = Context();
    int64_t iEvals = 0;
    for (auto _ : state) {
        std::chrono::steady_clock::duration dTimed{};
        for (const POSITION &pos : positions) {
            ReInitializeSearcherContext(const_cast<POSITION *>(&pos), ctx);
            if (eState != BOTH_MISS) {
                Forget(ctx, BOTH_MISS);
                (void)Eval(ctx, -INFINITE_SCORE, INFINITE_SCORE);
            }
            Forget(ctx, eState);
            auto tStart = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(Eval(ctx, iAlpha, iBeta));
            dTimed += std::chrono::steady_clock::now() - tStart;
            iEvals++;
        }
        state.SetIterationTime(std::chrono::duration<double>(dTimed).count());
    }
    state.SetItemsProcessed(iEvals);
    state.counters["positions"] = static_cast<double>(positions.size());
}

static void BM_FullEvalBothCachesMiss(benchmark::State &state) {
    RunEvals(state, BOTH_MISS, -INFINITE_SCORE, INFINITE_SCORE);
}
static void BM_FullEvalPawnHashHit(benchmark::State &state) { RunEvals(state, PAWN_HIT, -INFINITE_SCORE, INFINITE_SCORE); }
// A window far from every fixture score: most positions return lazily.
static void BM_LazyEvalPawnHashHit(benchmark::State &state) { RunEvals(state, PAWN_HIT, 20000, 20001); }
static void BM_EvalHashHit(benchmark::State &state) { RunEvals(state, EVAL_HIT, -INFINITE_SCORE, INFINITE_SCORE); }

BENCHMARK(BM_FullEvalBothCachesMiss)->UseManualTime();
BENCHMARK(BM_FullEvalPawnHashHit)->UseManualTime();
BENCHMARK(BM_LazyEvalPawnHashHit)->UseManualTime();
BENCHMARK(BM_EvalHashHit)->UseManualTime();

BENCHMARK_MAIN();
