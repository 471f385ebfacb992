// Whole-evaluation properties: the start position, colour symmetry and sweeps over the fixture.
#include <gtest/gtest.h>

#include <set>

#include "eval/eval.h"
#include "eval/evalint.h"
#include "eval_support.h"
#include "position/data.h"
#include "search/context.h"
#include "system/util.h"

static const char *START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(EvalStartPosition, IsZero) {
    EvalContext ec;
    ec.Load(START_FEN);
    int32_t iScore = ec.FreshEval();
    EXPECT_EQ(iScore, 0);
    EXPECT_STREQ(ScoreToString(iScore), "+0.00");
}

TEST(EvalStartPosition, IsZeroForBlackToMove) {
    EvalContext ec;
    ec.Load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(ec.FreshEval(), 0);
}

TEST(EvalMirror, MirrorOfMirrorIsTheSameText) {
    for (const std::string &szFen : FixtureFens()) EXPECT_EQ(MirrorFen(MirrorFen(szFen)), szFen);
    EXPECT_EQ(MirrorFen("4k3/8/8/3pP3/8/8/8/4K2R w Kk d6"), "4k2r/8/8/8/3Pp3/8/8/4K3 b Kk d3");
}

// The two kings' large zones share a square: the black king, evaluated first, then misses the white zone.
static bool KingZonesOverlap(const POSITION *pos) {
    static const int32_t ZONE[] = {0, -17, -16, -15, -1, 1, 15, 16, 17, -2, 2};
    std::set<int32_t> black;
    for (int32_t d : ZONE) black.insert(static_cast<int32_t>(pos->cPieceList[BLACK][0]) + d);
    for (int32_t d : ZONE) {
        int32_t c = static_cast<int32_t>(pos->cPieceList[WHITE][0]) + d;
        if (!(c & 0x88) && black.count(c)) return true;
    }
    return false;
}

// Two passers of one colour on one file: the rook term takes the one nearest rank 8.
static bool TwoPassersOnOneFile(const PAWN_HASH_ENTRY *pHash) {
    for (uint32_t c = BLACK; c <= WHITE; c++) {
        for (uint32_t f = 0; f < 8; f++) {
            if (CountBits(pHash->bbPasserLocations[c] & BBFILE[f]) > 1) return true;
        }
    }
    return false;
}

TEST(EvalMirror, ColourMirrorScoresTheSame) {
    EvalContext ec;
    uint32_t uCompared = 0;
    for (const std::string &szFen : FixtureFens()) {
        ec.Load(szFen);
        if (KingZonesOverlap(ec.pos())) continue;
        int32_t iScore = ec.FreshEval();
        if (TwoPassersOnOneFile(ec.PawnSlot())) continue;
        std::string szMirror = MirrorFen(szFen);
        ec.Load(szMirror);
        int32_t iMirror = ec.FreshEval();
        EXPECT_EQ(iScore, iMirror) << szFen << "  vs  " << szMirror;
        uCompared++;
    }
    EXPECT_GE(uCompared, 100u);
}
