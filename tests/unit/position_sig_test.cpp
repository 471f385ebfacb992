// The random-number generator, the signature keys and their self-test, and signatures of positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "position/fen.h"
#include "position/sig.h"
#include "position_support.h"
#include "system/mersenne.h"

namespace {

// First outputs of the generator, computed once by a separate Python implementation
// of the same seeding and of the published MT19937 recurrence and tempering.
struct MT_EXPECTED {
    uint32_t uSeed;
    uint32_t rgFirst[8];
    uint32_t uCall624;   // the last word of the first block
    uint32_t uCall625;   // the first word after the next regeneration
    uint32_t uCall1250;  // the first word of the third block
};
// Two seeds are covered: 4357, which an unseeded generator falls back on, and 2222, from which the
// signature keys are drawn.
const MT_EXPECTED MT_SEQUENCES[] = {
    {4357,
     {0xd13c8af5, 0xffc27482, 0x82a6958b, 0x21ac240a, 0x09110bba, 0xfe127bc0, 0xa02e7212, 0x10060698},
     0x2b9061bd, 0x8472d5cf, 0x99933f56},
    {2222,
     {0x2ba6c53c, 0x62fe56c0, 0xd3506f72, 0xa467ce84, 0x1bbb0114, 0xce1a4258, 0x41e8e0e7, 0x521fd99f},
     0x87d2f302, 0x20dd3118, 0xa2e69ba0},
};

TEST(MersenneTwister, FirstOutputsMatchAnIndependentImplementation) {
    for (const MT_EXPECTED &e : MT_SEQUENCES) {
        SCOPED_TRACE(e.uSeed);
        seedMT(e.uSeed);
        std::vector<uint32_t> v;
        // The vector counts from 0, so v[623] is draw 624. Drawing this far makes the generator
        // refill its 624-word state more than once, which a short sequence would never test.
        for (int i = 0; i < 1250; i++) v.push_back(randomMT());
        for (int i = 0; i < 8; i++) EXPECT_EQ(v[i], e.rgFirst[i]) << i;
        EXPECT_EQ(v[623], e.uCall624);
        EXPECT_EQ(v[624], e.uCall625);
        EXPECT_EQ(v[1249], e.uCall1250);
    }
}

// Seeds 2222 and 2223 become the same odd number, 2223, and so give the same stream. Comparing 700
// draws carries the check past the 624-word block into the next one.
TEST(MersenneTwister, SeedIsMadeOdd) {
    seedMT(2222);
    std::vector<uint32_t> a, b;
    for (int i = 0; i < 700; i++) a.push_back(randomMT());
    seedMT(2223);
    for (int i = 0; i < 700; i++) b.push_back(randomMT());
    EXPECT_EQ(a, b);
}

TEST(MersenneTwister, ReloadStartsANewBlock) {
    seedMT(4357);
    // reloadMT hands out the first word of the block itself, so the next randomMT call continues
    // with the second.
    EXPECT_EQ(reloadMT(), MT_SEQUENCES[0].rgFirst[0]);
    EXPECT_EQ(randomMT(), MT_SEQUENCES[0].rgFirst[1]);
}

using MersenneTwisterDeathTest = testing::Test;

// A fresh process has never seeded the generator: its first draw seeds with 4357 by itself.
TEST(MersenneTwisterDeathTest, UnseededGeneratorSeedsItself) {
    // The threadsafe style runs the child as a new process that starts the program again. A plain
    // fork would inherit a generator already seeded by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The && evaluates its left side first, so the two draws are compared in order, and the
    // outcome is passed back as the exit status.
    EXPECT_EXIT(_exit(randomMT() == 0xd13c8af5u && randomMT() == 0xffc27482u ? 0 : 1), testing::ExitedWithCode(0),
                "");
}

class Signatures : public testing::Test {
  protected:
    // The key tables are global and shared by all tests of the suite. A test that reseeds the
    // generator therefore ends with InitializeSigSystem.
    static void SetUpTestSuite() { InitializePositionTables(); }
};

TEST_F(Signatures, DrawsMatchTheKnownSelfTestValue) {
    EXPECT_EQ(DrawSigKeys(SIG_KEY_DRAWS_CHECKSUM), 0xAC19AB2Bu);
    // The exclusive-or of the first 4146 draws after seeding with 2222.
    seedMT(2222);
    uint32_t u = 0;
    // The count follows from the tables: 9 en-passant keys, 128 squares times 2 colours times 8
    // keys, and 16 castling keys make 2073 keys of two draws each, or 4146.
    for (int i = 0; i < 4146; i++) u ^= randomMT();
    EXPECT_EQ(u, 0xAC19AB2Bu);
    InitializeSigSystem();
}

using SignaturesDeathTest = Signatures;

TEST_F(SignaturesDeathTest, WrongSelfTestValuePanics) {
    // The expected value is off by one, so the self-test must end the process. The message shows
    // the computed value first and the expected one second. This happens in a child process, so
    // the tables here are not disturbed.
    EXPECT_EXIT(DrawSigKeys(0xAC19AB2A), testing::ExitedWithCode(255),
                "Quorvel PANIC 0x7 \\(.*, 0xac19ab2b, 0xac19ab2a\\)\nLocation: sig at line");
}

// Keys whose values a separate Python implementation worked out from the documented draw order.
TEST_F(Signatures, KeysComeInTheFixedDrawOrder) {
    // This first key is simply the first two outputs for seed 2222, high word first.
    EXPECT_EQ(g_u64EpSigSeeds[0], 0x2ba6c53c62fe56c0ull);
    EXPECT_EQ(g_u64EpSigSeeds[8], 0x676db3310d0f4aa4ull);
    EXPECT_EQ(g_u64PawnSigSeeds[0x34][BLACK], 0x76c7f762dea57e20ull);
    EXPECT_EQ(g_u64PawnSigSeeds[0x64][WHITE], 0xddaa0e86597325bcull);
    EXPECT_EQ(g_u64SigSeeds[E1][WHITE_KING], 0x01f42a986316d1e6ull);
    EXPECT_EQ(g_u64SigSeeds[E8][BLACK_KING], 0xf690c89968eebf0eull);
    // Keys are drawn for the empty code and for off-board squares such as 127 as well. Leaving
    // them out would shift the draws for all later keys.
    EXPECT_EQ(g_u64SigSeeds[0][EMPTY], 0x87bab38d035c1710ull);
    EXPECT_EQ(g_u64SigSeeds[127][WHITE_KING], 0x60d59a33e61e1bacull);
    EXPECT_EQ(g_u64CastleSigSeeds[0], 0x4f15f16656e86fbeull);
    EXPECT_EQ(g_u64CastleSigSeeds[15], 0x37d98708d9ad2c00ull);

    // Replaying the generator in the documented order gives every key.
    seedMT(2222);
    auto next = [] {
        // Two statements fix which draw becomes the high word; within one expression the order of
        // the calls would not be guaranteed. Bit 0 is cleared because signatures use it for the
        // side to move.
        uint64_t uHigh = randomMT();
        uint64_t uLow = randomMT();
        return ((uHigh << 32) | uLow) & ~1ull;
    };
    for (uint32_t u = 0; u < 9; u++) ASSERT_EQ(g_u64EpSigSeeds[u], next());
    for (uint32_t s = 0; s < 128; s++) {
        for (uint32_t c = 0; c < 2; c++) {
            ASSERT_EQ(g_u64PawnSigSeeds[s][c], next()) << s;
            // Piece codes carry the colour in bit 0, so c + 2 * k visits 0, 2, ... 12 for Black
            // and 1, 3, ... 13 for White. Each colour's pawn key is drawn just before its seven
            // piece keys.
            for (uint32_t k = 0; k < 7; k++) ASSERT_EQ(g_u64SigSeeds[s][c + 2 * k], next()) << s;
        }
    }
    for (uint32_t u = 0; u < 16; u++) ASSERT_EQ(g_u64CastleSigSeeds[u], next());
    InitializeSigSystem();
}

// A single key with bit 0 set would flip the side to move in each signature it enters.
TEST_F(Signatures, EveryKeyKeepsBitZeroFree) {
    uint64_t u64Or = 0;
    for (auto &row : g_u64SigSeeds) {
        for (uint64_t u : row) u64Or |= u & 1;
    }
    for (auto &row : g_u64PawnSigSeeds) {
        for (uint64_t u : row) u64Or |= u & 1;
    }
    for (uint64_t u : g_u64CastleSigSeeds) u64Or |= u & 1;
    for (uint64_t u : g_u64EpSigSeeds) u64Or |= u & 1;
    EXPECT_EQ(u64Or, 0u);
}

POSITION Read(const std::string &s) {
    POSITION pos = {};
    std::string sOut = CaptureTrace([&] { EXPECT_TRUE(FenToPosition(&pos, s.c_str())) << s; });
    return pos;
}

TEST_F(Signatures, EmptyBoardAndSideToMove) {
    POSITION pos = {};
    // Zero is a real square number, so an en-passant square left at zero would select the key of
    // file 0 instead of entry 8, which stands for none.
    pos.cEpSquare = ILLEGAL_SQUARE;
    pos.uToMove = WHITE;
    EXPECT_EQ(ComputeSig(&pos), (g_u64CastleSigSeeds[0] ^ g_u64EpSigSeeds[8]) | 1);
    EXPECT_EQ(ComputePawnSig(&pos), 0u);
    pos.uToMove = BLACK;
    EXPECT_EQ(ComputeSig(&pos), g_u64CastleSigSeeds[0] ^ g_u64EpSigSeeds[8]);

    POSITION kings = Read("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(kings.u64NonPawnSig,
              (g_u64SigSeeds[E8][BLACK_KING] ^ g_u64SigSeeds[E1][WHITE_KING] ^ g_u64CastleSigSeeds[0] ^
               g_u64EpSigSeeds[8]) |
                  1);
    EXPECT_EQ(kings.u64PawnSig, 0u);
    POSITION other = Read("4k3/8/8/8/8/8/8/4K3 b - - 0 1");
    // Since all keys are even, two positions that differ only in the side to move differ in
    // exactly bit 0.
    EXPECT_EQ(kings.u64NonPawnSig ^ other.u64NonPawnSig, 1u);
}

TEST_F(Signatures, CastlingAndEnPassantKeys) {
    POSITION all = Read("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    POSITION noK = Read("r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1");
    // Everything the two positions share cancels out in the exclusive-or. Dropping White's
    // king-side right turns the rights from 15 into 14, and only those two keys remain.
    EXPECT_EQ(all.u64NonPawnSig ^ noK.u64NonPawnSig, g_u64CastleSigSeeds[15] ^ g_u64CastleSigSeeds[14]);
    EXPECT_EQ(all.u64PawnSig, noK.u64PawnSig);

    POSITION ep = Read("4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1");
    POSITION noEp = Read("4k3/8/8/8/3pP3/8/8/4K3 b - - 0 1");
    ASSERT_EQ(ep.cEpSquare, E3);
    // The key depends on the file alone: e3 selects entry 4, and entry 8 is used without an
    // en-passant square. For d6 below it is entry 3, whatever the rank.
    EXPECT_EQ(ep.u64NonPawnSig ^ noEp.u64NonPawnSig, g_u64EpSigSeeds[4] ^ g_u64EpSigSeeds[8]);
    EXPECT_EQ(ep.u64PawnSig, noEp.u64PawnSig);
    POSITION epBlack = Read("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    POSITION noEpBlack = Read("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(epBlack.u64NonPawnSig ^ noEpBlack.u64NonPawnSig, g_u64EpSigSeeds[3] ^ g_u64EpSigSeeds[8]);
}

// The signature of the oracle's board from the key tables, by their definition.
uint64_t OracleSig(const ORACLE_BOARD &b, uint32_t bvCastle, COOR cEp, uint64_t *pu64Pawns) {
    uint64_t u64 = 0, u64Pawns = 0;
    for (int r = 0; r < 8; r++) {
        for (int f = 0; f < 8; f++) {
            PIECE p = OraclePieceCode(b.rgcSquare[r][f]);
            COOR c = OracleCoor(f, r);
            if (p == EMPTY) continue;
            if (IS_PAWN(p)) {
                // Pawns go into a signature of their own and leave the main one untouched. Bit 0
                // of the piece code selects the colour.
                u64Pawns ^= g_u64PawnSigSeeds[c][p & 1];
            } else {
                u64 ^= g_u64SigSeeds[c][p];
            }
        }
    }
    u64 ^= g_u64CastleSigSeeds[bvCastle] ^ g_u64EpSigSeeds[cEp == ILLEGAL_SQUARE ? 8 : (cEp & 7)];
    *pu64Pawns = u64Pawns;
    // The side to move is written into bit 0 last, after the keys have been combined.
    return (b.uToMove == WHITE) ? (u64 | 1) : (u64 & ~1ull);
}

TEST_F(Signatures, StoredSignaturesAgreeWithTheDefinition) {
    std::vector<std::string> fens = VariedLegalFens();
    ASSERT_GT(fens.size(), 3000u);
    for (const std::string &s : fens) {
        POSITION pos = Read(s);
        ORACLE_BOARD b;
        ASSERT_TRUE(OracleFromFen(s, &b));
        uint64_t u64Pawns = 0;
        uint64_t u64Sig = OracleSig(b, OracleCastleRights(b), OracleEpSquare(b), &u64Pawns);
        // The stored values are compared first with the oracle's, built from its own reading of
        // the text, and then with those recomputed from the position. The second comparison alone
        // would miss an error that both share, such as a misread castling right.
        ASSERT_EQ(pos.u64NonPawnSig, u64Sig) << s;
        ASSERT_EQ(pos.u64PawnSig, u64Pawns) << s;
        ASSERT_EQ(pos.u64NonPawnSig, ComputeSig(&pos)) << s;
        ASSERT_EQ(pos.u64PawnSig, ComputePawnSig(&pos)) << s;
    }
}

// Equal positions written in different ways have equal signatures; any real difference changes them.
TEST_F(Signatures, EqualPositionsFromDifferentTextsAgree) {
    // Within a group the texts differ in things that must not count: the way empty squares are
    // written, the order or repetition of castling letters, rights without a rook to castle with,
    // en-passant squares that do not fit the pawns, and move counters.
    const std::vector<std::vector<std::string>> groups = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", STARTING_POSITION_IN_FEN,
         "rnbqkbnr\\pppppppp\\44\\8\\11111111\\8\\PPPPPPPP\\RNBQKBNR W qkQK - 12 40",
         "  rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR\tw\tKQkqKQkq\t-\t0 1 bm e4;"},
        {"r3k2r/8/8/8/8/8/8/4K3 b KQkq - 0 1", "r3k2r/8/8/8/8/8/8/4K3 b kq - 7 9",
         "r3k2r/8/8/8/8/8/8/4K3 B qk -"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "4k3/8/8/3pP3/8/8/8/4K3 w - e6 0 1",
         "4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1", "4k3/8/8/3pP3/8/8/8/4K3 - - - 3"},
        {"8/8/8/8/k7/8/8/7K w - - 0 1", "8/8/8/8/k7/8/8/7K w - z9 0 1", "8/8/8/8/k-------/8/8/7K w - - 0 1"},
    };
    std::vector<uint64_t> sigs;
    for (const auto &group : groups) {
        const POSITION first = Read(group[0]);
        for (const std::string &s : group) {
            POSITION pos = Read(s);
            EXPECT_EQ(SIG(&pos), SIG(&first)) << s;
            EXPECT_EQ(pos.u64PawnSig, first.u64PawnSig) << s;
        }
        sigs.push_back(SIG(&first));
    }
    for (size_t i = 0; i < sigs.size(); i++) {
        // One signature stands for each group, and the four are compared pairwise, in six
        // comparisons, to show that the agreement above is not due to a constant result.
        for (size_t j = i + 1; j < sigs.size(); j++) EXPECT_NE(sigs[i], sigs[j]);
    }
}

}  // namespace
