// Whole-evaluation properties: the start position, colour symmetry and sweeps over the fixture.
#include <gtest/gtest.h>

#include <set>

#include "eval/eval.h"
#include "eval/evalint.h"
#include "eval_support.h"
#include "position_support.h"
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

// Compares each position with its mirror, leaving out the two asymmetries the evaluation has by design;
// returns how many were compared.
static uint32_t CompareMirrors(const std::vector<std::string> &fens) {
    EvalContext ec;
    uint32_t uCompared = 0;
    for (const std::string &szFen : fens) {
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
    return uCompared;
}

TEST(EvalMirror, ColourMirrorScoresTheSameOverTheFixture) { EXPECT_GE(CompareMirrors(FixtureFens()), 100u); }

TEST(EvalMirror, ColourMirrorScoresTheSameOverRandomPositions) {
    EXPECT_GE(CompareMirrors(VariedLegalFens()), 3000u);
}

// Knights on every edge square and pawns on every rank of the edge files, with pawns around them:
// every neighbour read of these evaluators lies off the board somewhere in this set.
static std::vector<std::string> EdgeFens() {
    std::vector<std::string> fens;
    const std::vector<std::pair<COOR, char>> base = {{D3, 'K'}, {E6, 'k'}, {A2, 'P'}, {H2, 'P'}, {B4, 'P'},
                                                     {A7, 'p'}, {H7, 'p'}, {G5, 'p'}};
    for (COOR c = 0; c < 128; c++) {
        if (!IS_ON_BOARD(c)) continue;
        bool fEdge = FILE_OF(c) == 0 || FILE_OF(c) == 7 || RANK_OF(c) == 1 || RANK_OF(c) == 8;
        bool fTaken = false;
        for (const auto &p : base) fTaken |= p.first == c;
        if (!fEdge || fTaken) continue;
        for (char chKnight : {'N', 'n'}) {
            std::vector<std::pair<COOR, char>> pieces = base;
            pieces.push_back({c, chKnight});
            // The knight's side is not to move, so a knight check is a legal position.
            fens.push_back(FenFromPieces(pieces, (chKnight == 'N') ? BLACK : WHITE));
        }
        if ((FILE_OF(c) == 0 || FILE_OF(c) == 7) && RANK_OF(c) > 2 && RANK_OF(c) < 7) {
            for (char chPawn : {'P', 'p'}) {
                std::vector<std::pair<COOR, char>> pieces = base;
                pieces.push_back({c, chPawn});
                COOR cBeside = (FILE_OF(c) == 0) ? c + 1 : c - 1;
                bool fFree = true;
                for (const auto &p : base) fFree &= p.first != cBeside;
                if (fFree) pieces.push_back({cBeside, chPawn == 'P' ? 'p' : 'P'});
                fens.push_back(FenFromPieces(pieces, WHITE));
            }
        }
    }
    return fens;
}

TEST(EvalEdges, EdgeKnightsAndPawnsAreMirrorSymmetric) {
    EvalContext ec;
    std::vector<std::string> fens = EdgeFens();
    EXPECT_GE(fens.size(), 60u);
    for (const std::string &szFen : fens) {
        ec.Load(szFen);
        int32_t iScore = ec.FreshEval();
        ec.Load(MirrorFen(szFen));
        EXPECT_EQ(ec.FreshEval(), iScore) << szFen;
    }
}

// Every position through every path of the driver: full, both lazy stages, the hash and the rough estimate.
static void SweepEveryPath(const std::vector<std::string> &fens) {
    EvalContext ec;
    static const int32_t WINDOWS[][2] = {{-INFINITE_SCORE, INFINITE_SCORE}, {-20, 20}, {500, 600}, {-600, -500}};
    for (const std::string &szFen : fens) {
        ec.Load(szFen);
        int32_t iFull = ec.FreshEval();
        EXPECT_EQ(Eval(ec.ctx(), -INFINITE_SCORE, INFINITE_SCORE), iFull) << szFen;
        for (const auto &w : WINDOWS) {
            ec.ForgetCachedPosition();
            int32_t iScore = Eval(ec.ctx(), w[0], w[1]);
            // A lazy score lies outside the window; a full one is the full score.
            if (iScore != iFull) {
                EXPECT_TRUE(iScore <= w[0] || iScore >= w[1]) << szFen;
            }
        }
        for (uint32_t uPly : {0u, 6u, 20u}) {
            ec.ctx()->uPly = uPly;
            (void)GetRoughEvalScore(ec.ctx(), -INFINITE_SCORE, INFINITE_SCORE, uPly == 6);
        }
        ec.ctx()->uPly = 0;
        (void)CountKingSafetyDefects(ec.pos(), WHITE);
        (void)CountKingSafetyDefects(ec.pos(), BLACK);
    }
}

TEST(EvalSweep, FixtureThroughEveryPath) { SweepEveryPath(FixtureFens()); }

TEST(EvalSweep, RandomPositionsThroughEveryPath) { SweepEveryPath(VariedLegalFens()); }
