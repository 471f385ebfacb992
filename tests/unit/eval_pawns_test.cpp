// Pawn structure and the pawn hash.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "eval/evalint.h"
#include "eval_support.h"
#include "search/context.h"

// Runs hand-made pawn positions through EvalPawns and checks the scores, bitboards and counters it
// leaves in a pawn-hash entry. The fixture parses the FEN and evaluates in its constructor, so a
// test just reads slot afterwards. The last test takes the longer way through EvalContext and
// Eval, because it needs the hash table and its hit counter. There the order of loads matters: its
// two positions have the same pawns and therefore share one slot.
struct PAWN_FIXTURE {
    POSITION pos;
    PAWN_HASH_ENTRY slot;
    explicit PAWN_FIXTURE(const char *szFen) {
        EXPECT_TRUE(PositionFromFen(&pos, szFen)) << szFen;
        EvalPawns(&pos, &slot);
    }
};

struct PAWN_SCORE_CASE {
    // szWhy lists the terms that add up to iWhite and is printed on a mismatch. First row: -10 -
    // 14 - 15 - 7 + 26 + 21 = 1.
    const char *szFen;
    int32_t iWhite;
    const char *szWhy;
};

TEST(PawnStructure, WhiteScores) {
    static const PAWN_SCORE_CASE CASES[] = {
        {"4k3/8/8/8/8/8/P1P5/4K3 w - -", 1,
         "a2, c2: centrality -10 + 0; isolated -8-6 and -9-6; two isolated -7; passers 13 + 13; outside a-pawn 21"},
        {"4k3/8/8/3p4/3P4/4P3/8/4K3 w - -", 8,
         "e3 backward behind d4 with e4 covered by d5, exposed: centrality 17, backward -9"},
        {"4k3/4p3/8/3p4/3P4/4P3/8/4K3 w - -", 12,
         "the same with a black pawn on the e-file: shielded backward -5"},
        {"4k3/8/8/4P3/4P3/8/8/4K3 w - -", -49,
         "e5, e4: centrality 24; both isolated and doubled -34 each, two isolated -7, doubled pair -65; passers 62/2 + 36"},
        {"4k3/8/3PP3/8/8/8/8/4K3 w - -", 386,
         "d6, e6: centrality 10; guarded advances 12/2; passers 111 + 111; connected 74 + 74"},
        {"4k3/2p5/4P3/3P4/8/8/8/4K3 w - -", 168,
         "e6 passer 111 supported by d5 40; centrality 17; d5 is no candidate: no own pawn behind d6 on c or e"},
        {"4k3/2p5/8/3P4/4P3/8/8/4K3 w - -", 128,
         "d5 candidate (e4 can come up to e5), doubled against a bare king 68; e4 passer 36; centrality 24"},
        {"4k3/5ppp/4p3/8/P7/8/8/4K3 w - -", 30,
         "a4: centrality -10; isolated -8-6, one isolated -3; passer 36; outside, L = 4: 21"},
    };
    for (const PAWN_SCORE_CASE &c : CASES) {
        PAWN_FIXTURE f(c.szFen);
        // Black's score is not compared, so black pawns show up through White's terms: adding the
        // e7 pawn turns the backward penalty from -9 into -5 and the total from 8 into 12.
        EXPECT_EQ(f.slot.iScore[WHITE], c.iWhite) << c.szFen << ": " << c.szWhy;
    }
}

TEST(PawnStructure, BackwardPawnIsStationary) {
    PAWN_FIXTURE f("4k3/8/8/3p4/3P4/4P3/8/4K3 w - -");
    // Two different reasons make a pawn stationary here: e3 is backward with e4 covered by d5,
    // while d4 and d5 block each other.
    EXPECT_TRUE(f.slot.bbStationaryPawns[WHITE] & BBSQUARE(E3));
    EXPECT_TRUE(f.slot.bbStationaryPawns[WHITE] & BBSQUARE(D4));
    EXPECT_TRUE(f.slot.bbStationaryPawns[BLACK] & BBSQUARE(D5));
    // The d4/d5 pair counts once, not once per pawn.
    EXPECT_EQ(f.slot.uNumRammedPawns, 1u);
}

TEST(PawnStructure, NeighbourFileSupport) {
    // Both sides of the answer hang on the white c-pawn: how far it stands from d4, and whether a
    // black c4 pawn stops it from coming back into play as a neighbour.
    struct CASE {
        const char *szFen;
        bool fIsolated;
    };
    static const CASE CASES[] = {
        {"4k3/8/2P5/8/2pP4/8/8/4K3 w - -", true},   // c6 is too far ahead and c4 holds it back
        {"4k3/8/8/2P5/2pP4/8/8/4K3 w - -", false},  // c5 stands on a neighbouring rank
        {"4k3/8/2P5/8/3P4/8/8/4K3 w - -", false},   // c6 with nothing holding it back on the c-file
    };
    for (const CASE &c : CASES) {
        PAWN_FIXTURE f(c.szFen);
        EXPECT_EQ(IsIsolatedPawn(&f.slot, D4, WHITE), c.fIsolated) << c.szFen;
    }
}

TEST(PawnStructure, PassersAndCounts) {
    PAWN_FIXTURE f("4k3/8/8/4P3/4P3/8/8/4K3 w - -");
    // Doubling does not cost the rear pawn its passer status: e4 is in the set although e5 stands
    // in front of it.
    EXPECT_EQ(f.slot.bbPasserLocations[WHITE], BBSQUARE(E5) | BBSQUARE(E4));
    // The file index is shifted by one, so the e-file (4) is entry 5. Entries 0 and 9 lie beyond
    // the a- and h-files and must stay zero.
    EXPECT_EQ(f.slot.uCountPerFile[WHITE][FILE_OF(E4) + 1], 2u);
    EXPECT_EQ(f.slot.uCountPerFile[WHITE][0], 0u);
    EXPECT_EQ(f.slot.uCountPerFile[WHITE][9], 0u);

    PAWN_FIXTURE start("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    EXPECT_EQ(start.slot.uNumUnmovedPawns[BLACK], 8u);
    EXPECT_EQ(start.slot.uNumUnmovedPawns[WHITE], 8u);
    EXPECT_EQ(start.slot.bbPasserLocations[WHITE] | start.slot.bbPasserLocations[BLACK], 0u);
    EXPECT_EQ(start.slot.iScore[WHITE], start.slot.iScore[BLACK]);
}

TEST(PawnHash, SlotKeepsScoreOfFirstPieceSet) {
    // The doubled-pawn row depends on rooks and queens; a slot filled with queens on keeps that row.
    const char *szWithQueens = "3qk3/8/8/8/8/4P3/4P3/3QK3 w - -";
    const char *szWithout = "4k3/8/8/8/8/4P3/4P3/4K3 w - -";
    EvalContext ec;
    ec.Load(szWithout);
    (void)ec.FreshEval();
    // Copy the score out now: the next FreshEval refills this same slot.
    int16_t iWithout = ec.PawnSlot()->iScore[WHITE];
    ec.Load(szWithQueens);
    (void)ec.FreshEval();
    int16_t iWithQueens = ec.PawnSlot()->iScore[WHITE];
    EXPECT_NE(iWithQueens, iWithout);
    ec.Load(szWithout);
    // Spoils just the evaluation-hash entry, so that Eval gets as far as the pawn lookup.
    // FreshEval would spoil the pawn slot too and turn the expected hit into a miss.
    ec.ctx()->rgEvalHash[static_cast<uint32_t>(SIG(ec.pos())) % EVAL_HASH_TABLE_SIZE].u64Key = 0;
    uint64_t u64Hits = ec.ctx()->sCounters.u64PawnHashHits;
    (void)Eval(ec.ctx(), -INFINITE_SCORE, INFINITE_SCORE);
    EXPECT_EQ(ec.ctx()->sCounters.u64PawnHashHits, u64Hits + 1);
    EXPECT_EQ(ec.PawnSlot()->iScore[WHITE], iWithQueens);
}
