// Test support for the parallel search: helper threads around each test, the
// official root set to the searched position, and a searcher context at a node.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "search/context.h"
#include "search_support.h"

#if QUORVEL_MP

class ParallelTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the helpers of uThreads searcher threads (none for one).
    static void StartHelpers(uint32_t uThreads);
};

// Helpers go back to idle a moment after the master is done with a record:
// waits for that, then checks every record and helper.
FLAG ParallelSearchSettles();
// The official root becomes the FEN, and a full context stands there.
std::unique_ptr<SEARCHER_THREAD_CONTEXT> ContextAtOfficialRoot(const std::string &sFen);
// The move of that coordinate text from the context's position, tagged when it checks; made at the current ply.
MOVE MakeMoveText(SEARCHER_THREAD_CONTEXT *ctx, const std::string &sText);
// The ply's list as the node search generates it, with the node's check flag set.
void GenerateNodeMoves(SEARCHER_THREAD_CONTEXT *ctx);
// TRUE when the line from the context's ply on can be played out on a copy of its position.
bool LineIsPlayable(const SEARCHER_THREAD_CONTEXT *ctx);

#endif
