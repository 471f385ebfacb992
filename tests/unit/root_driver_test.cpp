// The root driver: the game-end test after an official move, thinking on the
// engine's move and pondering on the opponent's.
#include <gtest/gtest.h>

#include "book/book.h"
#include "control/input.h"
#include "moves_support.h"
#include "position/gamelist.h"
#include "position/sig.h"
#include "position_support.h"
#include "root_support.h"
#include "search/hash.h"
#include "search/root.h"
#include "search/search.h"
#include "system/lock.h"

namespace {

// Calls DeclareTerminalStates directly, with no search: the official game is set up and played
// first, then the return code, the printed lines and the stored result are compared with the
// table.
class GameEnd : public RootTest {
  protected:
    // Sets the official game up, plays the moves and judges the result.
    uint32_t Judge(const char *szFen, std::initializer_list<const char *> moves, std::string *psOut) {
        // EXPECT is used because ASSERT needs a function returning void, so a rejected FEN is
        // reported here and the rest of the helper still runs.
        EXPECT_TRUE(SetRootPosition(szFen));
        PlayOfficially(moves);
        // The context is built from the starting FEN, not from the position after the moves. In
        // the first mate row it still has the rook on a1, so the expected verdict has to come from
        // the official game.
        auto ctx = FullContext(szFen);
        uint32_t uCode = 0;
        *psOut = CaptureTrace([&] { uCode = DeclareTerminalStates(ctx.get()); });
        return uCode;
    }
};

TEST_F(GameEnd, EachEndHasItsLinesAndResult) {
    struct CASE {
        const char *szFen;
        // Each list only views an array that lives as long as the aggregate it initialises. A CASE
        // constructor that copied the list would leave it dangling once the table is built.
        std::initializer_list<const char *> moves;
        uint32_t uCode;
        const char *szLines;
        int32_t iResult;
    };
    // Each row is judged once, after its last move. A clock of 99 plus the quiet Ra2 makes 100
    // half-moves; 110 makes 111, so the rule has to hold past 100 and not just at it. In the
    // repetition rows the position after Ka2 arises at half-moves 1, 5 and 9: the nine-move row
    // reaches the third time, the five-move row stops at the second and expects no end and no
    // output.
    const CASE cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", {"Ra8"}, GAME_END_BLACK_MATED, "1-0 {white checkmates}\n",
         RESULT_WHITE_WON},
        {"r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", {"Ra1"}, GAME_END_WHITE_MATED, "0-1 {black checkmates}\n",
         RESULT_BLACK_WON},
        {"k7/8/8/1Q6/8/8/8/K7 w - - 0 1", {"Qb6"}, GAME_END_STALEMATE, "1/2-1/2 {stalemate}\ntellics draw\n",
         RESULT_DRAW},
        {"8/8/8/4k3/8/8/8/R3K3 w - - 99 80", {"Ra2"}, GAME_END_FIFTY_MOVES,
         "1/2-1/2 {fifty moves without progress}\ntellics draw\n", RESULT_DRAW},
        {"8/8/8/4k3/8/8/8/R3K3 w - - 110 75", {"Ra2"}, GAME_END_FIFTY_MOVES,
         "1/2-1/2 {fifty moves without progress}\ntellics draw\n", RESULT_DRAW},
        // A mate on the hundredth half-move is a mate, and so is one on a later one.
        {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 99 80", {"Ra8"}, GAME_END_BLACK_MATED, "1-0 {white checkmates}\n",
         RESULT_WHITE_WON},
        {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 120 80", {"Ra8"}, GAME_END_BLACK_MATED, "1-0 {white checkmates}\n",
         RESULT_WHITE_WON},
        // The king is driven between a1 and a2: the position after Ka2 comes round a third time.
        {"1r5k/8/8/2b5/8/8/8/K6r w - - 0 1",
         {"Ka2", "Rh2", "Ka1", "Rh1", "Ka2", "Rh2", "Ka1", "Rh1", "Ka2"}, GAME_END_REPETITION,
         "1/2-1/2 {third repetition of position}\ntellics draw\n", RESULT_DRAW},
        {"1r5k/8/8/2b5/8/8/8/K6r w - - 0 1", {"Ka2", "Rh2", "Ka1", "Rh1", "Ka2"}, GAME_END_NONE, "", RESULT_NONE},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"e4"}, GAME_END_NONE, "", RESULT_NONE},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.szFen);
        std::string s;
        // This has to come before the next check, because the call is what fills s.
        EXPECT_EQ(Judge(c.szFen, c.moves, &s), c.uCode);
        EXPECT_EQ(s, c.szLines);
        EXPECT_EQ(GetGameResult(), c.iResult);
    }
}

class Thinking : public RootTest {
  protected:
    // Think gets a copy of the root. The move it chooses is played on the official game, so the
    // tests read the outcome from the official root and move list, not from the copy.
    uint32_t ThinkOnRoot(std::string *psOut) {
        POSITION sCopy = *GetRootPosition();
        uint32_t uCode = 0;
        *psOut = CaptureTrace([&] { uCode = Think(&sCopy); });
        return uCode;
    }
};

TEST_F(Thinking, TheEngineGivesMateAndDeclaresIt) {
    ASSERT_TRUE(SetRootPosition("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1"));
    // The engine has the side to move, white, so the mating move is its own to play.
    g_Options.eGameMode = GAME_MODE_ENGINE_WHITE;
    // Cleared so that the count checked at the end belongs to this one call.
    g_uBookProbeFailures = 0;
    std::string s;
    EXPECT_EQ(ThinkOnRoot(&s), GAME_END_BLACK_MATED);
    // The interface is sent the search's check mark; the record carries the mate.
    EXPECT_EQ(OfficialMoves(), "Ra8#");
    EXPECT_NE(s.find("The root position is: 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 "), std::string::npos) << s;
    const size_t uMove = s.find("move Ra8+\n");
    const size_t uReport = s.find("Searched for ");
    const size_t uResult = s.find("1-0 {white checkmates}\n");
    ASSERT_NE(uMove, std::string::npos) << s;
    // The order is move, report, result. A missing report would give npos, the largest size_t, and
    // fail the second comparison because nothing is greater.
    EXPECT_LT(uMove, uReport);
    EXPECT_LT(uReport, uResult);
    EXPECT_NE(s.find("tellothers d1, +MATE, "), std::string::npos) << s;
    EXPECT_EQ(g_Options.fThinkingNow, FALSE);
    // The book had nothing to offer.
    EXPECT_EQ(g_uBookProbeFailures, 1u);
}

// A half-move clock of 99 or more: the engine's move ends the game by the fifty-move rule.
TEST_F(Thinking, TheFiftyMoveDrawFollowsTheEnginesMoveFromAnyLargeCount) {
    // White has only king and rook, and no first move can capture or mate. Whatever the search
    // picks therefore raises the clock, to 100, 111 or 1001, and the draw follows without the test
    // naming the move.
    for (const char *szCount : {"99", "110", "1000"}) {
        SCOPED_TRACE(szCount);
        const std::string sFen = std::string("4k3/8/8/8/8/8/8/R3K3 w - - ") + szCount + " 75";
        ASSERT_TRUE(SetRootPosition(sFen.c_str()));
        g_Options.eGameMode = GAME_MODE_ENGINE_WHITE;
        g_Options.uSearchDepthLimit = 3;
        std::string s;
        EXPECT_EQ(ThinkOnRoot(&s), GAME_END_FIFTY_MOVES);
        // The half-move clock is printed as it was set, but the last field comes out as 0 although
        // 75 was given: "99 75" is shown as "99 0".
        EXPECT_NE(s.find(std::string("The root position is: 4k3/8/8/8/8/8/8/R3K3 w - - ") + szCount + " 0"),
                  std::string::npos)
            << s;
        EXPECT_NE(s.find("1/2-1/2 {fifty moves without progress}\n"), std::string::npos) << s;
        EXPECT_EQ(GetGameResult(), RESULT_DRAW);
        // Record 0 exists and record 1 does not: exactly one move was played before the game
        // ended.
        EXPECT_NE(GetNthOfficialMoveRecord(0), nullptr);
        EXPECT_EQ(GetNthOfficialMoveRecord(1), nullptr);
    }
}

TEST_F(Thinking, TheSearchedMoveIsSentInSanAndPlayed) {
    g_Options.uSearchDepthLimit = 3;
    g_Options.eGameMode = GAME_MODE_ENGINE_BLACK;
    PlayOfficially({"e4"});
    std::string s;
    EXPECT_EQ(ThinkOnRoot(&s), GAME_END_NONE);
    // The two texts are matched as one string, so the move line must follow the stop message with
    // nothing in between.
    EXPECT_NE(s.find("DEPTH LIMIT --> stop searching now\nmove "), std::string::npos) << s;
    const std::string sMoves = OfficialMoves();
    // rfind with position 0 tests for a prefix. Dropping its three characters leaves the engine's
    // reply: "e4 e5" would give "e5". The reply itself is left open, since the search chooses it.
    ASSERT_EQ(sMoves.rfind("e4 ", 0), 0u) << sMoves;
    EXPECT_NE(s.find("move " + sMoves.substr(3) + "\n"), std::string::npos) << s;
    EXPECT_EQ(GetRootPosition()->uToMove, WHITE);
}

// Verbose posting governs the report only; the move must still be sent.
TEST_F(Thinking, WithoutVerbosePostingThereIsNoReport) {
    g_Options.uSearchDepthLimit = 2;
    g_Options.fVerbosePosting = FALSE;
    std::string s;
    EXPECT_EQ(ThinkOnRoot(&s), GAME_END_NONE);
    EXPECT_EQ(s.find("Searched for "), std::string::npos) << s;
    EXPECT_NE(s.find("move "), std::string::npos) << s;
}

TEST_F(Thinking, NoTimeAtAllStillPlaysALegalMove) {
    g_Options.eClockType = CLOCK_TYPE_FIXED;
    g_Options.uSearchTimeLimit = 0;
    std::string s;
    EXPECT_EQ(ThinkOnRoot(&s), GAME_END_NONE);
    // With no time to spend either timer may be the one that stops the search, so both messages
    // are accepted.
    EXPECT_TRUE(s.find("SOFT TIMER (") != std::string::npos || s.find("HARD TIMER (") != std::string::npos) << s;
    EXPECT_EQ(GetRootPosition()->uToMove, BLACK);
    EXPECT_NE(s.find("move " + OfficialMoves() + "\n"), std::string::npos) << s;
}

TEST_F(Thinking, MoveNowPlaysTheBestMoveSoFar) {
    // Queued before the search starts, so the command is already waiting when the search looks for
    // input.
    QueueInput("?");
    std::string s;
    EXPECT_EQ(ThinkOnRoot(&s), GAME_END_NONE);
    EXPECT_NE(s.find("MOVE NOW COMMAND --> stop searching now\n"), std::string::npos) << s;
    EXPECT_EQ(GetRootPosition()->uToMove, BLACK);
    EXPECT_NE(s.find("move " + OfficialMoves() + "\n"), std::string::npos) << s;
}

class Unplayable : public RootTest {
  protected:
    // The official root with the side to move changed behind the commands' back,
    // so that the side not to move is in check and its king could be taken.
    static void FlipSideToMove(const char *szFen) {
        ASSERT_TRUE(SetRootPosition(szFen));
        POSITION *pos = GetRootPosition();
        // The flip comes first because the signature is computed from the changed position.
        // g_uToMove is a separate copy of the side to move and has to be changed with it.
        pos->uToMove = FLIP(pos->uToMove);
        pos->u64NonPawnSig = ComputeSig(pos);
        g_uToMove = pos->uToMove;
    }
};

TEST_F(Unplayable, NothingIsSearchedJudgedOrPlayedWhenTheSideNotToMoveIsInCheck) {
    // (position, the side to move left in check): a rook check, and the queen check after 1. e4 f6 2. Qh5+.
    const char *fens[] = {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1",
                          "rnbqkbnr/ppppp1pp/5p2/7Q/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 1 2"};
    for (const char *szFen : fens) {
        SCOPED_TRACE(szFen);
        // Bounded, so that a search that did start would end.
        g_Options.uSearchDepthLimit = 2;
        g_Options.eClockType = CLOCK_TYPE_FIXED;
        g_Options.uSearchTimeLimit = 1;
        FlipSideToMove(szFen);
        const uint32_t uEngine = GetRootPosition()->uToMove;
        const std::string sRefusal = "Error (side not to move is in check): nothing searched\n";

        // Thinking needs the engine to own the side to move. The refusal then drops the game into
        // force mode, so the mode is set again before pondering, this time with the engine on the
        // other side.
        g_Options.eGameMode = (uEngine == WHITE) ? GAME_MODE_ENGINE_WHITE : GAME_MODE_ENGINE_BLACK;
        POSITION sCopy = *GetRootPosition();
        uint32_t uCode = 0;
        std::string s = CaptureTrace([&] { uCode = Think(&sCopy); });
        EXPECT_EQ(uCode, GAME_END_NONE);
        EXPECT_EQ(s, sRefusal);
        EXPECT_EQ(g_Options.eGameMode, GAME_MODE_FORCE);
        EXPECT_EQ(g_Options.fThinkingNow, FALSE);

        g_Options.eGameMode = (uEngine == WHITE) ? GAME_MODE_ENGINE_BLACK : GAME_MODE_ENGINE_WHITE;
        // A prediction for the side to move, so that only the refusal keeps it from pondering.
        const MOVE mvPredicted = SanMove(&sCopy, (uEngine == BLACK) ? "Kd7" : "Ke2");
        ASSERT_NE(mvPredicted.uMove, NULLMOVE_WORD);
        StoreExactScore(mvPredicted, GetRootPosition(), 0, 5 * ONE_PLY, FALSE);
        s = CaptureTrace([&] { uCode = Ponder(&sCopy); });
        EXPECT_EQ(uCode, GAME_END_NONE);
        EXPECT_EQ(s, sRefusal);
        EXPECT_EQ(g_Options.fPonderingNow, FALSE);

        auto ctx = FullContext(szFen);
        s = CaptureTrace([&] { uCode = DeclareTerminalStates(ctx.get()); });
        EXPECT_EQ(uCode, GAME_END_NONE);
        // Unlike Think and Ponder, the game-end test declines silently.
        EXPECT_EQ(s, "");
        EXPECT_EQ(OfficialMoves(), "");
        EXPECT_EQ(GetGameResult(), RESULT_NONE);
    }
}

class Pondering : public RootTest {
  protected:
    // White is to move at the root in these tests, so giving the engine black makes it the
    // opponent's turn.
    void SetUp() override {
        RootTest::SetUp();
        g_Options.eGameMode = GAME_MODE_ENGINE_BLACK;
    }
    // The predicted reply is stored for the official root as the table's move.
    static void Predict(const char *szSan) {
        const MOVE mv = SanMove(GetRootPosition(), szSan);
        ASSERT_NE(mv.uMove, NULLMOVE_WORD);
        StoreExactScore(mv, GetRootPosition(), 0, 5 * ONE_PLY, FALSE);
        // Confirms that the stored entry is what pondering will pick up. A failed ASSERT leaves
        // only this helper, not the calling test.
        ASSERT_EQ(GetPonderMove(GetRootPosition()).uMove, mv.uMove);
    }
    uint32_t PonderOnRoot(std::string *psOut) {
        POSITION sCopy = *GetRootPosition();
        uint32_t uCode = 0;
        *psOut = CaptureTrace([&] { uCode = Ponder(&sCopy); });
        return uCode;
    }
};

TEST_F(Pondering, NothingIsSearchedWithoutAPrediction) {
    std::string s;
    EXPECT_EQ(PonderOnRoot(&s), GAME_END_NONE);
    EXPECT_EQ(s, "");
    EXPECT_EQ(g_Options.fPonderingNow, FALSE);
    // The prediction stays stored from here on, so in the next two calls only force mode, and then
    // the nine seconds left on the engine's clock, can be what prevents pondering.
    Predict("e4");
    g_Options.eGameMode = GAME_MODE_FORCE;
    EXPECT_EQ(PonderOnRoot(&s), GAME_END_NONE);
    EXPECT_EQ(s, "");
    g_Options.eGameMode = GAME_MODE_ENGINE_BLACK;
    g_Options.uEngineClockSec = 9;
    EXPECT_EQ(PonderOnRoot(&s), GAME_END_NONE);
    EXPECT_EQ(s, "");
    EXPECT_EQ(g_Options.fPonderingNow, FALSE);
}

// Ponder looks at the position after the predicted move, where black is already mated or
// stalemated. That move was never played, so nothing may be declared, recorded or stored as a
// result.
TEST_F(Pondering, APredictionThatWouldEndTheGameIsNoGameEnd) {
    // White to move can mate at once; the engine plays black.
    ASSERT_TRUE(SetRootPosition("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1"));
    Predict("Ra8");
    std::string s;
    EXPECT_EQ(PonderOnRoot(&s), GAME_END_NONE);
    EXPECT_EQ(g_Options.fPonderingNow, FALSE);
    EXPECT_EQ(s.find("checkmates"), std::string::npos) << s;
    EXPECT_EQ(OfficialMoves(), "");
    EXPECT_EQ(GetGameResult(), RESULT_NONE);
    // And a stalemating prediction.
    ASSERT_TRUE(SetRootPosition("k7/8/8/1Q6/8/8/8/K7 w - - 0 1"));
    Predict("Qb6");
    EXPECT_EQ(PonderOnRoot(&s), GAME_END_NONE);
    EXPECT_EQ(s.find("stalemate"), std::string::npos) << s;
    EXPECT_EQ(OfficialMoves(), "");
}

TEST_F(Pondering, ThePredictedReplyIsPlayedBeforeTheEnginesMove) {
    // Once converted, a fixed time of nothing ends the search at the next poll.
    g_Options.eClockType = CLOCK_TYPE_FIXED;
    g_Options.uSearchTimeLimit = 0;
    Predict("e4");
    // The reply is typed in coordinates while the prediction was given in SAN; both name the same
    // move. One Ponder call then records the reply, goes on as a normal search and plays the
    // engine's answer.
    QueueInput("e2e4");
    std::string s;
    EXPECT_EQ(PonderOnRoot(&s), GAME_END_NONE);
    EXPECT_NE(s.find("PREDICTED MOVE PLAYED --> converting to search\n"), std::string::npos) << s;
    const std::string sMoves = OfficialMoves();
    EXPECT_EQ(sMoves.rfind("e4 ", 0), 0u) << sMoves << "\n" << s;
    EXPECT_NE(s.find("move " + sMoves.substr(3) + "\n"), std::string::npos) << s;
    EXPECT_EQ(GetRootPosition()->uToMove, WHITE);
    // Both flags must be down again, or the next search would start as if it were still in this
    // one.
    EXPECT_EQ(g_Options.fPredictedMovePlayed, FALSE);
    EXPECT_EQ(g_Options.fThinkingNow, FALSE);
}

TEST_F(Pondering, AnotherReplyIsPlayedAndTheEngineHasNotMovedYet) {
    Predict("e4");
    QueueInput("d2d4");
    std::string s;
    EXPECT_EQ(PonderOnRoot(&s), GAME_END_NONE);
    EXPECT_NE(s.find("NONPREDICTED MOVE PLAYED --> stop pondering now\n"), std::string::npos) << s;
    // The leading newline restricts the match to a line that starts with "move ", the form in
    // which an engine move is sent.
    EXPECT_EQ(s.find("\nmove "), std::string::npos) << s;
    EXPECT_EQ(OfficialMoves(), "d4");
    // Only d4 was played, so black, the engine's side, is still to move and its search is left to
    // a later call.
    EXPECT_EQ(GetRootPosition()->uToMove, BLACK);
    EXPECT_EQ(g_Options.fPonderingNow, FALSE);
}

TEST_F(Pondering, AReplyThatMatesTheEngineEndsTheGame) {
    // After the predicted king move black has defences: the ponder search goes on.
    ASSERT_TRUE(SetRootPosition("6k1/5ppp/8/8/8/8/5PPP/R4K2 w - - 0 1"));
    Predict("Kg1");
    QueueInput("a1a8");
    std::string s;
    // The mate is delivered by the opponent's typed move, not the engine's, and Ponder itself
    // returns the game-end code.
    EXPECT_EQ(PonderOnRoot(&s), GAME_END_BLACK_MATED);
    EXPECT_NE(s.find("NONPREDICTED MOVE PLAYED --> stop pondering now\n"), std::string::npos) << s;
    EXPECT_NE(s.find("1-0 {white checkmates}\n"), std::string::npos) << s;
}

}  // namespace
