// Shared helpers of the move tests: the perft fixture with its counts,
// contexts built from FEN, move lists, move text and position comparison.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "position/board.h"
#include "position/generate.h"
#include "position/move.h"
#include "search/context.h"

// One line of tests/data/perft.epd: the position and its node counts from depth 1 up.
struct PERFT_CASE {
    std::string sFen;
    std::vector<uint64_t> rgCounts;
};
std::vector<PERFT_CASE> PerftCases();

// TRUE in builds with assertions (Debug): the tests there walk smaller trees.
inline constexpr bool DEBUG_BUILD =
#ifdef NDEBUG
    false;
#else
    true;
#endif

// Contexts on the heap, built from a FEN that must be accepted.
std::unique_ptr<LIGHTWEIGHT_SEARCHER_CONTEXT> LightContext(const std::string &sFen);
std::unique_ptr<SEARCHER_THREAD_CONTEXT> FullContext(const std::string &sFen);
POSITION PositionFromFen(const std::string &sFen);

// The ply's list as generated.
std::vector<MOVE_STACK_ENTRY> CurrentList(const LIGHTWEIGHT_SEARCHER_CONTEXT *ctx);
std::vector<MOVE> CurrentMoves(const LIGHTWEIGHT_SEARCHER_CONTEXT *ctx);

// Runs check on a context in each position of the perft fixture and in every
// position one legal move into it; make builds the context from a FEN.
template <typename MAKE, typename CHECK> void ForFixtureAndOneMoveIn(MAKE make, CHECK check) {
    for (const PERFT_CASE &c : PerftCases()) {
        auto ctx = make(c.sFen);
        check(ctx.get());
        GenerateMoves(ctx.get(), NULLMOVE, GENERATE_UNSCORED);
        for (const MOVE mv : CurrentMoves(ctx.get())) {
            if (!MakeMove(ctx.get(), mv)) continue;
            check(ctx.get());
            UnmakeMove(ctx.get(), mv);
        }
    }
}

// The moves that MakeMove accepts among the given ones (each made and unmade).
std::vector<MOVE> LegalAmong(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, const std::vector<MOVE> &moves);
// The low 28 bits of each move.
std::multiset<uint32_t> MoveSet(const std::vector<MOVE> &moves);

// Coordinate text: "e2e4", "e7e8q".
std::string MoveText(MOVE mv);
// The move of that text among the generated moves of the context's position; NULLMOVE when none.
MOVE FindMove(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, const std::string &sText);

// Empty when both positions agree in every field (lists compared as sets), else what differs.
std::string PositionDifference(const POSITION &a, const POSITION &b);
