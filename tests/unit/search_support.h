// Test support for the node search: the shared tables, the per-iteration
// globals and a small root loop that drives Search as the root search will.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "position/board.h"
#include "search/context.h"

// Builds every table a search reads, with a main hash table of the given size
// in entries, and clears the move-ordering tables, the position cache and the
// move timer (no limits, stop bit clear).
void PrepareSearchTables(uint32_t uHashEntries = 1u << 16);
// Releases the hash table again and restores the option that sizes it.
void ReleaseSearchTables();

// What Iterate sets before the passes of iteration d (in plies).
void SetIterationTables(uint32_t d);
// The root score of both colours, as Iterate keeps it.
void SetRootScore(uint32_t uToMove, int32_t iScore);

// A full context at the root of a FEN that must be accepted.
std::unique_ptr<SEARCHER_THREAD_CONTEXT> SearchContext(const std::string &sFen);

struct ROOT_RESULT {
    MOVE mvBest;      // NULLMOVE when no move is legal or the pass was stopped before one finished
    int32_t iScore;   // from the root side's view; INVALID_SCORE when stopped
    uint32_t uLegal;  // legal root moves
};

// One pass over the root moves (generated at ply 0 first), as the root search makes it:
// check tagging, half a ply less for checks, verification allowed, PVS.
ROOT_RESULT RootPass(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta, uint32_t uDepth);
// Iterations 1 to uPlies with full windows, the previous best move first.
ROOT_RESULT IterateTo(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uPlies);

// An EPD line of tests/data/problems.epd: position, best move in SAN and id.
struct PROBLEM {
    std::string sFen;
    std::string sBestMove;  // one move, or for mates every move that mates as fast, blank-separated
    std::string sId;
};
std::vector<PROBLEM> Problems(const std::string &sKind);

// The SAN text of a legal move of the context's root position (without "+" or "#").
std::string SanOf(SEARCHER_THREAD_CONTEXT *ctx, MOVE mv);
