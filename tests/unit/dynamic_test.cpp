// Dynamic move ordering: history, killers, fail-high statistics and the move pickers.
#include <gtest/gtest.h>

#include <vector>

#include "moves_support.h"
#include "search/dynamic.h"
#include "search_helpers.h"

namespace {

// Checks how rewarding a best move changes the global history and fail-high tables and the
// context's killer slots, and how the pickers then order a move list. Each test starts from
// freshly initialised tables and a new context, sets up counters or a list by hand, makes one or
// more calls and compares exact values. Depths are in units of 64 to the ply, so a case such as 3
// * PLY + 1 sits just past three plies. The last test instead generates real lists and compares
// two pickers on them.
constexpr uint32_t PLY = 64;
const MOVE QUIET_A = Move(G1, F3, WHITE_KNIGHT);
const MOVE QUIET_B = Move(B1, C3, WHITE_KNIGHT);
const MOVE QUIET_C = Move(E2, E4, WHITE_PAWN);
const MOVE CAPTURE = Move(D4, E5, WHITE_PAWN, BLACK_PAWN);
// Captures nothing, yet the penalty test expects it to be passed over like a capture, so being
// quiet takes more than an empty target square.
const MOVE PROMOTION = Move(A7, A8, WHITE_PAWN, EMPTY, WHITE_QUEEN, MOVE_FLAG_SPECIAL);

// Indexed by moving piece and destination only, so moves of the same piece code to one square
// share a counter wherever they start.
uint32_t History(MOVE mv) { return g_HistoryCounters[mv.pMoved][mv.cTo]; }
// The low 17 bits of the move word choose the entry. Tries sit in the upper half and fail-highs in
// the lower, so the cleared value 0x00010001 means one fail-high in one try.
uint32_t FailHighWord(MOVE mv) { return g_FailHighs[mv.uMove & 0x1FFFF]; }
uint32_t Tries(MOVE mv) { return FailHighWord(mv) >> 16; }
uint32_t FailHighs(MOVE mv) { return FailHighWord(mv) & 0xFFFF; }

// The tables are global and outlive a test, so they are initialised before and cleared after each
// one; the context is built anew and carries its killers and move list with it.
class DynamicOrdering : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test runs on tables that
        // failed to initialise.
        ASSERT_EQ(InitializeDynamicMoveOrdering(), TRUE);
        pos = PositionWithSig(1);
        ctx = NewContext(&pos);
    }
    void TearDown() override { ClearDynamicMoveOrdering(); }

    // Lays out the list of the context's current ply, starting at uBegin.
    void SetList(uint32_t uBegin, const std::vector<MOVE_STACK_ENTRY> &entries) {
        // Set ctx->uPly before calling: the bounds are stored under the current ply. The list is
        // half-open, with uEnd one past the last entry, and entries are addressed by their
        // absolute index in the stack.
        MOVE_STACK &s = ctx->sMoveStack;
        s.uBegin[ctx->uPly] = uBegin;
        s.uEnd[ctx->uPly] = uBegin + static_cast<uint32_t>(entries.size());
        for (size_t i = 0; i < entries.size(); i++) s.rgEntry[uBegin + i] = entries[i];
    }
    void SetMoves(uint32_t uBegin, const std::vector<MOVE> &moves) {
        std::vector<MOVE_STACK_ENTRY> entries;
        // Sort value and entry flags are zero, because the update tests depend only on the moves
        // and their order.
        for (MOVE mv : moves) entries.push_back({0, mv, 0});
        SetList(uBegin, entries);
    }
    // Values come back in the list's present order, so a comparison shows what the pickers have
    // swapped so far.
    std::vector<int32_t> SortValues() const {
        const MOVE_STACK &s = ctx->sMoveStack;
        std::vector<int32_t> v;
        for (uint32_t i = s.uBegin[ctx->uPly]; i < s.uEnd[ctx->uPly]; i++) v.push_back(s.rgEntry[i].iSortValue);
        return v;
    }

    POSITION pos;
    CONTEXT_PTR ctx;
};

TEST_F(DynamicOrdering, ClearedTablesGiveEveryMoveOneHundredPercent) {
    // Words with bits above the low 17 check the masking: 0x0FFFFFFF must land on the same entry
    // as 0x1FFFF rather than index past it.
    for (uint32_t uWord : {0u, 0x1FFFFu, 0x0FFFFFFFu, QUIET_A.uMove, CAPTURE.uMove}) {
        EXPECT_EQ(GetMoveFailHighPercentage(MakeMoveWord(uWord)), 100u) << uWord;
    }
    for (uint32_t p = 0; p < HISTORY_PIECE_CODES; p++) {
        for (uint32_t s = 0; s < HISTORY_SQUARES; s++) ASSERT_EQ(g_HistoryCounters[p][s], 0u);
    }
}

TEST_F(DynamicOrdering, FailHighPercentageUsesIntegerDivision) {
    struct Case {
        uint32_t uFailHighs, uTries, uPercent;
    };
    // The percentage is fail-highs * 100 / tries, rounded down: 200 / 3 gives 66. Zero tries must
    // yield 0 instead of dividing by zero, and the full 16-bit counts must still give 100.
    const Case cases[] = {{1, 1, 100}, {1, 3, 33}, {2, 3, 66}, {0, 5, 0}, {7, 0, 0}, {0xFFFF, 0xFFFF, 100}};
    for (const Case &c : cases) {
        g_FailHighs[QUIET_A.uMove & 0x1FFFF] = (c.uTries << 16) | c.uFailHighs;
        EXPECT_EQ(GetMoveFailHighPercentage(QUIET_A), c.uPercent) << c.uFailHighs << "/" << c.uTries;
    }
}

TEST_F(DynamicOrdering, HistoryRewardIsSquareOfPliesPlusOne) {
    struct Case {
        uint32_t uDepth, uReward;
    };
    // The reward is (depth / 64 + 1) squared with integer division: depth 100 counts as one ply
    // and earns 4, and 640 earns 11 * 11 = 121.
    const Case cases[] = {{0, 1}, {63, 1}, {PLY, 4}, {100, 4}, {2 * PLY, 9}, {10 * PLY, 121}};
    for (const Case &c : cases) {
        // Rewards accumulate, so without clearing, each case would also see those before it.
        ClearDynamicMoveOrdering();
        UpdateDynamicMoveOrdering(ctx.get(), c.uDepth, QUIET_A, 0, 0);
        EXPECT_EQ(History(QUIET_A), c.uReward) << c.uDepth;
    }
}

// Exactly three plies (192) still earns history, (3 + 1) squared = 16, and a killer slot, but
// leaves the fail-high word alone. One unit more, 193, adds one try and one fail-high.
TEST_F(DynamicOrdering, FailHighStatisticsLearnOnlyAboveThreePlies) {
    UpdateDynamicMoveOrdering(ctx.get(), 3 * PLY, QUIET_A, 0, 0);
    EXPECT_EQ(History(QUIET_A), 16u);
    EXPECT_EQ(ctx->mvKiller[0][0].uMove, QUIET_A.uMove);
    EXPECT_EQ(FailHighWord(QUIET_A), 0x00010001u);
    UpdateDynamicMoveOrdering(ctx.get(), 3 * PLY + 1, QUIET_A, 0, 0);
    EXPECT_EQ(FailHighWord(QUIET_A), 0x00020002u);
}

TEST_F(DynamicOrdering, FailHighEntriesAreSharedByPiecesOfOneColour) {
    // Knight and bishop of one colour between the same squares share an entry; the colours do not.
    MOVE mvBishop = Move(G1, F3, WHITE_BISHOP);
    // Colour is part of the 17-bit index although the kind of piece is not, so Black's entry keeps
    // its cleared value.
    MOVE mvBlack = Move(G1, F3, BLACK_KNIGHT);
    UpdateDynamicMoveOrdering(ctx.get(), 4 * PLY, QUIET_A, 0, 0);
    EXPECT_EQ(FailHighWord(mvBishop), 0x00020002u);
    EXPECT_EQ(FailHighWord(mvBlack), 0x00010001u);
    EXPECT_EQ(History(mvBishop), 0u) << "history keeps pieces apart";
}

TEST_F(DynamicOrdering, SaturatedFailHighCountsAreHalvedBeforeAReward) {
    struct Case {
        uint32_t uBefore, uAfter;
    };
    // When either half is 0xFFFF, both are halved before one is added to each, which keeps the
    // ratio roughly and stops a carry between halves. 0xFFFF0005 becomes 0x7FFF and 2, then 0x8000
    // and 3. At 0xFFFE there is still room, so the last case is only incremented.
    const Case cases[] = {{0xFFFF0005, 0x80000003}, {0x0007FFFF, 0x00048000}, {0xFFFFFFFF, 0x80008000},
                          {0xFFFEFFFE, 0xFFFFFFFF}};
    for (const Case &c : cases) {
        g_FailHighs[QUIET_A.uMove & 0x1FFFF] = c.uBefore;
        UpdateDynamicMoveOrdering(ctx.get(), 4 * PLY, QUIET_A, 0, 0);
        EXPECT_EQ(FailHighWord(QUIET_A), c.uAfter) << std::hex << c.uBefore;
    }
}

TEST_F(DynamicOrdering, HistoryShrinksBySixteenWhenOneCounterReachesTwoToTheTwentyFour) {
    MOVE mvOther = Move(A2, A3, WHITE_PAWN);
    // A one-ply reward is 4, so this counter lands exactly on 2^24 and triggers the shrinking. The
    // shift by four bits applies to other counters too: 0x1234 becomes 0x123.
    g_HistoryCounters[QUIET_A.pMoved][QUIET_A.cTo] = (1u << 24) - 4;
    g_HistoryCounters[mvOther.pMoved][mvOther.cTo] = 0x1234;
    g_HistoryCounters[WHITE_KNIGHT][0x78] = 0x5000;  // off-board column: never aged
    UpdateDynamicMoveOrdering(ctx.get(), PLY, QUIET_A, 0, 0);
    EXPECT_EQ(History(QUIET_A), (1u << 24) >> 4);
    EXPECT_EQ(History(mvOther), 0x123u);
    EXPECT_EQ(g_HistoryCounters[WHITE_KNIGHT][0x78], 0x5000u);

    // Starting one lower, the reward ends at 2^24 - 1, which pins the trigger to reaching the
    // limit and not to coming near it.
    g_HistoryCounters[QUIET_A.pMoved][QUIET_A.cTo] = (1u << 24) - 5;
    UpdateDynamicMoveOrdering(ctx.get(), PLY, QUIET_A, 0, 0);
    EXPECT_EQ(History(QUIET_A), (1u << 24) - 1) << "just below the limit nothing shrinks";
}

// Halving rounds down, so 9 becomes 4 and 1 disappears. The row of piece code 0 is halved as well,
// while the off-board index 0x7F keeps its 8.
TEST_F(DynamicOrdering, MaintainHalvesTheCountersInUse) {
    g_HistoryCounters[WHITE_KNIGHT][F3] = 9;
    g_HistoryCounters[BLACK_KING][H1] = 1;
    g_HistoryCounters[0][A8] = 6;
    g_HistoryCounters[WHITE_ROOK][0x7F] = 8;
    MaintainDynamicMoveOrdering();
    EXPECT_EQ(g_HistoryCounters[WHITE_KNIGHT][F3], 4u);
    EXPECT_EQ(g_HistoryCounters[BLACK_KING][H1], 0u);
    EXPECT_EQ(g_HistoryCounters[0][A8], 3u);
    EXPECT_EQ(g_HistoryCounters[WHITE_ROOK][0x7F], 8u);
}

TEST_F(DynamicOrdering, CaptureChangesNothingButPenalisesEarlierQuietMoves) {
    g_HistoryCounters[QUIET_A.pMoved][QUIET_A.cTo] = 50;
    g_HistoryCounters[QUIET_B.pMoved][QUIET_B.cTo] = 50;
    SetMoves(0, {QUIET_A, PROMOTION, QUIET_B, CAPTURE, QUIET_C});
    // The last argument is one past the rewarded move's index: 4 means index 3, so entries 0 to 2
    // are candidates for a penalty. The depth is well above three plies, so the capture's
    // unchanged fail-high word comes from its being a capture.
    UpdateDynamicMoveOrdering(ctx.get(), 8 * PLY, CAPTURE, 100, 4);
    EXPECT_EQ(ctx->mvKiller[0][0].uMove, NULLMOVE_WORD);
    EXPECT_EQ(ctx->mvKiller[0][1].uMove, NULLMOVE_WORD);
    EXPECT_EQ(History(CAPTURE), 0u);
    EXPECT_EQ(FailHighWord(CAPTURE), 0x00010001u);
    // Penalty depth / 256 + 1 = 3 and one more try for each quiet move before it.
    EXPECT_EQ(History(QUIET_A), 47u);
    EXPECT_EQ(History(QUIET_B), 47u);
    EXPECT_EQ(FailHighWord(QUIET_A), 0x00020001u);
    EXPECT_EQ(FailHighWord(QUIET_B), 0x00020001u);
    EXPECT_EQ(FailHighWord(PROMOTION), 0x00010001u) << "captures and promotions are left alone";
    EXPECT_EQ(FailHighWord(QUIET_C), 0x00010001u) << "moves after the rewarded one are left alone";
}

TEST_F(DynamicOrdering, PenaltyNeverTakesACounterBelowZero) {
    g_HistoryCounters[QUIET_A.pMoved][QUIET_A.cTo] = 3;
    SetMoves(0, {QUIET_A, QUIET_B});
    // 1024 / 256 + 1 = 5 exceeds the counter's 3, so it must stop at 0 instead of wrapping round
    // as an unsigned value. The rewarded move gains (16 + 1) squared = 289.
    UpdateDynamicMoveOrdering(ctx.get(), 1024, QUIET_B, 0, 2);  // penalty 5
    EXPECT_EQ(History(QUIET_A), 0u);
    EXPECT_EQ(History(QUIET_B), 289u);
}

TEST_F(DynamicOrdering, SaturatedTriesRestartOnAPenalty) {
    // Tries are full, so both halves are halved first, to 0x7FFF and 0x10, and the penalty then
    // adds one try only. The depth is a single ply: penalties reach the statistics even where a
    // reward would not.
    g_FailHighs[QUIET_A.uMove & 0x1FFFF] = 0xFFFF0021;
    SetMoves(0, {QUIET_A, QUIET_B});
    UpdateDynamicMoveOrdering(ctx.get(), PLY, QUIET_B, 0, 2);
    EXPECT_EQ(Tries(QUIET_A), 0x8000u);
    EXPECT_EQ(FailHighs(QUIET_A), 0x10u);
}

TEST_F(DynamicOrdering, NothingIsPenalisedForTheFirstMoveOrWithoutAListPosition) {
    ctx->uPly = 3;
    const uint32_t uBegin = 40;
    SetMoves(uBegin, {QUIET_A, QUIET_B, QUIET_C});
    // With the list starting at 40, position 41 is the first move and has nothing before it. Zero
    // stands for no position, and 1 and 40 lie before the list, so none of the four may touch an
    // entry.
    for (uint32_t n : {0u, uBegin + 1, 1u, uBegin}) {
        UpdateDynamicMoveOrdering(ctx.get(), PLY, CAPTURE, 0, n);
        for (MOVE mv : {QUIET_A, QUIET_B, QUIET_C}) EXPECT_EQ(FailHighWord(mv), 0x00010001u) << n;
    }
    // Position 43 penalises entries 40 and 41 but not 42. The capture is not in the list at all,
    // which shows that the position decides and the move is not looked up.
    UpdateDynamicMoveOrdering(ctx.get(), PLY, CAPTURE, 0, uBegin + 3);
    EXPECT_EQ(Tries(QUIET_A), 2u);
    EXPECT_EQ(Tries(QUIET_B), 2u);
    EXPECT_EQ(Tries(QUIET_C), 1u);
    // A list position past the end of the list penalises only the list.
    UpdateDynamicMoveOrdering(ctx.get(), PLY, CAPTURE, 0, 100000);
    EXPECT_EQ(Tries(QUIET_C), 2u);
}

TEST_F(DynamicOrdering, KillersKeepTheTwoNewestDistinctQuietMoves) {
    ctx->uPly = 5;
    MOVE mvRefutation = Move(D8, D1, BLACK_QUEEN, WHITE_ROOK);
    // The refutation is read from the slot of the same ply and fills the second killer only while
    // the first is empty. The next new killer pushes it out.
    ctx->mvNullmoveRefutation[5] = mvRefutation;
    UpdateDynamicMoveOrdering(ctx.get(), PLY, QUIET_A, 10, 0);
    EXPECT_EQ(ctx->mvKiller[5][0].uMove, QUIET_A.uMove);
    EXPECT_EQ(ctx->mvKiller[5][1].uMove, mvRefutation.uMove) << "an empty first slot passes on the refutation";
    UpdateDynamicMoveOrdering(ctx.get(), PLY, QUIET_B, 10, 0);
    EXPECT_EQ(ctx->mvKiller[5][0].uMove, QUIET_B.uMove);
    EXPECT_EQ(ctx->mvKiller[5][1].uMove, QUIET_A.uMove);
    // The first killer again, even with a mate score and other flags: nothing changes.
    MOVE mvAgain = QUIET_B;
    // The flags are part of the move word, so recognising the repeat requires a comparison without
    // them. Otherwise the same move would fill both slots.
    mvAgain.bvFlags = MOVE_FLAG_CHECKING;
    UpdateDynamicMoveOrdering(ctx.get(), PLY, mvAgain, 32600, 0);
    EXPECT_EQ(ctx->mvKiller[5][0].uMove, QUIET_B.uMove);
    EXPECT_EQ(ctx->mvKiller[5][1].uMove, QUIET_A.uMove);
    EXPECT_EQ(ctx->mvKiller[4][0].uMove, NULLMOVE_WORD);
    EXPECT_EQ(ctx->mvKiller[6][0].uMove, NULLMOVE_WORD);
}

TEST_F(DynamicOrdering, MateKillersCarryTheirFlag) {
    struct Case {
        int32_t iScore;
        uint32_t uFlags;
    };
    // The flag starts at a score of 32567 and depends on the sign: being mated, at -32760, does
    // not set it. Flags the move already had are kept.
    const Case cases[] = {{32566, MOVE_FLAG_CHECKING}, {32567, MOVE_FLAG_CHECKING | MOVE_FLAG_MATE_KILLER},
                          {32760, MOVE_FLAG_CHECKING | MOVE_FLAG_MATE_KILLER}, {-32760, MOVE_FLAG_CHECKING}};
    for (const Case &c : cases) {
        // Emptying the slot makes each case store its move afresh; a repeated first killer would
        // be left as it is, with the previous case's flags.
        ctx->mvKiller[0][0] = NULLMOVE;
        MOVE mv = QUIET_A;
        mv.bvFlags = MOVE_FLAG_CHECKING;
        UpdateDynamicMoveOrdering(ctx.get(), PLY, mv, c.iScore, 0);
        EXPECT_EQ(ctx->mvKiller[0][0].bvFlags, c.uFlags) << c.iScore;
        // The flags occupy the top four bits of the word, so masking them off leaves the move
        // itself for comparison.
        EXPECT_EQ(ctx->mvKiller[0][0].uMove & 0x0FFFFFFF, QUIET_A.uMove) << c.iScore;
    }
}

TEST_F(DynamicOrdering, EvasionsHaveKillersOfTheirOwn) {
    MOVE mvEscapeA = QUIET_A, mvEscapeB = QUIET_B;
    mvEscapeA.bvFlags = MOVE_FLAG_ESCAPING_CHECK;
    mvEscapeB.bvFlags = MOVE_FLAG_ESCAPING_CHECK;
    ctx->mvNullmoveRefutation[0] = QUIET_C;
    // The score would mark an ordinary killer as a mate killer, and the refutation set above would
    // fill its second slot; evasions take neither.
    UpdateDynamicMoveOrdering(ctx.get(), PLY, mvEscapeA, 32600, 0);
    EXPECT_EQ(ctx->mvKillerEscapes[0][0].uMove, mvEscapeA.uMove) << "no mate-killer flag on evasions";
    EXPECT_EQ(ctx->mvKillerEscapes[0][1].uMove, NULLMOVE_WORD) << "no refutation either";
    UpdateDynamicMoveOrdering(ctx.get(), PLY, mvEscapeB, 0, 0);
    // The repeat must not push the first evasion out of the second slot.
    UpdateDynamicMoveOrdering(ctx.get(), PLY, mvEscapeB, 0, 0);
    EXPECT_EQ(ctx->mvKillerEscapes[0][0].uMove, mvEscapeB.uMove);
    EXPECT_EQ(ctx->mvKillerEscapes[0][1].uMove, mvEscapeA.uMove);
    EXPECT_EQ(ctx->mvKiller[0][0].uMove, NULLMOVE_WORD);
    EXPECT_EQ(History(QUIET_A), 4u) << "evasions still earn history";
}

TEST_F(DynamicOrdering, PickerWithoutHistoryTakesTheEarliestOfEqualBest) {
    SetList(0, {{5, QUIET_A, 0}, {9, QUIET_B, 0}, {9, QUIET_C, 1}});
    // The best entry from the given index on is swapped with the one at that index, and the rest
    // stay put. The 9 at index 1 wins over the equal 9 at index 2, giving 9, 5, 9; the next pick
    // swaps the last two.
    SelectBestNoHistory(ctx.get(), 0);
    const MOVE_STACK &s = ctx->sMoveStack;
    EXPECT_EQ(s.rgEntry[0].mvEntry.uMove, QUIET_B.uMove);
    EXPECT_EQ(s.rgEntry[1].mvEntry.uMove, QUIET_A.uMove);
    EXPECT_EQ(s.rgEntry[1].iSortValue, 5) << "all three fields move together";
    SelectBestNoHistory(ctx.get(), 1);
    EXPECT_EQ(s.rgEntry[1].mvEntry.uMove, QUIET_C.uMove);
    EXPECT_EQ(s.rgEntry[1].bvEntryFlags, 1u);
    EXPECT_EQ(SortValues(), (std::vector<int32_t>{9, 9, 5}));
    SelectBestNoHistory(ctx.get(), 3);  // past the end: nothing
    EXPECT_EQ(SortValues(), (std::vector<int32_t>{9, 9, 5}));
}

TEST_F(DynamicOrdering, PickerKeysAreSignedSortValues) {
    ctx->uPly = 2;
    // Compared as unsigned numbers, -1 would beat 0x40000100 and come first. The list starts at
    // 100, so the picker is called with absolute indices.
    SetList(100, {{-7, QUIET_A, 0}, {-1, CAPTURE, 0}, {0x40000100, QUIET_B, 0}, {-300, QUIET_C, 0}});
    for (uint32_t i = 100; i < 104; i++) SelectBestNoHistory(ctx.get(), i);
    EXPECT_EQ(SortValues(), (std::vector<int32_t>{0x40000100, -1, -7, -300}));
}

TEST_F(DynamicOrdering, PickerWithHistoryAddsHistoryToQuietMovesOnly) {
    g_HistoryCounters[QUIET_A.pMoved][QUIET_A.cTo] = 100;
    g_HistoryCounters[CAPTURE.pMoved][CAPTURE.cTo] = 1000;
    SetList(0, {{60, CAPTURE, 0}, {10, QUIET_B, 0}, {20, QUIET_A, 0}});
    // The keys are 60 for the capture, 10 for QUIET_B and 20 + 100 = 120 for QUIET_A. Adding the
    // capture's counter of 1000 would have put it first.
    SelectBestWithHistory(ctx.get(), 0);
    const MOVE_STACK &s = ctx->sMoveStack;
    EXPECT_EQ(s.rgEntry[0].mvEntry.uMove, QUIET_A.uMove);
    EXPECT_EQ(s.rgEntry[0].iSortValue, 20) << "the stored sort value is unchanged";
    SelectBestWithHistory(ctx.get(), 1);
    EXPECT_EQ(s.rgEntry[1].mvEntry.uMove, CAPTURE.uMove);
    // Without history the capture would have come first.
    SetList(0, {{60, CAPTURE, 0}, {10, QUIET_B, 0}, {20, QUIET_A, 0}});
    SelectBestNoHistory(ctx.get(), 0);
    EXPECT_EQ(s.rgEntry[0].mvEntry.uMove, CAPTURE.uMove);
}

TEST_F(DynamicOrdering, PickerAtRootSkipsSearchedEntries) {
    const MOVE_STACK &s = ctx->sMoveStack;
    SetList(0, {{50, QUIET_A, ENTRY_FLAG_SEARCHED}, {10, QUIET_B, 0}, {30, QUIET_C, 0}, {30, CAPTURE, 0},
                {90, PROMOTION, ENTRY_FLAG_SEARCHED}});
    // The 90 and 50 are already searched, so 30 is the best left, and the earlier of the two 30s
    // wins. The searched entry it displaces moves to index 2 with its flag, so it stays marked.
    SelectMoveAtRoot(ctx.get(), 0);
    EXPECT_EQ(s.rgEntry[0].mvEntry.uMove, QUIET_C.uMove) << "swapped in even over a searched entry";
    EXPECT_EQ(s.rgEntry[2].mvEntry.uMove, QUIET_A.uMove);
    EXPECT_EQ(s.rgEntry[2].bvEntryFlags, ENTRY_FLAG_SEARCHED);

    // Everything from the index on searched: the list stays as it is.
    SetList(0, {{10, QUIET_A, 0}, {50, QUIET_B, ENTRY_FLAG_SEARCHED}, {90, QUIET_C, ENTRY_FLAG_SEARCHED}});
    // Index 0 is unsearched but lies before the starting index, so it must not be pulled in.
    SelectMoveAtRoot(ctx.get(), 1);
    EXPECT_EQ(SortValues(), (std::vector<int32_t>{10, 50, 90}));
    EXPECT_EQ(s.rgEntry[1].mvEntry.uMove, QUIET_B.uMove);
}

// The entries above 0 that a picker brings to the front of the context's
// fresh list, in turn, until it finds none.
template <typename PICK> std::vector<uint32_t> PickedInTurn(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uMode, PICK pick) {
    // Generating anew for each call gives both pickers the same unsorted list; reusing the first
    // one's reordered list would hide differences in how ties are broken.
    GenerateMoves(ctx, NULLMOVE, uMode);
    const MOVE_STACK &s = ctx->sMoveStack;
    std::vector<uint32_t> picked;
    // The bound is checked before the picker runs, and the entry is read only after it has
    // succeeded, when the chosen move stands at index u.
    for (uint32_t u = s.uBegin[ctx->uPly]; u < s.uEnd[ctx->uPly] && pick(u); u++) picked.push_back(s.rgEntry[u].mvEntry.uMove);
    return picked;
}

// The quiescence picker brings the same entries in the same turns as the full
// picker, equal keys included, on the lists of both quiescence modes in the
// fixture's positions and one move into each.
TEST(GainfulPicker, PicksAsTheFullPickerDoes) {
    size_t uPicked = 0;
    auto compare = [&](SEARCHER_THREAD_CONTEXT *ctx) {
        for (const uint32_t uMode : {GENERATE_CAPTURES, GENERATE_CAPTURES_AND_CHECKS}) {
            const std::vector<uint32_t> full = PickedInTurn(ctx, uMode, [&](uint32_t u) {
                SelectBestNoHistory(ctx, u);
                // The full picker also brings up entries at or below zero, so the run ends at the
                // first such key; as it was the best left, nothing above zero can follow.
                return ctx->sMoveStack.rgEntry[u].iSortValue > 0;
            });
            const std::vector<uint32_t> gainful =
                PickedInTurn(ctx, uMode, [&](uint32_t u) { return PickGainful(ctx, u) == TRUE; });
            EXPECT_EQ(full, gainful) << "mode " << uMode;
            // Two empty lists also compare equal, so the total is kept to prove that the
            // comparison covered real picks.
            uPicked += full.size();
        }
    };
    ForFixtureAndOneMoveIn(FullContext, compare);
    EXPECT_GT(uPicked, 1000u);
}

}  // namespace
