// A test fixture for the official game: force mode from the initial position,
// quiet, with the options put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include "control/main.h"
#include "position/gamelist.h"
#include "position_support.h"

class OfficialGameTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { InitializePositionTables(); }
    void SetUp() override {
        sSavedOptions = g_Options;
        g_Options.fPostLines = FALSE;
        g_Options.eGameMode = GAME_MODE_FORCE;
        ASSERT_TRUE(SetRootToInitialPosition());
    }
    void TearDown() override { g_Options = sSavedOptions; }
    GAME_OPTIONS sSavedOptions;
};
