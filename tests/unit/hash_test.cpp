// The transposition table: sizes, slot replacement, generations, bounds, mate bounds and probing.
#include <gtest/gtest.h>

#include "control/main.h"
#include "search/hash.h"
#include "search/root.h"
#include "search_helpers.h"

namespace {

// Checks the transposition table through its store, probe and upkeep calls, reading the raw slots
// of g_pHashTable to see where each result landed. The fixture builds a 16-entry table, four
// buckets of four slots, and most tests steer their positions into bucket 0. Slot 0 takes results
// as deep as its own or deeper, slot 1 the shallower ones, and slots 2 and 3 what those two give
// up. The table, its options, the generation counter and the stop flag are globals, so each test
// starts from a fresh table with the flag clear. A ply is 64 depth units here.
constexpr uint32_t PLY = 64;
// The three moves differ so that a test can tell from an entry's move which store wrote it.
const MOVE M1 = Move(E2, E4, WHITE_PAWN);
const MOVE M2 = Move(G1, F3, WHITE_KNIGHT);
const MOVE M3 = Move(D1, H5, WHITE_QUEEN);

class HashTable : public testing::Test {
  protected:
    // The stop flag has to be clear before a test stores anything, because the store functions
    // write nothing while it is set.
    void SetUp() override {
        AtomicAnd(&g_MoveTimer.bvFlags, ~TIMER_STOP_SEARCH);
        Resize(16);
    }
    // Puts back the shared globals, so that a test which ended early or chose another size does
    // not affect the next one.
    void TearDown() override {
        AtomicAnd(&g_MoveTimer.bvFlags, ~TIMER_STOP_SEARCH);
        CleanupHashSystem();
        g_Options.uHashEntries = DEFAULT_HASH_ENTRIES;
    }
    // Builds the table anew over the existing one, and a request of 0 leaves no table. A failed
    // ASSERT_EQ returns from this helper only: in SetUp that still keeps the test body from
    // running, but a body that calls Resize itself goes on after the failure.
    static void Resize(uint32_t uEntries) {
        g_Options.uHashEntries = uEntries;
        ASSERT_EQ(InitializeHashSystem(), TRUE);
    }
    // Slot u of bucket 0, where every position with signature high half 0 goes.
    static const HASH_ENTRY &Slot(uint32_t u) { return g_pHashTable[u]; }
    // Empty means that every field is zero, which is the state ClearHashTable leaves behind.
    static bool IsEmpty(const HASH_ENTRY &e) {
        return e.mv.uMove == 0 && e.uDepth == 0 && e.bvFlags == 0 && e.iValue == 0 && e.uSigLow == 0 &&
               e.uSigHigh == 0;
    }
    // Compares both signature halves and nothing else, so two entries of one position with
    // different bounds both pass. Tests that care which one they see also check bvFlags or the
    // move.
    static bool Holds(const HASH_ENTRY &e, const POSITION &pos) {
        return e.uSigLow == static_cast<uint32_t>(SIG(&pos)) && e.uSigHigh == static_cast<uint32_t>(SIG(&pos) >> 32);
    }
    // Fills slot u of bucket 0 by hand.
    static void Put(uint32_t u, const POSITION &pos, uint32_t uFlags, int32_t iValue, uint32_t uDepthQ, MOVE mv) {
        // Bypasses the replacement rules and the score clamping. The depth is given in stored
        // units, 4 to a ply, and is not divided here. Flags passed without generation bits belong
        // to generation 0, which is the current one only until DirtyHashTable is called.
        HASH_ENTRY &e = g_pHashTable[u];
        e.mv = mv;
        e.uDepth = static_cast<uint8_t>(uDepthQ);
        e.bvFlags = static_cast<uint8_t>(uFlags);
        e.iValue = static_cast<int16_t>(iValue);
        e.uSigLow = static_cast<uint32_t>(SIG(&pos));
        e.uSigHigh = static_cast<uint32_t>(SIG(&pos) >> 32);
    }

    // All four share high half 0 and so compete for bucket 0, while their low halves tell them
    // apart.
    POSITION posA = PositionWithSig(Sig(0, 0xA));
    POSITION posB = PositionWithSig(Sig(0, 0xB));
    POSITION posC = PositionWithSig(Sig(0, 0xC));
    POSITION posD = PositionWithSig(Sig(0, 0xD));
};

// Four 16-byte entries make a 64-byte bucket. With the signature halves at offsets 8 and 12, the
// move, depth, flags and value have to fit in the first eight bytes.
TEST(HashEntry, LayoutIsSixteenBytes) {
    EXPECT_EQ(sizeof(HASH_ENTRY), 16u);
    EXPECT_EQ(offsetof(HASH_ENTRY, uSigLow), 8u);
    EXPECT_EQ(offsetof(HASH_ENTRY, uSigHigh), 12u);
}

TEST_F(HashTable, SizesArePowersOfTwoOfAtLeastOneBucket) {
    struct Case {
        uint32_t uOption;
        FLAG fResult;
        uint32_t uEntries;
    };
    // 1 and 2 are raised to a whole bucket of 4 and 0 is accepted as no table, but 3 and 12 are
    // refused because they are not powers of two. The 1024 in the refused rows is the size of the
    // table already in place.
    const Case cases[] = {{4, TRUE, 4}, {1, TRUE, 4}, {2, TRUE, 4}, {8, TRUE, 8}, {1024, TRUE, 1024},
                          {0, TRUE, 0}, {12, FALSE, 1024}, {3, FALSE, 1024}};
    for (const Case &c : cases) {
        // Gives the refused request a known table to leave alone, whatever size the row before it
        // set.
        if (c.fResult == FALSE) Resize(1024);
        HASH_ENTRY *pBefore = g_pHashTable;
        g_Options.uHashEntries = c.uOption;
        EXPECT_EQ(InitializeHashSystem(), c.fResult) << c.uOption;
        EXPECT_EQ(g_uHashTableSizeEntries, c.uEntries) << c.uOption;
        EXPECT_EQ(g_uHashTableSizeBytes, static_cast<size_t>(c.uEntries) * sizeof(HASH_ENTRY)) << c.uOption;
        EXPECT_EQ(g_pHashTable == nullptr, c.uEntries == 0) << c.uOption;
        if (c.fResult == FALSE) {
            EXPECT_EQ(g_pHashTable, pBefore) << "a refused size changes nothing";
        }
    }
    // TearDown calls CleanupHashSystem again after this, so it has to accept a table that is
    // already released.
    CleanupHashSystem();
    EXPECT_EQ(g_pHashTable, nullptr);
    EXPECT_EQ(g_uHashTableSizeEntries, 0u);
    EXPECT_EQ(g_uHashTableSizeBytes, 0u);
}

// Asking for 1 gives 4 entries, a single bucket, so no bits of the high half are left to choose
// with. Even 0xFFFFFFFF must lead to entry 0, for the store and for GetPonderMove alike.
TEST_F(HashTable, OneBucketTableTakesEverySignature) {
    Resize(1);
    POSITION pos = PositionWithSig(Sig(0xFFFFFFFF, 7));
    StoreExactScore(M1, &pos, 10, PLY, FALSE);
    EXPECT_TRUE(Holds(Slot(0), pos));
    EXPECT_EQ(GetPonderMove(&pos).uMove, M1.uMove);
}

TEST_F(HashTable, HighHalfOfTheSignatureChoosesTheBucket) {
    struct Case {
        uint32_t uHigh;
        uint32_t uFirstEntry;
    };
    // With 16 entries only bits 2 and 3 of the high half count, which is the high half masked with
    // 12. So 5 gives 4, 15 gives 12, 0x10 gives 0, and 0xFFFFFFF7 ends in 7 and gives 4.
    const Case cases[] = {{0, 0}, {4, 4}, {5, 4}, {8, 8}, {12, 12}, {15, 12}, {0x10, 0}, {0xFFFFFFF7, 4}};
    for (const Case &c : cases) {
        ClearHashTable();
        POSITION pos = PositionWithSig(Sig(c.uHigh, 0x1234));
        // The bucket is empty, so the result goes to its first slot, and the index of that slot
        // shows which bucket was chosen.
        StoreLowerBound(M1, &pos, 5, PLY, FALSE);
        EXPECT_TRUE(Holds(g_pHashTable[c.uFirstEntry], pos)) << c.uHigh;
    }
}

TEST_F(HashTable, NoTableStoresNothingAndProbesMiss) {
    Resize(0);
    StoreExactScore(M1, &posA, 10, PLY, FALSE);
    StoreLowerBound(M1, &posA, 10, PLY, FALSE);
    StoreUpperBound(&posA, 10, PLY, FALSE);
    ClearHashTable();
    DirtyHashTable();
    EXPECT_EQ(GetPonderMove(&posA).uMove, NULLMOVE_WORD);
    CONTEXT_PTR ctx = NewContext(&posA);
    // Both flags start as TRUE to show that a probe resets them even when there is no table. The
    // score starts at 77 to show that a miss leaves it alone.
    FLAG fThreat = TRUE, fAvoidNull = TRUE;
    MOVE mv = NULLMOVE;
    int32_t iScore = 77;
    EXPECT_EQ(HashLookup(ctx.get(), PLY, 0, -100, 100, &fThreat, &fAvoidNull, &mv, &iScore), 0u);
    EXPECT_EQ(fThreat, FALSE);
    EXPECT_EQ(fAvoidNull, FALSE);
    EXPECT_EQ(mv.uMove, NULLMOVE_WORD);
    EXPECT_EQ(iScore, 77);
    // The probe is counted before it is known whether there is anything to look in, so probes rise
    // while hits stay at 0.
    EXPECT_EQ(ctx->sCounters.u64HashProbes, 1u);
    EXPECT_EQ(ctx->sCounters.u64HashHits, 0u);
}

TEST_F(HashTable, ExactMateScoresBecomeBoundsWithoutThreat) {
    struct Case {
        int32_t iScore;
        FLAG fThreat;
        uint32_t uFlags;
        int32_t iValue;
    };
    // 32566 is the largest score kept as exact. From 32567 on, the score becomes a lower bound of
    // 32567 and loses its threat flag, so 32766 is stored as 32567. Negative scores mirror this
    // with an upper bound of -32567.
    const Case cases[] = {
        {32567, TRUE, HASH_LOWER_BOUND, 32567},
        {32766, TRUE, HASH_LOWER_BOUND, 32567},
        {32567, FALSE, HASH_LOWER_BOUND, 32567},
        {32566, TRUE, HASH_EXACT | HASH_THREAT, 32566},
        {0, TRUE, HASH_EXACT | HASH_THREAT, 0},
        {0, 2, HASH_EXACT, 0},  // only 1 means a threat
        {-32566, FALSE, HASH_EXACT, -32566},
        {-32567, TRUE, HASH_UPPER_BOUND, -32567},
        {-32766, TRUE, HASH_UPPER_BOUND, -32567},
    };
    for (const Case &c : cases) {
        ClearHashTable();
        StoreExactScore(M1, &posA, c.iScore, 2 * PLY, c.fThreat);
        EXPECT_TRUE(Holds(Slot(0), posA)) << c.iScore;
        EXPECT_EQ(Slot(0).bvFlags, c.uFlags) << c.iScore;
        EXPECT_EQ(Slot(0).iValue, c.iValue) << c.iScore;
        EXPECT_EQ(Slot(0).mv.uMove, M1.uMove) << c.iScore;
        // The depth passed was 128 units, and 128 / 16 = 8.
        EXPECT_EQ(Slot(0).uDepth, 8u) << c.iScore;
    }
}

TEST_F(HashTable, BoundsAreClampedOrSkipped) {
    struct Case {
        bool fUpper;
        int32_t iScore;
        bool fStored;
        int32_t iValue;
    };
    // An upper bound of 32567 or a lower bound of -32567 rules out next to nothing, so it is not
    // stored. On the other side the value is clamped: an upper bound of -32700 is kept as -32567
    // and a lower bound of 32700 as 32567.
    const Case cases[] = {
        {true, 32567, false, 0},        {true, 32566, true, 32566},   {true, -32566, true, -32566},
        {true, -32700, true, -32567},   {false, -32567, false, 0},    {false, -32566, true, -32566},
        {false, 32566, true, 32566},    {false, 32700, true, 32567},
    };
    for (const Case &c : cases) {
        ClearHashTable();
        if (c.fUpper) StoreUpperBound(&posA, c.iScore, PLY, TRUE);
        else StoreLowerBound(M1, &posA, c.iScore, PLY, TRUE);
        if (!c.fStored) {
            EXPECT_TRUE(IsEmpty(Slot(0))) << c.iScore;
            continue;
        }
        // The threat flag survives on clamped bounds too, unlike in StoreExactScore, which drops
        // it when a mate score turns into a bound.
        EXPECT_EQ(Slot(0).bvFlags, (c.fUpper ? HASH_UPPER_BOUND : HASH_LOWER_BOUND) | HASH_THREAT) << c.iScore;
        EXPECT_EQ(Slot(0).iValue, c.iValue) << c.iScore;
    }
}

TEST_F(HashTable, StoppedSearchAndInvalidScoresStoreNothing) {
    AtomicOr(&g_MoveTimer.bvFlags, TIMER_STOP_SEARCH);
    StoreExactScore(M1, &posA, 10, PLY, FALSE);
    StoreLowerBound(M1, &posA, 10, PLY, FALSE);
    StoreUpperBound(&posA, 10, PLY, FALSE);
    EXPECT_TRUE(IsEmpty(Slot(0)));
    // Slot 2 is where an entry pushed out of slot 0 would go, so this also rules out that one
    // store displaced another.
    EXPECT_TRUE(IsEmpty(Slot(2)));
    AtomicAnd(&g_MoveTimer.bvFlags, ~TIMER_STOP_SEARCH);

    // The invalid score is refused with either sign, since a caller may have negated it on the way
    // up.
    for (int32_t iScore : {INVALID_SCORE, -INVALID_SCORE}) {
        StoreExactScore(M1, &posA, iScore, PLY, FALSE);
        StoreLowerBound(M1, &posA, iScore, PLY, FALSE);
        StoreUpperBound(&posA, iScore, PLY, FALSE);
        EXPECT_TRUE(IsEmpty(Slot(0))) << iScore;
    }
    // An infinite score is not an invalid one: it is treated as a mate and stored as a lower
    // bound. It also shows that stores work again once the stop flag is cleared.
    StoreExactScore(M1, &posA, INFINITE_SCORE, PLY, FALSE);
    EXPECT_EQ(Slot(0).bvFlags, HASH_LOWER_BOUND);
}

TEST_F(HashTable, LowerBoundWithoutMoveKeepsTheMoveOfItsOwnPosition) {
    StoreExactScore(M1, &posA, 10, PLY, FALSE);
    // The null move stands for no move known. As slot 0 already holds this position, its M1 is
    // carried over into the new lower bound.
    StoreLowerBound(NULLMOVE, &posA, 20, PLY, FALSE);
    EXPECT_EQ(Slot(0).mv.uMove, M1.uMove);
    EXPECT_EQ(Slot(0).bvFlags, HASH_LOWER_BOUND);
    StoreLowerBound(M2, &posA, 30, PLY, FALSE);
    EXPECT_EQ(Slot(0).mv.uMove, M2.uMove) << "a given move always replaces";

    // Slot 0 holds another position now, so its move must not be inherited. The entry pushed to
    // slot 2 is the latest one of A, with M2, and it overwrites the exact result with M1 that was
    // moved there earlier.
    StoreLowerBound(NULLMOVE, &posB, 20, PLY, FALSE);
    EXPECT_TRUE(Holds(Slot(0), posB));
    EXPECT_EQ(Slot(0).mv.uMove, NULLMOVE_WORD);
    EXPECT_TRUE(Holds(Slot(2), posA));
    EXPECT_EQ(Slot(2).mv.uMove, M2.uMove);
}

// StoreUpperBound takes no move argument, so the move can only come from the entry being replaced.
// It is kept when that entry is of the same position. For B it would be a move of A, and the null
// move is written instead.
TEST_F(HashTable, UpperBoundKeepsTheMoveOfItsOwnPositionOnly) {
    StoreExactScore(M1, &posA, 10, PLY, FALSE);
    StoreUpperBound(&posA, 5, PLY, FALSE);
    EXPECT_EQ(Slot(0).mv.uMove, M1.uMove);
    EXPECT_EQ(Slot(0).bvFlags, HASH_UPPER_BOUND);
    EXPECT_EQ(Slot(0).iValue, 5);

    StoreUpperBound(&posB, 5, PLY, FALSE);
    EXPECT_TRUE(Holds(Slot(0), posB));
    EXPECT_EQ(Slot(0).mv.uMove, NULLMOVE_WORD);
}

// Unlike the two bound stores, an exact result does not fall back on the older move, so storing
// the null move erases M1.
TEST_F(HashTable, ExactScoreAlwaysWritesItsMove) {
    StoreExactScore(M1, &posA, 10, PLY, FALSE);
    StoreExactScore(NULLMOVE, &posA, 10, PLY, FALSE);
    EXPECT_EQ(Slot(0).mv.uMove, NULLMOVE_WORD);
}

// Same position and same bound type together mean an update in place. Moving the old entry aside
// would waste slot 2 or 3 on an outdated copy.
TEST_F(HashTable, SameBoundTwiceOverwritesInPlace) {
    StoreLowerBound(M1, &posA, 100, PLY, FALSE);
    StoreLowerBound(M2, &posA, 150, PLY, FALSE);
    EXPECT_EQ(Slot(0).mv.uMove, M2.uMove);
    EXPECT_EQ(Slot(0).iValue, 150);
    EXPECT_TRUE(IsEmpty(Slot(2)));
    EXPECT_TRUE(IsEmpty(Slot(3)));

    // The same in slot 1, below a deeper current slot 0.
    ClearHashTable();
    // C is stored with depth 640 / 16 = 40 and A below with 64 / 16 = 4, so both stores of A go to
    // slot 1.
    StoreExactScore(M3, &posC, 0, 10 * PLY, FALSE);
    StoreUpperBound(&posA, 100, PLY, FALSE);
    StoreUpperBound(&posA, 90, PLY, FALSE);
    EXPECT_TRUE(Holds(Slot(0), posC));
    EXPECT_TRUE(Holds(Slot(1), posA));
    EXPECT_EQ(Slot(1).iValue, 90);
    EXPECT_TRUE(IsEmpty(Slot(2)));
    EXPECT_TRUE(IsEmpty(Slot(3)));
}

TEST_F(HashTable, ReplacementKeepsDeepestNewestAndTheirPredecessors) {
    StoreExactScore(M1, &posA, 1, 2 * PLY, FALSE);   // slot 0
    StoreExactScore(M2, &posB, 2, 5 * PLY, FALSE);   // as deep or deeper: slot 0, A to slot 2
    EXPECT_TRUE(Holds(Slot(0), posB));
    EXPECT_TRUE(Holds(Slot(2), posA));
    StoreExactScore(M3, &posC, 3, 5 * PLY, FALSE);   // equal depth is not deeper: slot 0, B to slot 2
    EXPECT_TRUE(Holds(Slot(0), posC));
    EXPECT_TRUE(Holds(Slot(2), posB));
    StoreExactScore(M1, &posD, 4, 1 * PLY, FALSE);   // shallower: slot 1
    StoreExactScore(M1, &posA, 5, 1 * PLY, FALSE);   // slot 1 again, D to slot 3
    EXPECT_TRUE(Holds(Slot(0), posC));
    EXPECT_TRUE(Holds(Slot(1), posA));
    EXPECT_TRUE(Holds(Slot(2), posB));
    EXPECT_TRUE(Holds(Slot(3), posD));
    // A different bound of the same position still moves the old result aside.
    StoreUpperBound(&posA, -5, 1 * PLY, FALSE);
    // One position now fills two slots, so only the flags show that slot 1 has the new upper bound
    // and slot 3 the old exact score. D, which was in slot 3, is gone.
    EXPECT_TRUE(Holds(Slot(1), posA));
    EXPECT_EQ(Slot(1).bvFlags, HASH_UPPER_BOUND);
    EXPECT_TRUE(Holds(Slot(3), posA));
    EXPECT_EQ(Slot(3).bvFlags, HASH_EXACT);
}

TEST_F(HashTable, CurrentMateInSlotOneSendsNonMateResultsToSlotThree) {
    StoreExactScore(M1, &posA, 1, 1 * PLY, FALSE);   // slot 0
    StoreExactScore(M2, &posB, 2, 10 * PLY, FALSE);  // deeper: slot 0, A to slot 2
    StoreLowerBound(M3, &posC, 32600, 1 * PLY, FALSE);  // slot 1 with value 32567
    // The rest of the test depends on slot 1 holding a mate value, so there is no point in going
    // on without it.
    ASSERT_EQ(Slot(1).iValue, 32567);
    // D is shallower than B and would normally take slot 1. The current mate there is left in
    // place, and D goes straight to slot 3.
    StoreExactScore(M1, &posD, 50, 1 * PLY, FALSE);
    EXPECT_TRUE(Holds(Slot(0), posB));
    EXPECT_TRUE(Holds(Slot(1), posC));
    EXPECT_TRUE(Holds(Slot(2), posA));
    EXPECT_TRUE(Holds(Slot(3), posD));

    // A mate result still goes to slot 1, whose mate moves to slot 3.
    POSITION posE = PositionWithSig(Sig(0, 0xE));
    // -32600 is clamped to -32567, and a mate for either side counts. E therefore takes slot 1,
    // and C moves to slot 3 over D.
    StoreUpperBound(&posE, -32600, 1 * PLY, FALSE);
    EXPECT_TRUE(Holds(Slot(1), posE));
    EXPECT_TRUE(Holds(Slot(3), posC));

    // A mate of an earlier generation in slot 1 does not protect slot 3 either.
    ClearHashTable();
    StoreExactScore(M2, &posB, 2, 10 * PLY, FALSE);
    StoreLowerBound(M3, &posC, 32600, 1 * PLY, FALSE);
    DirtyHashTable();
    // Without this store slot 0 would also be of the old generation, and D would replace it there
    // instead of reaching slot 1.
    StoreExactScore(M2, &posB, 2, 10 * PLY, FALSE);  // slot 0 current again
    StoreExactScore(M1, &posD, 50, 1 * PLY, FALSE);
    EXPECT_TRUE(Holds(Slot(1), posD));
    EXPECT_TRUE(Holds(Slot(3), posC));
}

TEST_F(HashTable, DeeperSlotZeroOfAnOldGenerationIsReplaced) {
    StoreExactScore(M1, &posA, 1, 10 * PLY, FALSE);
    DirtyHashTable();
    StoreExactScore(M2, &posB, 2, 1 * PLY, FALSE);
    EXPECT_TRUE(Holds(Slot(0), posB));
    // The generation sits in the upper four bits of the flags, above the bound type and threat
    // bits. One DirtyHashTable call makes it 16.
    EXPECT_EQ(Slot(0).bvFlags, 16u | HASH_EXACT);
    EXPECT_TRUE(Holds(Slot(2), posA));
}

// Four bits hold 16 generations, stepping by 16: after 15 calls the counter is 240, and the next
// step would be 256, which wraps to 0. An entry that old cannot be told from a current one.
TEST_F(HashTable, SixteenGenerationsComeRoundAgain) {
    StoreExactScore(M1, &posA, 1, 10 * PLY, FALSE);
    for (int i = 0; i < 15; i++) {
        DirtyHashTable();
        EXPECT_EQ(AtomicRead(&g_cDirty), 16u * (i + 1));
    }
    DirtyHashTable();
    EXPECT_EQ(AtomicRead(&g_cDirty), 0u);
    // B has stored depth 4 against A's 40. Since A passes for current again, B is the shallower
    // one and goes to slot 1.
    StoreExactScore(M2, &posB, 2, 1 * PLY, FALSE);
    EXPECT_TRUE(Holds(Slot(0), posA)) << "the old entry counts as current again";
    EXPECT_TRUE(Holds(Slot(1), posB));
}

TEST_F(HashTable, ClearEmptiesTheTableAndResetsTheGeneration) {
    // Moves the generation off 0 first, so that the reset has something to undo.
    DirtyHashTable();
    StoreExactScore(M1, &posA, 1, PLY, FALSE);
    ClearHashTable();
    EXPECT_EQ(AtomicRead(&g_cDirty), 0u);
    for (uint32_t u = 0; u < g_uHashTableSizeEntries; u++) EXPECT_TRUE(IsEmpty(g_pHashTable[u]));
}

TEST_F(HashTable, StoredDepthIsInQuarterPlies) {
    StoreExactScore(M1, &posA, 10, 143, FALSE);
    EXPECT_EQ(Slot(0).uDepth, 8u);
    CONTEXT_PTR ctx = NewContext(&posA);
    // Stored and requested depths are both divided by 16 and rounded down. 143 gives 8 on both
    // sides and is answered, while 144 gives 9 and is not. An entry stored at 128 would therefore
    // also answer a request for 143.
    for (uint32_t uDepth : {0u, 128u, 135u, 143u, 144u, 200u}) {
        FLAG fThreat, fAvoidNull;
        MOVE mv = NULLMOVE;
        int32_t iScore = 0;
        uint32_t uExpected = (uDepth < 144) ? HASH_EXACT : 0;
        EXPECT_EQ(HashLookup(ctx.get(), uDepth, 0, -50, 50, &fThreat, &fAvoidNull, &mv, &iScore), uExpected) << uDepth;
        EXPECT_EQ(mv.uMove, M1.uMove) << "the move is reported either way";
    }
    // Depths past what a byte holds keep the largest depth rather than wrapping.
    StoreExactScore(M1, &posA, 10, 5000, FALSE);
    // 5000 / 16 is 312, which would wrap to 56 in a byte and make a very deep result look shallow.
    EXPECT_EQ(Slot(0).uDepth, 255u);
}

TEST_F(HashTable, ProbeCutoffRules) {
    struct Case {
        uint32_t uType;
        int32_t iValue;
        uint32_t uDepthQ;
        int32_t iAlpha, iBeta;
        uint32_t uResult;
    };
    // The probe asks for 128 units, or 8 stored, so depth 8 is enough and 7 is not. An exact score
    // then cuts off whatever the window, a lower bound only at beta or above (10 does, 9 does
    // not), and an upper bound only at alpha or below (-10 does, -9 does not). An entry without a
    // bound type gives no cutoff.
    const Case cases[] = {
        {HASH_EXACT, 500, 8, -10, 10, HASH_EXACT},          {HASH_EXACT, 0, 7, -10, 10, 0},
        {HASH_LOWER_BOUND, 10, 8, -10, 10, HASH_LOWER_BOUND}, {HASH_LOWER_BOUND, 9, 8, -10, 10, 0},
        {HASH_LOWER_BOUND, -20, 8, -10, 10, 0},            {HASH_UPPER_BOUND, -10, 8, -10, 10, HASH_UPPER_BOUND},
        {HASH_UPPER_BOUND, -9, 8, -10, 10, 0},             {HASH_UPPER_BOUND, 20, 8, -10, 10, 0},
        {HASH_UPPER_BOUND, -500, 7, -10, 10, 0},           {0, 0, 8, -10, 10, 0},
    };
    for (const Case &c : cases) {
        ClearHashTable();
        Put(0, posA, c.uType, c.iValue, c.uDepthQ, M1);
        CONTEXT_PTR ctx = NewContext(&posA);
        FLAG fThreat, fAvoidNull;
        MOVE mv = NULLMOVE;
        int32_t iScore = 12345;
        uint32_t uResult = HashLookup(ctx.get(), 2 * PLY, 0, c.iAlpha, c.iBeta, &fThreat, &fAvoidNull, &mv, &iScore);
        EXPECT_EQ(uResult, c.uResult) << c.uType << " " << c.iValue;
        EXPECT_EQ(iScore, c.uResult ? c.iValue : 12345) << "the score is written only on a cutoff";
        const COUNTERS &k = ctx->sCounters;
        EXPECT_EQ(k.u64HashProbes, 1u);
        // A hit means that the signature matched, so it is counted even where depth or bound rule
        // out a cutoff. The useful count and the three cutoff counts rise only with a result.
        EXPECT_EQ(k.u64HashHits, 1u);
        EXPECT_EQ(k.u64HashUseful, c.uResult ? 1u : 0u);
        EXPECT_EQ(k.u64HashExactCutoffs, c.uResult == HASH_EXACT ? 1u : 0u);
        EXPECT_EQ(k.u64HashLowerCutoffs, c.uResult == HASH_LOWER_BOUND ? 1u : 0u);
        EXPECT_EQ(k.u64HashUpperCutoffs, c.uResult == HASH_UPPER_BOUND ? 1u : 0u);
    }
}

TEST_F(HashTable, ProbeComparesTheWholeSignature) {
    StoreExactScore(M1, &posA, 10, PLY, FALSE);
    // All three signatures lead to bucket 0, where A is stored. The first differs only in the low
    // half, the other two only in high bits that take no part in choosing the bucket, so both
    // halves have to be compared. Probing at depth 0 rules out depth as the reason for the miss.
    for (uint64_t u64Sig : {Sig(0, 0xA0), Sig(0x10, 0xA), Sig(0x80000000, 0xA)}) {
        POSITION pos = PositionWithSig(u64Sig);
        CONTEXT_PTR ctx = NewContext(&pos);
        FLAG fThreat, fAvoidNull;
        MOVE mv = NULLMOVE;
        int32_t iScore = 0;
        EXPECT_EQ(HashLookup(ctx.get(), 0, 0, -50, 50, &fThreat, &fAvoidNull, &mv, &iScore), 0u);
        EXPECT_EQ(ctx->sCounters.u64HashHits, 0u);
        EXPECT_EQ(GetPonderMove(&pos).uMove, NULLMOVE_WORD);
    }
}

TEST_F(HashTable, LowerBoundBelowBetaReportsItsMoveAndLaterSlotsAreExamined) {
    Put(0, posA, HASH_LOWER_BOUND, 50, 20, M1);
    Put(1, posB, HASH_EXACT | HASH_THREAT, 0, 20, M3);
    Put(2, posA, HASH_EXACT, 70, 20, M2);
    Put(3, posA, HASH_UPPER_BOUND | HASH_THREAT, -100, 20, M3);
    CONTEXT_PTR ctx = NewContext(&posA);
    FLAG fThreat, fAvoidNull;
    MOVE mv = NULLMOVE;
    int32_t iScore = 0;
    // Slot 0 matches, but its bound of 50 is below beta 100, so it supplies only M1 and a hit.
    // Slot 1 is skipped as another position. Slot 2 is exact and ends the probe with a second hit.
    EXPECT_EQ(HashLookup(ctx.get(), PLY, 0, 0, 100, &fThreat, &fAvoidNull, &mv, &iScore), HASH_EXACT);
    EXPECT_EQ(iScore, 70);
    EXPECT_EQ(mv.uMove, M2.uMove) << "a later matching slot with a move replaces an earlier one";
    EXPECT_EQ(fThreat, FALSE) << "slot 3 is never reached and slot 1 is another position";
    EXPECT_EQ(ctx->sCounters.u64HashHits, 2u);

    // Without a move in the later slot the earlier one stays.
    Put(2, posA, HASH_EXACT, 70, 20, NULLMOVE);
    mv = NULLMOVE;
    EXPECT_EQ(HashLookup(ctx.get(), PLY, 0, 0, 100, &fThreat, &fAvoidNull, &mv, &iScore), HASH_EXACT);
    EXPECT_EQ(mv.uMove, M1.uMove);

    // No cutoff anywhere: every matching slot is looked at.
    Put(2, posA, HASH_LOWER_BOUND, 60, 20, NULLMOVE);
    // The context is reused and its counters add up over probes, so the hits are reset before the
    // next count.
    ctx->sCounters.u64HashHits = 0;
    mv = NULLMOVE;
    // Alpha drops to -200 because with 0 the upper bound of -100 in slot 3 would cut off. Now
    // slots 0, 2 and 3 all match without a result, and the threat and M3 come from slot 3.
    EXPECT_EQ(HashLookup(ctx.get(), PLY, 0, -200, 100, &fThreat, &fAvoidNull, &mv, &iScore), 0u);
    EXPECT_EQ(ctx->sCounters.u64HashHits, 3u);
    EXPECT_EQ(fThreat, TRUE);
    EXPECT_EQ(mv.uMove, M3.uMove);
}

TEST_F(HashTable, ProbeRefreshesTheGenerationOfMatchingEntries) {
    Put(0, posA, HASH_LOWER_BOUND | HASH_THREAT, 5, 20, M1);
    Put(1, posB, HASH_EXACT, 5, 20, M1);
    Put(2, posA, HASH_UPPER_BOUND, 5, 20, M1);
    DirtyHashTable();
    DirtyHashTable();
    CONTEXT_PTR ctx = NewContext(&posA);
    FLAG fThreat, fAvoidNull;
    MOVE mv = NULLMOVE;
    int32_t iScore = 0;
    // The value 5 lies inside the window of 0 to 100, so neither bound cuts off and the probe gets
    // as far as slot 2. It writes to the table: matching entries take the current generation, 32
    // after two calls, and keep their type and threat bits. B in slot 1 stays at generation 0.
    HashLookup(ctx.get(), PLY, 0, 0, 100, &fThreat, &fAvoidNull, &mv, &iScore);
    EXPECT_EQ(Slot(0).bvFlags, 32u | HASH_LOWER_BOUND | HASH_THREAT);
    EXPECT_EQ(Slot(1).bvFlags, HASH_EXACT);
    EXPECT_EQ(Slot(2).bvFlags, 32u | HASH_UPPER_BOUND);
    // GetPonderMove leaves the generation alone.
    DirtyHashTable();
    EXPECT_EQ(GetPonderMove(&posA).uMove, M1.uMove);
    EXPECT_EQ(Slot(0).bvFlags, 32u | HASH_LOWER_BOUND | HASH_THREAT);
}

TEST_F(HashTable, AvoidNullHint) {
    struct Case {
        uint32_t uType;
        int32_t iValue;
        uint32_t uNullDepth;
        int32_t iBeta;
        FLAG fAvoidNull;
    };
    // The hint is set when the entry is not a lower bound, is deep enough for the null-move depth,
    // and has a value below beta. The entry has depth 8, so 143 / 16 = 8 is covered and 144 / 16 =
    // 9 is not. A value of 50 against beta 50 is not below it.
    const Case cases[] = {
        {HASH_UPPER_BOUND, 50, 128, 100, TRUE}, {HASH_EXACT, 50, 143, 100, TRUE},
        {HASH_UPPER_BOUND, 50, 128, 50, FALSE}, {HASH_UPPER_BOUND, 50, 144, 100, FALSE},
        {HASH_LOWER_BOUND, 50, 0, 100, FALSE},  {HASH_UPPER_BOUND, -32567, 0, -32000, TRUE},
    };
    for (const Case &c : cases) {
        ClearHashTable();
        Put(0, posA, c.uType, c.iValue, 8, M1);
        CONTEXT_PTR ctx = NewContext(&posA);
        // Starts as neither TRUE nor FALSE, so the probe has to write the hint in both outcomes.
        FLAG fThreat, fAvoidNull = 7;
        MOVE mv = NULLMOVE;
        int32_t iScore = 0;
        // A probe depth beyond the entry: the hint is the only answer.
        EXPECT_EQ(HashLookup(ctx.get(), 10 * PLY, c.uNullDepth, c.iBeta - 1, c.iBeta, &fThreat, &fAvoidNull, &mv,
                             &iScore),
                  0u);
        EXPECT_EQ(fAvoidNull, c.fAvoidNull) << c.uType << " " << c.uNullDepth << " " << c.iBeta;
    }
}

TEST_F(HashTable, PonderMoveComesFromSlotZeroOnly) {
    StoreExactScore(M1, &posA, 0, 10 * PLY, FALSE);
    StoreExactScore(M2, &posB, 0, PLY, FALSE);        // slot 1
    StoreExactScore(M3, &posC, 0, PLY, FALSE);        // slot 1, B to slot 3
    StoreExactScore(M3, &posD, 0, 20 * PLY, FALSE);   // slot 0, A to slot 2
    EXPECT_EQ(GetPonderMove(&posD).uMove, M3.uMove);
    EXPECT_TRUE(Holds(Slot(1), posC));
    EXPECT_TRUE(Holds(Slot(2), posA));
    EXPECT_TRUE(Holds(Slot(3), posB));
    // A, B and C are all still in the bucket, as the checks above show, so the null move comes
    // from looking at slot 0 alone and not from lost entries.
    for (const POSITION *pos : {&posA, &posB, &posC}) EXPECT_EQ(GetPonderMove(pos).uMove, NULLMOVE_WORD);
}

}  // namespace
