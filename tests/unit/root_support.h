// Test support for the root driver: a fixture that builds the search tables,
// keeps the options, the official game and the input queue apart from other
// tests, and small helpers for moves and queued input.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "control/main.h"
#include "position/board.h"
#include "search/context.h"

class RootTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

  private:
    GAME_OPTIONS m_sSavedOptions;
};

// The legal move of the position that the SAN text names (NULLMOVE when none).
MOVE SanMove(const POSITION *pos, const char *szSan);
// Plays the SAN moves on the official game; each must be legal.
void PlayOfficially(std::initializer_list<const char *> moves);
// Queues a line of input as if it had been typed.
void QueueInput(const char *szLine);
// The official game's moves in SAN, separated by blanks.
std::string OfficialMoves();
