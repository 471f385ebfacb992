// Interior-node recognizers: the table by material, and the answers for simple endgames.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "eval_support.h"
#include "position_support.h"
#include "recogn_support.h"
#include "search/context.h"
#include "search/recogn.h"

namespace {

// What a lookup gave; the score stays at the sentinel when nothing was claimed.
struct ANSWER {
    uint32_t uCode;
    int32_t iScore;
    // Compares both members, so an expected UNKNOWN also requires that the lookup left the score
    // at the sentinel.
    bool operator==(const ANSWER &) const = default;
};

// Not 0, since 0 is what a recognized draw scores and could not be told from a score that was
// never written.
constexpr int32_t UNTOUCHED = 0x5A5A;

std::string CodeName(uint32_t u) {
    static const char *NAMES[] = {"UNKNOWN", "EXACT", "UPPER", "LOWER"};
    return (u < 4) ? NAMES[u] : "code " + std::to_string(u);
}

// GoogleTest prints a mismatch with this operator and finds it because it stands in the same
// namespace as ANSWER.
std::ostream &operator<<(std::ostream &os, const ANSWER &a) { return os << CodeName(a.uCode) << " " << a.iScore; }

class Recognizers : public testing::Test {
  protected:
    void SetUp() override { InitializeInteriorNodeRecognizers(); }

    // The lookup on a FEN; with fSlotFilled the pawn slot holds the position's pawns (as after an evaluation).
    ANSWER Lookup(const std::string &szFen, bool fSlotFilled, FLAG fProbe = FALSE) {
        m_ec.Load(szFen);
        // m_ec is used again for each lookup, so either state is set up explicitly; otherwise the
        // answer could depend on the FEN looked up before. The state matters for pawn races, as
        // KingAndPawns shows.
        if (fSlotFilled) {
            (void)m_ec.FreshEval();
        } else {
            m_ec.ForgetCachedPosition();
        }
        int32_t iScore = UNTOUCHED;
        uint32_t uCode = RecognLookup(m_ec.ctx(), &iScore, fProbe);
        return {uCode, iScore};
    }

    EvalContext m_ec;
};

const ANSWER UNKNOWN = {RECOGN_UNKNOWN, UNTOUCHED};
constexpr ANSWER Exact(int32_t i) { return {RECOGN_EXACT, i}; }
// Scores are seen from the side to move: a win for the stronger side is a lower bound when that
// side is to move, and an upper bound with the sign turned when it is not.
constexpr ANSWER Lower(int32_t i) { return {RECOGN_LOWER_BOUND, i}; }
constexpr ANSWER Upper(int32_t i) { return {RECOGN_UPPER_BOUND, i}; }

struct CASE {
    const char *szFen;
    ANSWER expected;
    const char *szWhy;
};

}  // namespace

TEST_F(Recognizers, TableByMaterialSignature) {
    // An index adds 1 for pawns, 2 for knights and 4 for bishops, and 32 when both sides have
    // material: 37 = 32 + 4 + 1 stands for bishops and pawns spread over both sides. No index here
    // includes rooks (8) or queens (16).
    const uint32_t RECOGNIZED[] = {0, 1, 2, 4, 5, 6, 33, 34, 35, 36, 37, 38};
    std::set<uint32_t> present(std::begin(RECOGNIZED), std::end(RECOGNIZED));
    for (uint32_t u = 0; u < NUM_RECOGNIZERS; u++) {
        EXPECT_EQ(g_pRecognizers[u] != nullptr, present.count(u) == 1) << "index " << u;
    }
    // One routine serves both its bare-king index and its index with material on both sides.
    EXPECT_EQ(g_pRecognizers[1], g_pRecognizers[33]);
    EXPECT_EQ(g_pRecognizers[2], g_pRecognizers[34]);
    EXPECT_EQ(g_pRecognizers[4], g_pRecognizers[36]);
    EXPECT_EQ(g_pRecognizers[5], g_pRecognizers[37]);
    EXPECT_EQ(g_pRecognizers[6], g_pRecognizers[38]);

    // Entry m has bit n set when signature m against signature n has a recognizer. Signatures not
    // set below, among them those with rooks or queens, keep an empty mask.
    uint32_t EXPECTED[NUM_SIDE_SIGNATURES] = {};
    // 0x77 is bits 0, 1, 2, 4, 5 and 6: a bare king against nothing, pawns, knights, bishops,
    // bishops with pawns, or bishops with knights. The table is symmetric, so bit 6 here goes with
    // bit 0 in entry 6.
    EXPECTED[0] = 0x77;
    EXPECTED[1] = 0x37;
    EXPECTED[2] = 0x17;
    EXPECTED[4] = 0x17;
    EXPECTED[5] = 0x03;
    EXPECTED[6] = 0x01;
    for (uint32_t u = 0; u < NUM_SIDE_SIGNATURES; u++) EXPECT_EQ(g_bvRecognizerAvailable[u], EXPECTED[u]) << u;

    // A second initialisation gives the same tables.
    InitializeInteriorNodeRecognizers();
    for (uint32_t u = 0; u < NUM_SIDE_SIGNATURES; u++) EXPECT_EQ(g_bvRecognizerAvailable[u], EXPECTED[u]) << u;
}

TEST_F(Recognizers, SignatureMarksPresenceOfEachKind) {
    POSITION pos;
    ASSERT_TRUE(PositionFromFen(&pos, "rnbqkbnr/pppppppp/8/8/8/8/8/4K3 w kq -"));
    // 1 + 2 + 4 + 8 + 16: all five kinds are present, and the king adds nothing.
    EXPECT_EQ(RecognizerSignature(&pos, BLACK), 31u);
    EXPECT_EQ(RecognizerSignature(&pos, WHITE), 0u);
    ASSERT_TRUE(PositionFromFen(&pos, "4k3/8/8/8/8/8/1P6/RN2K2N w - -"));
    // Two knights set the same single bit as one: the signature tells which kinds are present, not
    // how many.
    EXPECT_EQ(RecognizerSignature(&pos, WHITE), RECOGN_SIG_PAWNS | RECOGN_SIG_KNIGHTS | RECOGN_SIG_ROOKS);
    EXPECT_EQ(RecognizerSignature(&pos, BLACK), 0u);
}

// Each case holds whichever state the pawn slot is in.
TEST_F(Recognizers, KingsBishopsAndKnights) {
    // The win scores shrink by 16 for each square between the kings: two apart gives 600 - 32 - 96
    // + 975 = 1447, four apart 1415. With bishop and knight, the term of 32 counts the lone king's
    // steps to the nearest corner of the bishop's colour: from e5 that is 4 to a8 or h1 for a
    // light bishop, and 3 to h8 for a dark one.
    const CASE CASES[] = {
        {"8/8/8/3k4/8/8/8/4K3 w - -", Exact(0), "bare kings"},
        {"8/8/8/3k4/8/8/2B5/4K3 w - -", Exact(0), "one bishop"},
        {"8/8/8/3k4/5B2/8/8/2B1K3 w - -", Exact(0), "two bishops on dark squares"},
        {"8/8/8/4k3/8/4K3/8/1BB5 w - -", Lower(1447), "600 - 16 x 2 - 32 x 3 + 975"},
        {"8/8/8/4k3/8/4K3/8/1BB5 b - -", Upper(-1447), "the same, the lone king to move"},
        {"8/8/8/4k3/4B3/8/8/2B1K3 w - -", Lower(1415), "a bishop beside the lone king, the bishops to move"},
        {"8/8/8/4k3/4B3/8/8/2B1K3 b - -", UNKNOWN, "the lone king to move may take the bishop"},
        {"8/8/8/4Bk2/4B3/8/8/4K3 b - -", UNKNOWN, "two bishops beside the lone king"},
        {"4k3/8/4K3/8/8/8/8/1BB5 b - -", UNKNOWN, "kings two apart, the lone king to move on the edge"},
        {"4k3/8/4K3/8/8/8/8/1BB5 w - -", Lower(1447), "the same with the bishops to move"},
        {"7k/8/8/3b4/8/8/2B5/4K3 w - -", UNKNOWN, "a bishop each, a king in the corner"},
        {"8/8/8/3b4/2k5/8/2B5/4K3 w - -", Exact(0), "a bishop each, no king in a corner"},
        {"8/8/3b4/4k3/8/4K3/8/1BB5 w - -", UNKNOWN, "two bishops against a bishop"},
        {"7k/8/8/8/3n4/8/3N4/4K3 w - -", UNKNOWN, "a knight each, a king on h8"},
        {"8/8/3k4/8/3n4/4K3/3N4/8 w - -", Exact(0), "a knight each, kings in the centre"},
        {"8/8/8/3k4/8/8/8/3NK3 w - -", Exact(0), "one knight can never mate"},
        {"k7/8/1K6/8/8/8/8/3N4 w - -", Exact(0), "not even a king in the corner"},
        {"8/8/8/3k4/8/8/8/2NNK3 w - -", UNKNOWN, "two knights against a bare king"},
        {"8/8/8/4k3/8/8/8/1BN1K3 w - -", Lower(1108), "light bishop: 600 - 32 x 4 - 16 x 4 + 700"},
        {"8/8/8/4k3/8/8/8/1NB1K3 w - -", Lower(1140), "dark bishop: 600 - 32 x 3 - 16 x 4 + 700"},
        {"8/8/8/4k3/8/8/8/1NB1K3 b - -", Upper(-1140), "the same, the lone king to move"},
        {"8/8/8/3Nk3/8/8/8/2B1K3 b - -", UNKNOWN, "the lone king to move beside the knight"},
        {"5B2/8/8/8/8/8/1k6/N3K3 w - -", UNKNOWN, "knight trapped in the corner, listed second"},
        {"n3k3/1K6/8/8/8/8/8/5b2 b - -", UNKNOWN, "knight trapped in the corner, listed first"},
        {"8/8/3k4/8/2b5/4K3/3N4/8 w - -", Exact(0), "knight against bishop, kings off the edge"},
        {"3k4/8/8/8/2b5/4K3/3N4/8 w - -", UNKNOWN, "knight against bishop, a king on the edge"},
        {"8/8/3k4/8/2b5/4K3/3N4/6N1 w - -", UNKNOWN, "two knights against a bishop"},
        {"8/8/3k4/8/3n4/4K3/3N4/2B5 w - -", UNKNOWN, "bishop and knight against a knight: no recognizer"},
        {"8/8/8/3k4/8/8/8/R3K3 w - -", UNKNOWN, "a rook never reaches a recognizer"},
        {"8/8/8/3k4/8/8/8/1BBNK3 w - -", UNKNOWN, "more than three pieces on a side"},
    };
    for (bool fSlot : {false, true}) {
        for (const CASE &c : CASES) {
            EXPECT_EQ(Lookup(c.szFen, fSlot), c.expected) << c.szFen << ": " << c.szWhy;
        }
    }
}

TEST_F(Recognizers, MinorPiecesAgainstPawns) {
    // A bound of 0 says who cannot win: Upper(0) with the minor piece's side to move, Lower(0)
    // with the pawns' side. The exact draws need all pawns on one rook file, a bishop that does
    // not control the promotion square, and the lone king close to it: from b7 it reaches a8 in
    // one step, from c6 in two.
    const CASE CASES[] = {
        {"8/8/8/3k4/8/3p4/8/2N1K3 w - -", Upper(0), "a knight cannot win against a pawn"},
        {"8/8/8/3k4/8/3p4/8/2N1K3 b - -", Lower(0), "the pawn side to move"},
        {"3k4/8/8/8/8/3p4/8/2N1K3 w - -", UNKNOWN, "the pawns' king on the edge"},
        {"8/8/8/3k4/8/3p4/8/2N1KN2 w - -", UNKNOWN, "two knights can win against a pawn"},
        {"8/1k6/8/8/P7/8/8/2B1K3 w - -", Exact(0), "a-pawn, dark bishop, lone king on b7"},
        {"8/1k6/8/8/P7/8/8/2B1K3 b - -", Exact(0), "the same, the lone king to move"},
        {"8/8/2k5/8/P7/8/8/2B1K3 w - -", UNKNOWN, "the lone king on c6 is too far from a8"},
        {"8/1k6/8/8/P7/8/8/1B2K3 w - -", UNKNOWN, "the bishop controls a8"},
        {"8/6k1/8/7P/8/8/8/1B2K3 w - -", Exact(0), "h-pawn, light bishop, lone king on g7"},
        {"4k3/1b6/8/8/p7/8/1K6/8 w - -", Exact(0), "black a-pawn, light bishop, lone king on b2"},
        {"8/1k6/8/8/P7/1P6/8/2B1K3 w - -", UNKNOWN, "not every pawn on the a-file"},
        {"8/8/8/3k4/8/3p4/8/2B1K3 w - -", Upper(0), "a bishop cannot win against a pawn"},
        {"8/8/8/3k4/8/3p4/8/2B1K3 b - -", Lower(0), "the pawn side to move"},
        {"k7/p7/8/8/8/8/8/2B1K3 w - -", UNKNOWN, "the pawns' king in the corner"},
        {"8/8/8/3k4/8/3p4/8/1BB1K3 w - -", UNKNOWN, "two bishops against a pawn"},
        {"1k6/8/8/P7/8/7p/8/2B1K3 w - -", UNKNOWN, "bishop and pawn against a pawn, bishop side to move"},
        {"1k6/8/8/P7/8/7p/8/2B1K3 b - -", Lower(0), "wrong bishop, the pawn side to move"},
        {"1k6/8/8/P7/8/7p/8/1B2K3 b - -", UNKNOWN, "right bishop, the pawn side to move"},
    };
    for (bool fSlot : {false, true}) {
        for (const CASE &c : CASES) {
            EXPECT_EQ(Lookup(c.szFen, fSlot), c.expected) << c.szFen << ": " << c.szWhy;
        }
    }
}

TEST_F(Recognizers, KingAndPawns) {
    struct PAWN_CASE {
        const char *szFen;
        // Two expectations, because a race is claimed only with the pawn slot filled; with the
        // slot empty the key squares are what is left to decide.
        ANSWER withoutSlot, withSlot;
        const char *szWhy;
    };
    // The key-square win does not depend on the slot: 100 - 128 + 1175 = 1147 in both columns. The
    // won race with the pawn on h5 is only Upper(0) while the slot is empty and becomes -(838 +
    // 100 + 200) = -1138 once it is filled. Draws by stalemate or opposition must fall back to a
    // bound of 0, which claims only that the pawn's side does not lose.
    const PAWN_CASE CASES[] = {
        {"8/8/3k4/8/3P4/3P4/8/4K3 w - -", Lower(0), Lower(0), "two pawns cannot lose"},
        {"8/8/3k4/8/3P4/3P4/8/4K3 b - -", Upper(0), Upper(0), "the same, the lone king to move"},
        {"4k3/8/3K4/8/4P3/8/8/8 w - -", Lower(1147), Lower(1147), "king on the key square d6: 100 - 32 x 4 + 1175"},
        {"4k3/8/3K4/8/4P3/8/8/8 b - -", Upper(-1147), Upper(-1147), "the same, the lone king to move"},
        {"8/8/8/4k3/4P3/8/8/4K3 w - -", Lower(0), Lower(0), "the lone king nearer the pawn"},
        {"7k/8/4K3/8/7P/8/8/8 w - -", Lower(0), Lower(0), "h-pawn: only g7 counts, not f7"},
        {"8/4k1K1/8/8/7P/8/8/8 w - -", Lower(1147), Lower(1147), "h-pawn, the king on g7"},
        {"k7/8/8/7P/8/8/8/4K3 b - -", Upper(0), Upper(-1138), "a won race: 838 + 100 + 200"},
        {"4k3/8/8/8/7p/p7/P7/K7 w - -", UNKNOWN, Upper(-1138), "black wins the race a pawn up: 838 + 100 + 200"},
        {"4k3/8/8/8/7p/8/P7/K7 w - -", UNKNOWN, UNKNOWN, "passers on both sides, no race"},
        // Drawn positions that the plain key-square distance and race counts would call wins.
        {"4k3/8/8/2P5/3K4/8/8/8 w - -", Lower(0), Lower(0), "one move nearer b6, but Kd7 takes the opposition"},
        {"8/8/3K4/8/3k4/P7/8/8 w - -", Lower(0), Lower(0), "one move nearer b7 with a rook pawn"},
        {"4K2k/8/6P1/8/8/8/8/8 w - -", Lower(0), Lower(0), "Kf7 stalemates"},
        {"7k/5K2/6P1/8/8/8/8/8 b - -", Upper(0), Upper(0), "on the key square f7, but stalemate"},
        {"k7/2K5/1P6/8/8/8/8/8 b - -", Upper(0), Upper(0), "a race won on the board, but stalemate"},
        {"K2k4/P7/8/8/8/8/8/8 b - -", Upper(0), Upper(0), "a race with the own king in front of the pawn"},
        {"8/8/4K3/8/4P3/8/8/3k4 b - -", Upper(-1147), Upper(-1147), "on the key square e6, the lone king to move"},
    };
    for (const PAWN_CASE &c : CASES) {
        EXPECT_EQ(Lookup(c.szFen, false), c.withoutSlot) << c.szFen << ": " << c.szWhy;
        EXPECT_EQ(Lookup(c.szFen, true), c.withSlot) << c.szFen << ": " << c.szWhy << " (pawn slot filled)";
    }
}


// Every pair of material signatures, with small armies (which reach the recognizers) and with
// the largest a FEN can hold: the answers are well formed and the same for the colour mirror.
TEST_F(Recognizers, EveryMaterialAnswersAlikeForTheMirror) {
    std::mt19937 rng(20240611);
    uint32_t uPositions = 0, uAnswered = 0;
    for (uint32_t uWhite = 0; uWhite < NUM_SIDE_SIGNATURES; uWhite++) {
        for (uint32_t uBlack = 0; uBlack < NUM_SIDE_SIGNATURES; uBlack++) {
            // Pairs with a recognizer get many more small positions.
            bool fRecognized = (g_bvRecognizerAvailable[uWhite] & (1u << uBlack)) != 0;
            // The masks have 22 set bits, so 22 pairs get 200 trials each, 4400 in all.
            uint32_t uTrials = fRecognized ? 200 : 6;
            for (uint32_t uTrial = 0; uTrial < uTrials; uTrial++) {
                // Trials 0 and 1 use the large armies, one for each side to move, as uTrial & 1
                // picks the side below.
                bool fLarge = uTrial < 2;
                // RandomArmy first gives one piece to each kind in the signature, so a signature
                // with all four piece kinds gets four pieces even under the limit of 2.
                uint32_t uMaxPieces = fLarge ? 15 : 2;
                uint32_t uMaxPawns = fLarge ? 8 : 2;
                ARMY army[2];
                army[WHITE] = RandomArmy(rng, uWhite, uMaxPieces, uMaxPawns);
                army[BLACK] = RandomArmy(rng, uBlack, uMaxPieces, uMaxPawns);
                std::string szFen = RandomPlacement(rng, army, uTrial & 1);
                if (szFen.empty()) continue;
                uPositions++;
                for (bool fSlot : {false, true}) {
                    // Probing is allowed, but this fixture registers no tables, so rook and queen
                    // endings still have to come back as unknown.
                    ANSWER a = Lookup(szFen, fSlot, TRUE);
                    ASSERT_LE(a.uCode, RECOGN_LOWER_BOUND) << szFen;
                    if (a.uCode == RECOGN_UNKNOWN) {
                        EXPECT_EQ(a.iScore, UNTOUCHED) << szFen;
                    } else {
                        uAnswered++;
                        // A recognizer's score is an estimate, not a counted mate, so it has to
                        // stay outside the range of mate scores on both sides.
                        EXPECT_LT(a.iScore, MIN_MATE_SCORE) << szFen;
                        EXPECT_GT(a.iScore, -MIN_MATE_SCORE) << szFen;
                    }
                    // Rooks and queens, and sides of more than three pieces, are never recognized.
                    if (((uWhite | uBlack) & (RECOGN_SIG_ROOKS | RECOGN_SIG_QUEENS)) != 0 ||
                        m_ec.pos()->uPieceCount[WHITE][0] > 3 || m_ec.pos()->uPieceCount[BLACK][0] > 3) {
                        // The count in element 0 includes the king, as the 16 in the full boards
                        // below shows, so three means two pieces besides it. These checks read
                        // m_ec and must come before the mirror lookup, which loads another
                        // position into it.
                        EXPECT_EQ(a.uCode, RECOGN_UNKNOWN) << szFen;
                    }
                    // Exchanging the colours and the side to move leaves code and score as they
                    // are, because scores are seen from the side to move.
                    EXPECT_EQ(Lookup(MirrorFen(szFen), fSlot, TRUE), a) << szFen << " and its mirror";
                }
            }
        }
    }
    // Nearly every placement is accepted; a few crowded ones may not be.
    EXPECT_GT(uPositions, 9000u);
    // The two slot states count separately here, so one position can add two.
    EXPECT_GT(uAnswered, 3000u);

    // Full boards: sixteen men a side, with and without pawns.
    const struct {
        const char *szFen;
        uint32_t uWhitePieces, uBlackPawns;
    } FULL[] = {
        {"qqqqkqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQKQQQ w - -", 16, 0},
        {"nnnnknnn/pppppppp/8/8/8/8/PPPPPPPP/RRRRKRRR b - -", 8, 8},
        {"bbbbkbbb/bbbbbbbb/8/8/8/8/NNNNNNNN/NNNNKNNN w - -", 16, 0},
    };
    for (const auto &full : FULL) {
        for (bool fSlot : {false, true}) {
            EXPECT_EQ(Lookup(full.szFen, fSlot, TRUE), UNKNOWN) << full.szFen;
            // Shows that the reader took in all the men, so the UNKNOWN above is an answer about a
            // full board and not about a position cut short.
            EXPECT_EQ(m_ec.pos()->uPieceCount[WHITE][0], full.uWhitePieces) << full.szFen;
            EXPECT_EQ(m_ec.pos()->uPawnCount[BLACK], full.uBlackPawns) << full.szFen;
        }
    }
}
