// King and pawn against king: every claimed win checked against a bitbase solved by retrograde play.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "eval_support.h"
#include "kpk_bitbase.h"
#include "search/context.h"
#include "search/recogn.h"

TEST(KingAndPawnRecognizer, ClaimedWinsAreWins) {
    InitializeInteriorNodeRecognizers();
    static const KpkBitbase bitbase;
    EvalContext ec;
    uint32_t uClaims = 0, uWrong = 0, uPositions = 0;
    // A claimed win is a bound above zero for white: a lower one with white to move, an upper one with black.
    auto check = [&](int wk, int bk, int p, uint32_t stm, bool fSlot) {
        std::string szFen = FenFromPieces({{KpkBitbase::ToCoor(wk), 'K'}, {KpkBitbase::ToCoor(bk), 'k'}, {KpkBitbase::ToCoor(p), 'P'}}, stm);
        ec.Load(szFen);
        if (fSlot) {
            (void)ec.FreshEval();
        } else {
            ec.ForgetCachedPosition();
        }
        int32_t iScore = 0;
        uint32_t uCode = RecognLookup(ec.ctx(), &iScore, FALSE);
        int32_t iWhite = (stm == WHITE) ? iScore : -iScore;
        uint32_t uWinBound = (stm == WHITE) ? RECOGN_LOWER_BOUND : RECOGN_UPPER_BOUND;
        if (uCode != uWinBound || iWhite <= 0) return;
        uClaims++;
        if (!bitbase.WhiteWins(wk, bk, p, static_cast<int>(stm)) && uWrong++ < 20) {
            ADD_FAILURE() << szFen << (fSlot ? " (pawn slot filled)" : "") << " claimed " << iWhite << " but is a draw";
        }
    };
    // With an empty pawn slot the key squares decide; with a filled one the race comes first.
    for (bool fSlot : {false, true}) {
        for (uint32_t stm = BLACK; stm <= WHITE; stm++) {
            for (int p = 8; p < 56; p++) {
                for (int wk = 0; wk < 64; wk++) {
                    for (int bk = 0; bk < 64; bk++) {
                        if (!KpkBitbase::IsLegal(wk, bk, p, static_cast<int>(stm))) continue;
                        uPositions++;
                        check(wk, bk, p, stm, fSlot);
                    }
                }
            }
        }
    }
    EXPECT_EQ(uWrong, 0u);
    // Most won positions are still recognized as wins.
    EXPECT_EQ(uPositions, 2u * 331352u);
    EXPECT_GT(uClaims, 250000u);
}
