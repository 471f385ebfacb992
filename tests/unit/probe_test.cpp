// The tablebase glue, driven through an access layer of the test's own that records what it is given.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "control/main.h"
#include "eval_support.h"
#include "position_support.h"
#include "recogn_support.h"
#include "search/context.h"
#include "search/egtb.h"
#include "search/probe.h"
#include "search/recogn.h"

namespace {

// Runs ProbeEGTB, InitializeEGTB and RecognLookup against FAKE_LAYER, whose functions answer from
// g_Fake and write their arguments back into it. The fixture points g_pEgtbAccess at that layer
// and registers five-men tables; a test then sets the answers, makes the call and compares the
// records. A full probe goes through FakeFind, FakeRegistered, FakeIndexRoutine, FakeIndex and
// FakeProbe in that order, and a refusal ends it early, which the call counts show. CALL_GUARD
// checks at each of these steps that the glue's lock is held.
typedef std::array<uint32_t, EGTB_NUM_COUNTERS> COUNTER_SET;
typedef std::array<uint32_t, EGTB_SQUARE_SLOTS> SQUARE_LIST;

// The upper 32 bits are not zero, so an index cut to 32 bits between FakeIndex and FakeProbe would
// no longer compare equal.
constexpr EGTB_INDEX FAKE_INDEX = 0x0123456789ABCDEFull;

// What the test layer answers and what it was handed.
struct FAKE_TABLES {
    // Answers.
    int32_t iMen;
    FLAG fCacheAccepted;
    // The sign carries the colours: 3 is table 3 as it stands, -3 is table 3 with white and black
    // exchanged, and 0 means no table for the material.
    int32_t iTable;
    FLAG fRegistered;
    bool fHasIndexRoutine;
    int32_t iValue;
    // Calls, in the order the glue makes them.
    uint32_t uInitializeCalls, uCacheCalls, uFindCalls, uRegisteredCalls, uIndexCalls, uProbeCalls;
    std::string szPath;
    void *pCache;
    size_t uCacheBytes;
    COUNTER_SET counters;
    int32_t iRegisteredTable, iIndexTable, iProbeTable;
    uint32_t uRegisteredSide, uIndexSide, uProbeSide;
    // Named by argument position, not by colour: first is white's list for a positive iTable and
    // black's for a negative one.
    SQUARE_LIST first, second;
    uint32_t uEp, fInvert;
    EGTB_INDEX probedIndex;
    // Whether every call came with the glue's lock held, and no two calls overlapped.
    bool fLockAlwaysHeld;
    bool fOverlapSeen;
};

// The fields have no synchronisation of their own. In the threaded test they rely on the glue's
// lock to keep the layer's calls apart, and they are read only after the threads are joined.
FAKE_TABLES g_Fake;
// Lies outside g_Fake so that ResetFake leaves it alone, and is atomic because it has to count
// correctly in just the case where the lock does not keep threads apart.
std::atomic<int> g_iInside{0};

// Entered at the top of every test-layer call.
struct CALL_GUARD {
    CALL_GUARD() {
        // fetch_add returns the count before the increment: 0 for a lone caller, 1 when another
        // thread is still inside.
        if (g_iInside.fetch_add(1) != 0) g_Fake.fOverlapSeen = true;
        // The lock word does not tell which thread holds it, so this check and the overlap check
        // above are both needed.
        if (AtomicRead(&g_uEgtbLock) != 1) g_Fake.fLockAlwaysHeld = false;
    }
    ~CALL_GUARD() { g_iInside.fetch_sub(1); }
};

int32_t FakeInitializeTb(const char *szPath) {
    CALL_GUARD guard;
    g_Fake.uInitializeCalls++;
    g_Fake.szPath = szPath;
    return g_Fake.iMen;
}

FLAG FakeSetCache(void *pCache, size_t uBytes) {
    CALL_GUARD guard;
    g_Fake.uCacheCalls++;
    g_Fake.pCache = pCache;
    g_Fake.uCacheBytes = uBytes;
    // The whole block is there to be written.
    if (pCache != nullptr) memset(pCache, 0xA5, uBytes);
    return g_Fake.fCacheAccepted;
}

// Copies the counters out during the call, so the test does not depend on how long the glue keeps
// its array. White's five come first, then black's five, each from pawns to queens.
int32_t FakeFind(const uint32_t *puCounters) {
    CALL_GUARD guard;
    g_Fake.uFindCalls++;
    std::copy(puCounters, puCounters + EGTB_NUM_COUNTERS, g_Fake.counters.begin());
    return g_Fake.iTable;
}

FLAG FakeRegistered(int32_t iTable, uint32_t uSide) {
    CALL_GUARD guard;
    g_Fake.uRegisteredCalls++;
    g_Fake.iRegisteredTable = iTable;
    g_Fake.uRegisteredSide = uSide;
    return g_Fake.fRegistered;
}

// Not an entry of FAKE_LAYER: the glue gets it from FakeIndexRoutine and calls it itself, so the
// guard here also checks that the lock is still held for the index calculation. All slots are
// copied, including those without a man.
EGTB_INDEX FakeIndex(const uint32_t *puFirst, const uint32_t *puSecond, uint32_t uEp, uint32_t fInvert) {
    CALL_GUARD guard;
    std::copy(puFirst, puFirst + EGTB_SQUARE_SLOTS, g_Fake.first.begin());
    std::copy(puSecond, puSecond + EGTB_SQUARE_SLOTS, g_Fake.second.begin());
    g_Fake.uEp = uEp;
    g_Fake.fInvert = fInvert;
    return FAKE_INDEX;
}

EGTB_INDEX_FUN FakeIndexRoutine(int32_t iTable, uint32_t uSide) {
    CALL_GUARD guard;
    g_Fake.uIndexCalls++;
    g_Fake.iIndexTable = iTable;
    g_Fake.uIndexSide = uSide;
    return g_Fake.fHasIndexRoutine ? FakeIndex : nullptr;
}

int32_t FakeProbe(int32_t iTable, uint32_t uSide, EGTB_INDEX index) {
    CALL_GUARD guard;
    g_Fake.uProbeCalls++;
    g_Fake.iProbeTable = iTable;
    g_Fake.uProbeSide = uSide;
    g_Fake.probedIndex = index;
    return g_Fake.iValue;
}

const EGTB_ACCESS FAKE_LAYER = {FakeInitializeTb, FakeSetCache,     FakeFind,
                                FakeRegistered,   FakeIndexRoutine, FakeProbe};

// A table of every material, registered for both sides, answering iValue.
void ResetFake(int32_t iMen, int32_t iTable, int32_t iValue) {
    // Clears records and answers alike, so each answer that is not zero has to be set again below.
    // The glue's own men count is not touched: after Register(6, ...) a ResetFake(5, ...) leaves
    // it at six until the next InitializeEGTB.
    g_Fake = FAKE_TABLES{};
    g_Fake.iMen = iMen;
    g_Fake.fCacheAccepted = TRUE;
    g_Fake.iTable = iTable;
    g_Fake.fRegistered = TRUE;
    g_Fake.fHasIndexRoutine = true;
    g_Fake.iValue = iValue;
    // CALL_GUARD can only clear this flag, so it has to start true; fOverlapSeen works the other
    // way round and starts false.
    g_Fake.fLockAlwaysHeld = true;
}

class TablebaseGlue : public testing::Test {
  protected:
    void SetUp() override {
        InitializeInteriorNodeRecognizers();
        // Has to precede Register, since InitializeEGTB makes its calls through this pointer.
        g_pEgtbAccess = &FAKE_LAYER;
        Register(5, 3, 0);
    }
    void TearDown() override {
        // Brings the men count to 0, so no registration made by this fixture outlives the test.
        CleanupEGTB();
        g_pEgtbAccess = &g_EgtbAccessLayer;
    }

    // Registers iMen-men tables with the test layer (quietly) and resets what it recorded.
    void Register(int32_t iMen, int32_t iTable, int32_t iValue) {
        // This reset supplies the men count that InitializeEGTB asks for; the second one below
        // wipes the calls made by the registration, so that a test counts from zero.
        ResetFake(iMen, iTable, iValue);
        (void)CaptureTrace([] { (void)InitializeEGTB(); });
        ResetFake(iMen, iTable, iValue);
    }

    // Probes a FEN; the score stays at the sentinel when the probe fails.
    FLAG Probe(const std::string &szFen, int32_t *piScore) {
        // Several tests expect uEgtbProbes to be 1 after each call, so they rely on Load to start
        // the context's counters afresh.
        m_ec.Load(szFen);
        *piScore = UNTOUCHED;
        return ProbeEGTB(m_ec.ctx(), piScore);
    }

    static constexpr int32_t UNTOUCHED = 0x5A5A;
    EvalContext m_ec;
};

}  // namespace

TEST_F(TablebaseGlue, RegistrationPrintsTheMenCountAndHandsOverTheCache) {
    char szSaved[OPTION_TEXT_CHARS];
    // The path is a global option, so the whole buffer is saved and put back at the end. The
    // checks between are EXPECTs, which do not leave the test on failure, so the restore is still
    // reached.
    memcpy(szSaved, g_Options.szEGTBPath, sizeof(szSaved));
    snprintf(g_Options.szEGTBPath, sizeof(g_Options.szEGTBPath), "%s", "/tb/three;/tb/four");

    ResetFake(4, 3, 0);
    FLAG fResult = FALSE;
    EXPECT_EQ(CaptureTrace([&] { fResult = InitializeEGTB(); }), "Found 4-men endgame tablebases.\n\n");
    EXPECT_EQ(fResult, TRUE);
    EXPECT_EQ(g_Fake.szPath, "/tb/three;/tb/four");
    EXPECT_EQ(g_Fake.uCacheCalls, 1u);
    EXPECT_NE(g_Fake.pCache, nullptr);
    EXPECT_EQ(g_Fake.uCacheBytes, 8388608u);
    EXPECT_EQ(EgtbMenCount(), 4u);
    EXPECT_TRUE(g_Fake.fLockAlwaysHeld);
    EXPECT_EQ(AtomicRead(&g_uEgtbLock), 0u);

    // The result is the access code's answer about the cache.
    ResetFake(5, 3, 0);
    // A refused cache changes only the result: the line is still printed and the men count still
    // becomes 5.
    g_Fake.fCacheAccepted = FALSE;
    EXPECT_EQ(CaptureTrace([&] { fResult = InitializeEGTB(); }), "Found 5-men endgame tablebases.\n\n");
    EXPECT_EQ(fResult, FALSE);
    EXPECT_EQ(g_Fake.uCacheCalls, 1u);
    EXPECT_EQ(EgtbMenCount(), 5u);

    // No tables: nothing printed, the cache left alone, every probe refused.
    ResetFake(0, 3, 0);
    EXPECT_EQ(CaptureTrace([&] { fResult = InitializeEGTB(); }), "");
    EXPECT_EQ(fResult, FALSE);
    EXPECT_EQ(g_Fake.uInitializeCalls, 1u);
    EXPECT_EQ(g_Fake.uCacheCalls, 0u);
    EXPECT_EQ(EgtbMenCount(), 0u);
    int32_t iScore;
    EXPECT_EQ(Probe("8/8/8/3k4/8/8/8/R3K3 w - -", &iScore), FALSE);
    EXPECT_EQ(g_Fake.uFindCalls, 0u);

    memcpy(g_Options.szEGTBPath, szSaved, sizeof(szSaved));
}

TEST_F(TablebaseGlue, CountersAndSquareListsFollowTheLists) {
    struct CASE {
        const char *szFen;
        COUNTER_SET counters;
        // Meaningful slots as (slot, square number) pairs of white and of black.
        std::vector<std::pair<uint32_t, uint32_t>> white, black;
        uint32_t uEp;
    };
    // Each type has three slots, from pawns to queens, and the king has slot 15; squares count
    // from a1 = 0 to h8 = 63. In the first case the knight on f1 goes to slot 3 as square 5, and
    // black's pawn on h7 to slot 0 as square 55. The en passant square is 127 when there is none,
    // and d6 gives 5 x 8 + 3 = 43.
    const CASE CASES[] = {
        {"8/7p/8/3k4/8/8/1P6/4KN2 w - -", {1, 1, 0, 0, 0, 1, 0, 0, 0, 0}, {{0, 9}, {3, 5}, {15, 4}},
         {{0, 55}, {15, 35}}, 127},
        {"8/8/8/3k4/8/8/PP6/4K3 b - -", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {{0, 8}, {1, 9}, {15, 4}}, {{15, 35}}, 127},
        {"8/8/8/2qk4/8/4n3/8/RB2K3 w - -", {0, 0, 1, 1, 0, 0, 1, 0, 0, 1}, {{6, 1}, {9, 0}, {15, 4}},
         {{3, 20}, {12, 34}, {15, 35}}, 127},
        {"8/8/8/3k4/8/8/8/1N2K1N1 w - -", {0, 2, 0, 0, 0, 0, 0, 0, 0, 0}, {{3, 1}, {4, 6}, {15, 4}}, {{15, 35}}, 127},
        {"1b6/8/8/3k4/8/8/8/4K1B1 b - -", {0, 0, 1, 0, 0, 0, 0, 1, 0, 0}, {{6, 6}, {15, 4}}, {{6, 57}, {15, 35}}, 127},
        {"8/8/8/3pP3/8/8/8/4K2k w - d6", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0}, {{0, 36}, {15, 4}}, {{0, 35}, {15, 7}}, 43},
    };
    // Six-men tables, for the case with three men a side.
    Register(6, 3, 0);
    for (int32_t iTable : {3, -3}) {
        for (const CASE &c : CASES) {
            ResetFake(6, iTable, 32766);
            int32_t iScore;
            ASSERT_EQ(Probe(c.szFen, &iScore), TRUE) << c.szFen;
            const POSITION *pos = m_ec.pos();
            EXPECT_EQ(g_Fake.counters, c.counters) << c.szFen;
            // The colours are handed over the other way round for a reversed table.
            bool fReversed = iTable < 0;
            const SQUARE_LIST &white = fReversed ? g_Fake.second : g_Fake.first;
            const SQUARE_LIST &black = fReversed ? g_Fake.first : g_Fake.second;
            // Only slots that hold a man are compared; what the glue leaves in the others is left
            // open.
            for (auto [uSlot, uSquare] : c.white) EXPECT_EQ(white[uSlot], uSquare) << c.szFen << " white " << uSlot;
            for (auto [uSlot, uSquare] : c.black) EXPECT_EQ(black[uSlot], uSquare) << c.szFen << " black " << uSlot;
            EXPECT_EQ(g_Fake.uEp, c.uEp) << c.szFen;
            EXPECT_EQ(g_Fake.fInvert, fReversed ? 1u : 0u) << c.szFen;
            // The side to move as the table sees it.
            uint32_t uSide = ((pos->uToMove == WHITE) != fReversed) ? EGTB_WHITE_TO_MOVE : EGTB_BLACK_TO_MOVE;
            // The sign is used up by the glue: -3 must reach the three later calls as 3. The side
            // turns with it, so white to move on table -3 is asked for as black to move.
            EXPECT_EQ(g_Fake.iRegisteredTable, 3) << c.szFen;
            EXPECT_EQ(g_Fake.uRegisteredSide, uSide) << c.szFen;
            EXPECT_EQ(g_Fake.iIndexTable, 3) << c.szFen;
            EXPECT_EQ(g_Fake.uIndexSide, uSide) << c.szFen;
            EXPECT_EQ(g_Fake.iProbeTable, 3) << c.szFen;
            EXPECT_EQ(g_Fake.uProbeSide, uSide) << c.szFen;
            EXPECT_EQ(g_Fake.probedIndex, FAKE_INDEX) << c.szFen;
            EXPECT_TRUE(g_Fake.fLockAlwaysHeld) << c.szFen;
        }
    }
    EXPECT_EQ(AtomicRead(&g_uEgtbLock), 0u);
}

// Random positions of up to five men: the counters and the lists hold exactly the position's men.
TEST_F(TablebaseGlue, ListsHoldEveryManOfRandomPositions) {
    std::mt19937 rng(77);
    std::uniform_int_distribution<uint32_t> kind(0, 4), men(0, 2);
    uint32_t uProbed = 0;
    for (uint32_t uTrial = 0; uTrial < 2000; uTrial++) {
        ARMY army[2] = {};
        // At most five men: up to two besides each king, three in all.
        for (uint32_t c = BLACK; c <= WHITE; c++) {
            for (uint32_t u = men(rng); u > 0; u--) army[c].n[kind(rng)]++;
        }
        uint32_t uExtra = 0;
        for (uint32_t c = BLACK; c <= WHITE; c++) {
            for (uint32_t t = 0; t < 5; t++) uExtra += army[c].n[t];
        }
        // Two extra men on both sides make six with the kings, more than the registered five, and
        // the probe would be refused. That drops about one trial in nine and leaves some 1780 of
        // the 2000.
        if (uExtra > 3) continue;
        std::string szFen = RandomPlacement(rng, army, uTrial & 1);
        if (szFen.empty()) continue;
        POSITION pos;
        ASSERT_TRUE(PositionFromFen(&pos, szFen)) << szFen;
        ResetFake(5, 1, 0);
        int32_t iScore;
        ASSERT_EQ(Probe(szFen, &iScore), TRUE) << szFen;
        uProbed++;
        EXPECT_EQ(iScore, 0) << szFen;
        // Per colour and type, the slots hold the squares of that type's men, in list order.
        for (uint32_t c = BLACK; c <= WHITE; c++) {
            const SQUARE_LIST &list = (c == WHITE) ? g_Fake.first : g_Fake.second;
            const uint32_t *puCounters = &g_Fake.counters[(c == WHITE) ? 0 : 5];
            uint32_t uCount[KING + 1] = {};
            for (COOR sq = 0; sq < 128; sq++) {
                if (!IS_ON_BOARD(sq) || IS_EMPTY(pos.rgSquare[sq].pPiece)) continue;
                if (PIECE_COLOR(pos.rgSquare[sq].pPiece) != c) continue;
                PIECE t = PIECE_TYPE(pos.rgSquare[sq].pPiece);
                // Rows count from the eighth rank down, the tables' squares from a1 up. d5 is row
                // 3, file 3: 3 + 8 x (7 - 3) = 35.
                uint32_t uNumber = (sq & 7) + 8 * (7 - (sq >> 4));
                if (t == KING) {
                    EXPECT_EQ(list[EGTB_KING_SLOT], uNumber) << szFen;
                    continue;
                }
                uint32_t uIndex = pos.rgSquare[sq].uListIndex;
                uint32_t uSlot = 3 * (t - 1);
                if (t == PAWN) {
                    uSlot += uIndex;
                } else {
                    // Pieces of one type keep their relative list order.
                    for (uint32_t u = 1; u < uIndex; u++) {
                        // Counts the pieces of the same type earlier in the list, starting at 1
                        // because entry 0 is the king. With king, knight, bishop, knight, the
                        // second knight has index 3, finds one knight before it and gets slot 3 +
                        // 1 = 4.
                        if (PIECE_TYPE(pos.rgSquare[pos.cPieceList[c][u]].pPiece) == t) uSlot++;
                    }
                }
                EXPECT_EQ(list[uSlot], uNumber) << szFen << " " << CoorToString(sq);
                uCount[t]++;
            }
            for (PIECE t = PAWN; t <= QUEEN; t++) EXPECT_EQ(puCounters[t - 1], uCount[t]) << szFen;
        }
    }
    // Keeps the test from passing on nothing, should RandomPlacement return mostly empty strings.
    EXPECT_GT(uProbed, 1200u);
}

TEST_F(TablebaseGlue, StoredValuesBecomeMateDistances) {
    struct CASE {
        int32_t iValue;
        FLAG fResult;
        int32_t iScore;
        const char *szWhy;
    };
    // For a win, n = 32767 - value is the number of moves to mate and the score is 32767 - (2n -
    // 1): 32700 gives n = 67 and 32767 - 133 = 32634. For a loss, n = 32767 + value and the score
    // is -32767 + 2(n - 1): -32700 gives n = 67 and -32767 + 132 = -32635.
    const CASE CASES[] = {
        {32766, TRUE, 32766, "mate in one move: mate one ply ahead"},
        {32765, TRUE, 32767 - 3, "mate in two moves: three plies ahead"},
        {32700, TRUE, 32634, "each further move takes two off"},
        {0, TRUE, 0, "a draw"},
        {-32766, TRUE, -32767, "lost at once"},
        {-32765, TRUE, -32765, "lost one move later"},
        {-32700, TRUE, -32635, ""},
        {0x7FFF, FALSE, UNTOUCHED, "an entry that cannot be read"},
    };
    uint32_t uHits = 0;
    for (const CASE &c : CASES) {
        // Only the answer changes, without a reset, so uProbeCalls adds up over the cases and is
        // compared with their number afterwards.
        g_Fake.iValue = c.iValue;
        int32_t iScore;
        EXPECT_EQ(Probe("8/8/8/3k4/8/8/8/R3K3 b - -", &iScore), c.fResult) << c.iValue << ": " << c.szWhy;
        EXPECT_EQ(iScore, c.iScore) << c.iValue << ": " << c.szWhy;
        EXPECT_EQ(m_ec.ctx()->sCounters.uEgtbProbes, 1u);
        EXPECT_EQ(m_ec.ctx()->sCounters.uEgtbHits, c.fResult ? 1u : 0u);
        uHits += c.fResult;
    }
    EXPECT_EQ(g_Fake.uProbeCalls, static_cast<uint32_t>(std::size(CASES)));
    EXPECT_EQ(uHits, std::size(CASES) - 1);
}

TEST_F(TablebaseGlue, RefusedProbes) {
    int32_t iScore;
    // Four men on one side are never probed, even with five-men tables.
    EXPECT_EQ(Probe("8/8/8/3k4/8/8/PP6/R3K3 w - -", &iScore), FALSE);
    // Five men in all would pass the men limit, so it is the count on one side that refuses these
    // two; neither the layer nor the probe counter is touched.
    EXPECT_EQ(Probe("r3k3/pp6/8/8/3K4/8/8/8 w - -", &iScore), FALSE);
    EXPECT_EQ(g_Fake.uFindCalls, 0u);
    EXPECT_EQ(m_ec.ctx()->sCounters.uEgtbProbes, 0u);

    // More men than the largest registered table.
    Register(3, 3, 0);
    EXPECT_EQ(Probe("8/8/8/3k4/8/8/P7/R3K3 w - -", &iScore), FALSE);
    EXPECT_EQ(g_Fake.uFindCalls, 0u);
    EXPECT_EQ(Probe("8/8/8/3k4/8/8/8/R3K3 w - -", &iScore), TRUE);
    Register(5, 3, 0);

    // No table for the material.
    g_Fake.iTable = 0;
    EXPECT_EQ(Probe("8/8/8/3k4/8/8/8/R3K3 w - -", &iScore), FALSE);
    EXPECT_EQ(iScore, UNTOUCHED);
    EXPECT_EQ(g_Fake.uFindCalls, 1u);
    EXPECT_EQ(g_Fake.uRegisteredCalls, 0u);
    // A probe is counted once the men limits allow it, before it is known whether a table exists.
    EXPECT_EQ(m_ec.ctx()->sCounters.uEgtbProbes, 1u);
    EXPECT_EQ(m_ec.ctx()->sCounters.uEgtbHits, 0u);

    // A table missing for the side to move.
    ResetFake(5, 3, 0);
    g_Fake.fRegistered = FALSE;
    EXPECT_EQ(Probe("8/8/8/3k4/8/8/8/R3K3 w - -", &iScore), FALSE);
    EXPECT_EQ(g_Fake.uRegisteredCalls, 1u);
    EXPECT_EQ(g_Fake.uIndexCalls, 0u);
    EXPECT_EQ(g_Fake.uProbeCalls, 0u);

    // A table without an index routine.
    ResetFake(5, 3, 0);
    g_Fake.fHasIndexRoutine = false;
    EXPECT_EQ(Probe("8/8/8/3k4/8/8/8/R3K3 w - -", &iScore), FALSE);
    EXPECT_EQ(g_Fake.uProbeCalls, 0u);
    // The early exits above have to release the lock too, not just a probe that runs to its end.
    EXPECT_EQ(AtomicRead(&g_uEgtbLock), 0u);

    // After the clean-up nothing is probed any more.
    ResetFake(5, 3, 0);
    // TearDown calls CleanupEGTB once more after this, so it has to work on a state that is
    // already cleaned up.
    CleanupEGTB();
    EXPECT_EQ(EgtbMenCount(), 0u);
    EXPECT_EQ(Probe("8/8/8/3k4/8/8/8/R3K3 w - -", &iScore), FALSE);
    EXPECT_EQ(g_Fake.uFindCalls, 0u);
}

TEST_F(TablebaseGlue, LookupTurnsMateDistancesIntoPlyScores) {
    struct CASE {
        const char *szFen;
        FLAG fProbe;
        uint32_t uPly;
        int32_t iValue;
        uint32_t uCode;
        int32_t iScore;
        uint32_t uFindCalls;
        const char *szWhy;
    };
    // Mate scores are shifted by uPly towards zero: 32766 at ply 7 becomes 32759, and -32766,
    // which the glue converts to -32767, becomes -32760. The entry 16783 means n = 15984 moves and
    // 32767 - 31967 = 800, which is no mate score and stays as it is.
    const CASE CASES[] = {
        {"8/8/8/3k4/8/8/8/R3K3 w - -", TRUE, 0, 32766, RECOGN_EXACT, 32766, 1, "a rook reaches the tablebases"},
        {"8/8/8/3k4/8/8/8/R3K3 w - -", TRUE, 7, 32766, RECOGN_EXACT, 32759, 1, "mate one ply after ply 7"},
        {"8/8/8/3k4/8/8/8/R3K3 b - -", TRUE, 7, -32766, RECOGN_EXACT, -32760, 1, "mated at ply 7"},
        {"8/8/8/3k4/8/8/8/R3K3 w - -", TRUE, 7, 16783, RECOGN_EXACT, 800, 1, "no mate: no ply correction"},
        {"8/8/8/3k4/8/8/8/R3K3 w - -", TRUE, 7, 0x7FFF, RECOGN_UNKNOWN, 0x5A5A, 1, "an unreadable entry"},
        {"8/8/8/3k4/8/8/8/R3K3 w - -", FALSE, 0, 32766, RECOGN_UNKNOWN, 0x5A5A, 0, "probing not allowed"},
        {"8/8/8/3k4/8/8/8/4K3 w - -", TRUE, 0, 32766, RECOGN_EXACT, 0, 0, "bare kings before any probe"},
        {"8/8/8/3k4/8/8/8/2B1K3 w - -", TRUE, 0, 32766, RECOGN_EXACT, 0, 0, "a recognizer answers first"},
        {"8/8/8/3k4/8/8/8/2NNK3 w - -", TRUE, 3, 32760, RECOGN_EXACT, 32751, 1, "no recognizer answer: the tables"},
        {"8/8/8/3k4/8/8/8/2NNK3 w - -", FALSE, 3, 32760, RECOGN_UNKNOWN, 0x5A5A, 0, "the same without probing"},
        {"8/8/8/3k4/8/8/PP6/R3K3 w - -", TRUE, 0, 32766, RECOGN_UNKNOWN, 0x5A5A, 0, "four men on a side"},
        {"rr6/8/8/3k4/8/8/8/RR2K3 w - -", TRUE, 0, 32766, RECOGN_UNKNOWN, 0x5A5A, 0, "six men"},
    };
    for (const CASE &c : CASES) {
        ResetFake(5, 3, c.iValue);
        m_ec.Load(c.szFen);
        m_ec.ctx()->uPly = c.uPly;
        int32_t iScore = 0x5A5A;
        EXPECT_EQ(RecognLookup(m_ec.ctx(), &iScore, c.fProbe), c.uCode) << c.szFen << ": " << c.szWhy;
        EXPECT_EQ(iScore, c.iScore) << c.szFen << ": " << c.szWhy;
        EXPECT_EQ(g_Fake.uFindCalls, c.uFindCalls) << c.szFen << ": " << c.szWhy;
    }
}

// Probes on several threads while the path is registered again and again: the access code is
// never entered by two threads at once, and each whole probe runs under the lock.
TEST_F(TablebaseGlue, ProbesAndRegistrationsNeverOverlap) {
    constexpr uint32_t THREADS = 4;
    constexpr uint32_t PROBES = 1500;
    constexpr uint32_t REGISTRATIONS = 40;
    const char *FENS[THREADS] = {"8/8/8/3k4/8/8/8/R3K3 w - -", "8/8/8/3k4/8/8/P7/R3K3 b - -",
                                 "8/8/8/2qk4/8/8/8/RB2K3 w - -", "8/8/8/3pP3/8/8/8/4K2k w - d6"};
    // The men count of 5 from SetUp remains in force, so probes that run before the first
    // registration succeed too.
    ResetFake(5, 3, 32766);
    std::vector<std::unique_ptr<EvalContext>> contexts;
    for (const char *szFen : FENS) {
        // One context per thread, loaded before the threads start, so that no thread writes
        // another's counters.
        contexts.push_back(std::make_unique<EvalContext>());
        contexts.back()->Load(szFen);
    }
    std::atomic<uint32_t> uFailures{0};
    std::string szOutput = CaptureTrace([&] {
        std::vector<std::thread> threads;
        for (uint32_t t = 0; t < THREADS; t++) {
            threads.emplace_back([&, t] {
                for (uint32_t u = 0; u < PROBES; u++) {
                    int32_t iScore = 0;
                    // Failures are counted here and checked after the join. A registration that
                    // let the men count show as 0 for a moment would turn up as a refused probe.
                    if (!ProbeEGTB(contexts[t]->ctx(), &iScore) || iScore != 32766) uFailures++;
                }
            });
        }
        threads.emplace_back([&] {
            for (uint32_t u = 0; u < REGISTRATIONS; u++) (void)InitializeEGTB();
        });
        // Joining inside the captured function keeps all registration output within the capture
        // and lets the plain fields of g_Fake be read afterwards.
        for (std::thread &th : threads) th.join();
    });
    EXPECT_EQ(uFailures.load(), 0u);
    EXPECT_FALSE(g_Fake.fOverlapSeen);
    EXPECT_TRUE(g_Fake.fLockAlwaysHeld);
    EXPECT_EQ(g_Fake.uProbeCalls, THREADS * PROBES);
    EXPECT_EQ(g_Fake.uInitializeCalls, REGISTRATIONS);
    for (auto &ec : contexts) EXPECT_EQ(ec->ctx()->sCounters.uEgtbHits, PROBES);
    EXPECT_EQ(szOutput.size(), REGISTRATIONS * strlen("Found 5-men endgame tablebases.\n\n"));
}
