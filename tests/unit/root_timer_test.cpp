// The move timer: budgets from the clock settings, the poll masks, the
// switch of a ponder search to a timed one, and the stops of the poll.
#include <gtest/gtest.h>

#include <cmath>

#include "control/input.h"
#include "moves_support.h"
#include "position/gamelist.h"
#include "position_support.h"
#include "root_support.h"
#include "search/root.h"
#include "system/lock.h"
#include "system/unix.h"

namespace {

// Checks time control without running a real search. A table of clock settings is fed to
// SetMoveTimerForSearch, which fills g_MoveTimer with a start, a soft and a hard limit, flags and
// a node mask; the later tests write g_MoveTimer by hand and call CheckInputAndTimers to see
// whether it asks for a stop. Limits are stored as absolute times, so the start is subtracted
// before they are compared with the seconds of a row. In the first row 0.95 * 300 / 40 gives the
// soft 7.125 s, and the hard limit lies 15 s above it.
struct TIMER_CASE {
    const char *szWhat;
    CLOCK_TYPE eClock;
    uint32_t uMovesPerPeriod;
    uint32_t uClockSec;
    uint32_t uSearchTimeLimit;  // fixed seconds, or the increment
    uint32_t uMoveNumber;
    double dSoft;  // seconds after the start; -1 for no limit
    double dHard;
    uint32_t uMask;
};

// clang-format off
const TIMER_CASE TIMER_CASES[] = {
    {"40 moves in 300 s, move 1",          CLOCK_TYPE_NORMAL,    40, 300,  0,  1,  7.125,  22.125, 0x7FFF},
    {"40 moves, 30 s left, move 38",       CLOCK_TYPE_NORMAL,    40,  30,  0, 38,  7.125,  17.125, 0x7FFF},
    {"one move left with 5 s",             CLOCK_TYPE_NORMAL,    40,   5,  0, 40,  3.5625,  3.5625, 0x3FF},
    {"the second period starts afresh",    CLOCK_TYPE_NORMAL,    40, 300,  0, 41,  7.125,  22.125, 0x7FFF},
    {"whole game in 600 s",                CLOCK_TYPE_NORMAL,     0, 600,  0,  1, 10.0,    32.0,   0x7FFF},
    {"whole game, 59 s left",              CLOCK_TYPE_NORMAL,     0,  59,  0, 30, 59.0 / 60, 59.0 / 60 + 2, 0x7FFF},
    {"increment 2 s, 100 s left",          CLOCK_TYPE_INCREMENT,  0, 100,  2,  1,  4.0,    12.0,   0x7FFF},
    {"increment 2 s, 15 s left",           CLOCK_TYPE_INCREMENT,  0,  15,  2,  9,  0.3,     0.3,   0x7FFF},
    {"fixed 5 s a move",                   CLOCK_TYPE_FIXED,      0, 600,  5,  7,  5.0,     5.0,   0x7FFF},
    {"fixed 0 s a move",                   CLOCK_TYPE_FIXED,      0, 600,  0,  7,  0.0,     0.0,   0x7FFF},
    {"no clock",                           CLOCK_TYPE_NONE,       0, 600,  0,  1, -1.0,    -1.0,   0x7FFF},
    {"9 s on the clock polls often",       CLOCK_TYPE_NORMAL,     0,   9,  0,  1,  0.15,    0.15,  0x3FF},
    {"10 s on the clock polls normally",   CLOCK_TYPE_NORMAL,     0,  10,  0,  1, 10.0 / 60, 10.0 / 60, 0x7FFF},
    // The increment arrives only after the move: a large one never budgets the clock away.
    {"increment 30 s, 20 s left",          CLOCK_TYPE_INCREMENT,  0,  20, 30,  1, 17.5,    17.5,   0x7FFF},
    {"increment 60 s, 100 s left",         CLOCK_TYPE_INCREMENT,  0, 100, 60,  1, 62.0,    62.0,   0x7FFF},
};
// clang-format on

class MoveTimer : public RootTest {};

TEST_F(MoveTimer, BudgetsFollowTheClock) {
    for (const TIMER_CASE &c : TIMER_CASES) {
        SCOPED_TRACE(c.szWhat);
        g_Options.eClockType = c.eClock;
        g_Options.uMovesPerTimePeriod = c.uMovesPerPeriod;
        g_Options.uEngineClockSec = c.uClockSec;
        g_Options.uSearchTimeLimit = c.uSearchTimeLimit;
        g_uMoveNumber[WHITE] = c.uMoveNumber;
        // Flags as an earlier search might leave them are planted here, so the check for 0 below
        // proves that a fresh start (FALSE) clears them.
        AtomicWrite(&g_MoveTimer.bvFlags, TIMER_STOP_SEARCH | TIMER_FAIL_LOW);
        // Read before the call, so that dStart >= dBefore shows the start time was taken anew.
        const double dBefore = SystemTimeStamp();
        const std::string sOut = CaptureTrace([] { SetMoveTimerForSearch(FALSE, WHITE); });
        const double dStart = g_MoveTimer.dStartTime;
        EXPECT_GE(dStart, dBefore);
        EXPECT_EQ(g_MoveTimer.bvFlags, 0u);
        EXPECT_EQ(g_MoveTimer.uNodeCheckMask, c.uMask);
        // A row with -1 expects the constant NO_TIME_LIMIT itself, not a time measured from the
        // start, and no printed lines; continue then skips the checks by subtraction.
        if (c.dSoft < 0) {
            EXPECT_EQ(g_MoveTimer.dSoftTimeLimit, NO_TIME_LIMIT);
            EXPECT_EQ(g_MoveTimer.dHardTimeLimit, NO_TIME_LIMIT);
            EXPECT_EQ(sOut, "");
            continue;
        }
        EXPECT_NEAR(g_MoveTimer.dSoftTimeLimit - dStart, c.dSoft, 1e-6);
        EXPECT_NEAR(g_MoveTimer.dHardTimeLimit - dStart, c.dHard, 1e-6);
        // Every limit stays below the time left on a clock that counts.
        if (c.eClock != CLOCK_TYPE_FIXED) {
            EXPECT_LT(g_MoveTimer.dHardTimeLimit - dStart, c.uClockSec + 1e-9);
        }
        EXPECT_NE(sOut.find("SetMoveTimer: Soft time limit "), std::string::npos) << sOut;
        EXPECT_NE(sOut.find("SetMoveTimer: Hard time limit "), std::string::npos) << sOut;
        // This text belongs to a ponder search switched to a timed one, as in
        // ASwitchedPonderSearchKeepsItsStartAndFlags.
        EXPECT_EQ(sOut.find("Already searched"), std::string::npos) << sOut;
    }
}

TEST_F(MoveTimer, TheLinesShowTheLimitsAsTimeText) {
    g_Options.eClockType = CLOCK_TYPE_NORMAL;
    g_Options.uMovesPerTimePeriod = 40;
    g_Options.uEngineClockSec = 300;
    g_uMoveNumber[BLACK] = 1;
    EXPECT_EQ(CaptureTrace([] { SetMoveTimerForSearch(FALSE, BLACK); }),
              "SetMoveTimer: Soft time limit 00:07.125 seconds.\n"
              "SetMoveTimer: Hard time limit 00:22.125 seconds.\n");
    // Without posting nothing is printed.
    g_Options.fPostLines = FALSE;
    EXPECT_EQ(CaptureTrace([] { SetMoveTimerForSearch(FALSE, BLACK); }), "");
}

// Both colours share the clock setting but stand at different moves, so reading the wrong counter
// would give the wrong budget: Black at move 38 has a hard limit of 17.125 s, White at move 1 a
// soft limit of 0.95 * 30 / 40 = 0.7125 s.
TEST_F(MoveTimer, TheMoveNumberOfTheColourCounts) {
    g_Options.eClockType = CLOCK_TYPE_NORMAL;
    g_Options.uMovesPerTimePeriod = 40;
    g_Options.uEngineClockSec = 30;
    g_uMoveNumber[WHITE] = 1;
    g_uMoveNumber[BLACK] = 38;
    CaptureTrace([] { SetMoveTimerForSearch(FALSE, BLACK); });
    EXPECT_NEAR(g_MoveTimer.dHardTimeLimit - g_MoveTimer.dStartTime, 17.125, 1e-6);
    CaptureTrace([] { SetMoveTimerForSearch(FALSE, WHITE); });
    EXPECT_NEAR(g_MoveTimer.dSoftTimeLimit - g_MoveTimer.dStartTime, 0.95 * 30 / 40, 1e-6);
}

// With TRUE the timer must go on from the existing start. That start lies 2 s back and the fixed
// time is 5 s, so both limits fall at dStart + 5 and about 3 s remain; the flags survive, unlike
// in a fresh start.
TEST_F(MoveTimer, ASwitchedPonderSearchKeepsItsStartAndFlags) {
    g_Options.eClockType = CLOCK_TYPE_FIXED;
    g_Options.uSearchTimeLimit = 5;
    const double dStart = SystemTimeStamp() - 2.0;
    g_MoveTimer.dStartTime = dStart;
    AtomicWrite(&g_MoveTimer.bvFlags, TIMER_FAIL_HIGH | TIMER_SEARCHING_FIRST_MOVE);
    const std::string sOut = CaptureTrace([] { SetMoveTimerForSearch(TRUE, WHITE); });
    EXPECT_EQ(g_MoveTimer.dStartTime, dStart);
    EXPECT_EQ(g_MoveTimer.bvFlags, TIMER_FAIL_HIGH | TIMER_SEARCHING_FIRST_MOVE);
    EXPECT_NEAR(g_MoveTimer.dSoftTimeLimit, dStart + 5, 1e-6);
    EXPECT_NEAR(g_MoveTimer.dHardTimeLimit, dStart + 5, 1e-6);
    // The match stops at the decimal point because the fraction depends on how long the test
    // itself took.
    EXPECT_NE(sOut.find("SetMoveTimer: Already searched 00:02."), std::string::npos) << sOut;
}

// The planted stop flag must be gone afterwards, or the new search would begin already stopped.
// The node mask is wider than the 0x7FFF and 0x3FF of the searches in the table.
TEST_F(MoveTimer, ThinkingForeverHasNoLimits) {
    AtomicWrite(&g_MoveTimer.bvFlags, TIMER_STOP_SEARCH);
    SetMoveTimerToThinkForever();
    EXPECT_EQ(g_MoveTimer.dSoftTimeLimit, NO_TIME_LIMIT);
    EXPECT_EQ(g_MoveTimer.dHardTimeLimit, NO_TIME_LIMIT);
    EXPECT_EQ(g_MoveTimer.uNodeCheckMask, 0xFFFFFFu);
    EXPECT_EQ(g_MoveTimer.bvFlags, 0u);
}

// Calls the poll directly on a context of the starting position. A test sets the limits and flags
// first, then calls Poll, which checks the answer and hands back the printed text. RootTest::SetUp
// has to run before the context is made, since it builds the search tables.
class TimerPoll : public RootTest {
  protected:
    void SetUp() override {
        RootTest::SetUp();
        m_ctx = FullContext("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    }
    // Limits that lie dSoft and dHard seconds from now (negative: passed).
    static void SetLimits(double dSoft, double dHard, uint32_t bvFlags) {
        // One clock reading serves all three times, so their distances are exact. The start lies 1
        // s back, which is why the timer messages are expected to begin with "(1.".
        const double dNow = SystemTimeStamp();
        g_MoveTimer.dStartTime = dNow - 1.0;
        g_MoveTimer.dSoftTimeLimit = dNow + dSoft;
        g_MoveTimer.dHardTimeLimit = dNow + dHard;
        AtomicWrite(&g_MoveTimer.bvFlags, bvFlags);
    }
    std::string Poll(FLAG fExpected) {
        FLAG f = FALSE;
        std::string s = CaptureTrace([&] { f = CheckInputAndTimers(m_ctx.get()); });
        EXPECT_EQ(f, fExpected) << s;
        // The return value and TIMER_STOP_SEARCH must agree: the flag is set when a stop is
        // expected and clear otherwise.
        EXPECT_EQ((g_MoveTimer.bvFlags & TIMER_STOP_SEARCH) != 0, fExpected == TRUE) << s;
        return s;
    }
    std::unique_ptr<SEARCHER_THREAD_CONTEXT> m_ctx;
};

// TIMER_OBVIOUS_MOVE stops a search that has limits, as a later test shows; with both limits at
// NO_TIME_LIMIT it must have no effect.
TEST_F(TimerPoll, NoLimitsNeverStop) {
    g_MoveTimer.dSoftTimeLimit = NO_TIME_LIMIT;
    g_MoveTimer.dHardTimeLimit = NO_TIME_LIMIT;
    AtomicWrite(&g_MoveTimer.bvFlags, TIMER_SEARCHING_FIRST_MOVE | TIMER_OBVIOUS_MOVE);
    EXPECT_EQ(Poll(FALSE), "");
}

TEST_F(TimerPoll, TheSoftLimitStopsOnlyAtTheFirstMoveOfAQuietPass) {
    SetLimits(-0.5, 10, TIMER_SEARCHING_FIRST_MOVE);
    EXPECT_EQ(Poll(TRUE).rfind("SOFT TIMER (1.", 0), 0u);
    for (uint32_t bv : {0u, TIMER_FAIL_LOW, TIMER_FAIL_HIGH, TIMER_MANY_FAIL_LOWS}) {
        // A value of 0 tests a passed soft limit away from the first move. The other three values
        // do stand at the first move, and there the fail flag alone must hold the stop back.
        SetLimits(-0.5, 10, bv | (bv != 0 ? TIMER_SEARCHING_FIRST_MOVE : 0));
        EXPECT_EQ(Poll(FALSE), "");
    }
    SetLimits(0.5, 10, TIMER_SEARCHING_FIRST_MOVE);
    EXPECT_EQ(Poll(FALSE), "");
}

TEST_F(TimerPoll, TheHardLimitAndAnObviousMoveStopAnywhere) {
    // The first-move flag is missing and a fail low is set, so the soft limit cannot be what stops
    // this search.
    SetLimits(-0.5, -0.1, TIMER_FAIL_LOW);
    const std::string s = Poll(TRUE);
    EXPECT_EQ(s.rfind("HARD TIMER (1.", 0), 0u) << s;
    EXPECT_NE(s.find(" sec) --> stop searching now\n"), std::string::npos) << s;
    SetLimits(10, 10, TIMER_OBVIOUS_MOVE);
    EXPECT_EQ(Poll(TRUE), "OBVIOUS MOVE / WON'T UNBLOCK --> stop searching now\n");
}

// The same queued "?" is polled twice. Thread 1 must leave it in the queue and search on; thread 0
// then takes it out and stops.
TEST_F(TimerPoll, QueuedInputIsReadByTheMainThreadOnly) {
    SetLimits(10, 10, 0);
    QueueInput("?");
    m_ctx->uThreadNumber = 1;
    EXPECT_EQ(Poll(FALSE), "");
    EXPECT_EQ(NumberOfPendingInputEvents(), 1u);
    m_ctx->uThreadNumber = 0;
    EXPECT_EQ(Poll(TRUE), "MOVE NOW COMMAND --> stop searching now\n");
    EXPECT_EQ(NumberOfPendingInputEvents(), 0u);
}

TEST_F(TimerPoll, ACommandThatCannotRunDuringASearchStopsItAndWaits) {
    SetLimits(10, 10, 0);
    QueueInput("new");
    EXPECT_EQ(Poll(TRUE), "COMPLEX INPUT --> stop searching now\n");
    // The command stays queued, so that it can still be carried out once the search has ended.
    EXPECT_EQ(NumberOfPendingInputEvents(), 1u);
}

// Unlike "new", the refused move is taken out of the queue and the search goes on; neither the
// game nor the stop flag changes.
TEST_F(TimerPoll, AMoveTypedWhileTheEngineThinksIsRefused) {
    SetLimits(10, 10, 0);
    g_Options.fThinkingNow = TRUE;
    QueueInput("e2e4");
    EXPECT_EQ(Poll(FALSE), "Unknown/illegal move/command: \"e2e4\"\n");
    EXPECT_EQ(NumberOfPendingInputEvents(), 0u);
    EXPECT_EQ(OfficialMoves(), "");
}

TEST_F(TimerPoll, ThePredictedReplyTurnsThePonderSearchIntoATimedOne) {
    g_Options.eClockType = CLOCK_TYPE_FIXED;
    g_Options.uSearchTimeLimit = 3;
    SetLimits(NO_TIME_LIMIT, NO_TIME_LIMIT, TIMER_SEARCHING_FIRST_MOVE);
    // SetLimits adds the current time to its arguments, so the plain constant is stored again
    // here. The call is still needed for the start time and the first-move flag.
    g_MoveTimer.dSoftTimeLimit = g_MoveTimer.dHardTimeLimit = NO_TIME_LIMIT;
    const double dStart = g_MoveTimer.dStartTime;
    g_Options.fPonderingNow = TRUE;
    g_Options.mvMoveToPonder = SanMove(GetRootPosition(), "e4");
    QueueInput("e2e4");
    const std::string s = Poll(FALSE);
    EXPECT_EQ(s.rfind("PREDICTED MOVE PLAYED --> converting to search\n", 0), 0u) << s;
    EXPECT_EQ(g_Options.fPredictedMovePlayed, TRUE);
    EXPECT_EQ(g_Options.fPonderingNow, FALSE);
    EXPECT_EQ(g_Options.fThinkingNow, TRUE);
    EXPECT_EQ(g_MoveTimer.dStartTime, dStart);
    // The 3 s count from the start of pondering, so the 1 s already spent is charged to the move
    // and about 2 s remain.
    EXPECT_NEAR(g_MoveTimer.dHardTimeLimit, dStart + 3, 1e-6);
    // The move itself waits for the end of the search.
    EXPECT_EQ(OfficialMoves(), "");
}

// Here the reply differs from the predicted e4, so the poll both stops the search and plays the
// move; the predicted reply above is left for later.
TEST_F(TimerPoll, AnotherReplyStopsThePonderSearchAndIsPlayed) {
    SetLimits(10, 10, 0);
    g_Options.fPonderingNow = TRUE;
    g_Options.mvMoveToPonder = SanMove(GetRootPosition(), "e4");
    QueueInput("d2d4");
    EXPECT_EQ(Poll(TRUE), "NONPREDICTED MOVE PLAYED --> stop pondering now\n");
    EXPECT_EQ(OfficialMoves(), "d4");
}

}  // namespace
