// Principal-variation text and thinking lines: the markers that end a line,
// the chain of hash moves after a table hit, the length limits, and the
// xboard and console forms of the three kinds of line.
#include <gtest/gtest.h>

#include <regex>

#include "moves_support.h"
#include "position/fen.h"
#include "position/move.h"
#include "position_support.h"
#include "root_support.h"
#include "search/hash.h"
#include "search/iterate.h"
#include "search/root.h"
#include "search/search.h"
#include "search/thinking.h"
#include "system/lock.h"
#include "system/unix.h"

namespace {

const char START[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

class PvText : public RootTest {
  protected:
    void SetUp() override {
        RootTest::SetUp();
        m_ctx = FullContext(START);
    }
    // The coordinate moves made one after another from the context's
    // position; the position is restored afterwards.
    std::vector<MOVE> Line(const std::vector<std::string> &moves) {
        std::vector<MOVE> line;
        for (const std::string &s : moves) {
            const MOVE mv = FindMove(m_ctx.get(), s);
            EXPECT_NE(mv.uMove, NULLMOVE_WORD) << s;
            EXPECT_TRUE(MakeMove(m_ctx.get(), mv)) << s;
            line.push_back(mv);
        }
        for (size_t i = line.size(); i > 0; i--) UnmakeMove(m_ctx.get(), line[i - 1]);
        return line;
    }
    // Puts the moves, then the end word, into the root record's line.
    void SetRootLine(const std::vector<MOVE> &line, MOVE mvEnd) {
        MOVE *pPV = m_ctx->rgPlyInfo[0].PV;
        for (size_t i = 0; i < line.size(); i++) pPV[i] = line[i];
        if (line.size() < MAX_PLY_PER_SEARCH) pPV[line.size()] = mvEnd;
    }
    // Stores each move of the line as the table's move of the position it is played from.
    void StoreChain(const std::vector<MOVE> &line) {
        for (const MOVE mv : line) {
            StoreExactScore(mv, &m_ctx->sPosition, 0, 4 * ONE_PLY, FALSE);
            EXPECT_TRUE(MakeMove(m_ctx.get(), mv));
        }
        for (size_t i = line.size(); i > 0; i--) UnmakeMove(m_ctx.get(), line[i - 1]);
    }
    std::string Fen() {
        char *sz = PositionToFen(&m_ctx->sPosition);
        std::string s = sz;
        SystemFreeMemory(sz);
        return s;
    }
    std::unique_ptr<SEARCHER_THREAD_CONTEXT> m_ctx;
};

const std::vector<std::string> KNIGHT_DANCE = {"g1f3", "g8f6", "f3g1", "f6g8"};

TEST_F(PvText, MarkersEndTheLine) {
    const std::vector<MOVE> line = Line({"e2e4", "e7e5", "g1f3"});
    struct CASE {
        MOVE mvEnd;
        const char *szText;
    };
    const CASE cases[] = {
        {NULLMOVE, "e4 e5 Nf3 "},
        {DRAWMOVE, "e4 e5 Nf3 <=>"},
        {RECOGNMOVE, "e4 e5 Nf3 <REC>"},
        {HASHMOVE, "e4 e5 Nf3 <TT> "},
    };
    const std::string sFen = Fen();
    for (const CASE &c : cases) {
        SetRootLine(line, c.mvEnd);
        EXPECT_EQ(WalkPV(m_ctx.get()), std::string(c.szText));
        EXPECT_EQ(Fen(), sFen);
        EXPECT_EQ(m_ctx->uPly, 0u);
    }
}

TEST_F(PvText, ATableHitIsFollowedThroughTheTable) {
    const std::string sFen = Fen();
    const std::vector<MOVE> line = Line({"e2e4", "e7e5", "g1f3", "b8c6", "f1b5"});
    StoreChain(line);
    SetRootLine({line[0], line[1], line[2]}, HASHMOVE);
    // The table's moves from the position after Nf3 on: Nc6, then Bb5, then nothing.
    EXPECT_EQ(WalkPV(m_ctx.get()), std::string("e4 e5 Nf3 <TT> Nc6 Bb5 "));
    EXPECT_EQ(Fen(), sFen);
    EXPECT_EQ(m_ctx->uPly, 0u);
}

TEST_F(PvText, TheHashTailKeepsToItsRoomAndToTheLastPly) {
    const std::string sFen = Fen();
    // The dance comes back to the start: the chain goes round until something stops it.
    StoreChain(Line(KNIGHT_DANCE));
    char szSmall[16] = "";
    FinishPVTailFromHash(m_ctx.get(), szSmall, 10);
    EXPECT_STREQ(szSmall, "Nf3 Nf6 ");
    char szText[PV_TEXT_BYTES] = "";
    FinishPVTailFromHash(m_ctx.get(), szText, sizeof(szText));
    EXPECT_EQ(strlen(szText), 63u * 4);
    char szHuge[1024] = "";
    FinishPVTailFromHash(m_ctx.get(), szHuge, sizeof(szHuge));
    EXPECT_EQ(strlen(szHuge), MAX_PLY_PER_SEARCH * 4);
    EXPECT_EQ(Fen(), sFen);
    EXPECT_EQ(m_ctx->uPly, 0u);
}

TEST_F(PvText, AHashMoveOfAnotherPositionIsNotFollowed) {
    auto other = FullContext("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    const MOVE mvBlack = FindMove(other.get(), "e7e5");
    // Stored for the start position, where it is no move at all.
    StoreExactScore(mvBlack, &m_ctx->sPosition, 0, 4 * ONE_PLY, FALSE);
    char szText[PV_TEXT_BYTES] = "";
    FinishPVTailFromHash(m_ctx.get(), szText, sizeof(szText));
    EXPECT_STREQ(szText, "");
    EXPECT_EQ(m_ctx->uPly, 0u);
}

TEST_F(PvText, ALongLineStopsPastTwoHundredAndFortySixCharacters) {
    const std::string sFen = Fen();
    std::vector<std::string> moves;
    for (uint32_t i = 0; i < 63; i++) moves.push_back(KNIGHT_DANCE[i % 4]);
    const std::vector<MOVE> line = Line(moves);
    SetRootLine(line, NULLMOVE);
    const std::string s = WalkPV(m_ctx.get());
    EXPECT_EQ(s.size(), 248u);
    EXPECT_EQ(s.substr(0, 16), "Nf3 Nf6 Ng1 Ng8 ");
    EXPECT_EQ(m_ctx->uPly, 0u);
    EXPECT_EQ(Fen(), sFen);
    // A line filling all 64 entries has no end word and still stops.
    moves.push_back(KNIGHT_DANCE[63 % 4]);
    SetRootLine(Line(moves), NULLMOVE);
    EXPECT_EQ(strlen(WalkPV(m_ctx.get())), 248u);
}

class ThinkingLines : public PvText {
  protected:
    void SetUp() override {
        PvText::SetUp();
        g_Options.fThinkingNow = TRUE;
        AtomicWrite(&g_uIterateDepth, 3);
        m_ctx->sCounters.u64Nodes = 1234;
        m_line = Line({"e2e4", "e7e5", "g1f3"});
        SetRootLine(m_line, NULLMOVE);
    }
    // One call after a search that has run dElapsed seconds.
    std::string Print(double dElapsed, int32_t iAlpha, int32_t iBeta, int32_t iScore) {
        g_MoveTimer.dStartTime = SystemTimeStamp() - dElapsed;
        return CaptureTrace([&] { UtilPrintPV(m_ctx.get(), iAlpha, iBeta, iScore, m_line[0]); });
    }
    static void ExpectLine(const std::string &s, const char *szPattern) {
        EXPECT_TRUE(std::regex_match(s, std::regex(szPattern))) << "[" << s << "] !~ " << szPattern;
    }
    std::vector<MOVE> m_line;
};

TEST_F(ThinkingLines, XboardForm) {
    g_Options.fXboard = TRUE;
    ExpectLine(Print(65.25, -100, 100, 25), " 3     25  652\\d 1234         e4 e5 Nf3 \n");
    ExpectLine(Print(65.25, -100, 100, -100), " 3   -100  652\\d 1234         FL --\n");
    ExpectLine(Print(65.25, -100, 100, 150), " 3    150  652\\d 1234         e4 \\+\\+\n");
}

TEST_F(ThinkingLines, ConsoleForm) {
    ExpectLine(Print(65.25, -100, 100, 25), " 3  \\+0.25  01:05\\.25\\d  1234         e4 e5 Nf3 \n");
    ExpectLine(Print(65.25, -100, 100, -100), " 3- -1.00  01:05\\.25\\d  1234         FL --\n");
    ExpectLine(Print(65.25, -100, 100, 150), " 3\\+ \\+1.50  01:05\\.25\\d  1234         e4 \\+\\+\n");
    // With hours the time takes twelve characters.
    ExpectLine(Print(3725.5, -100, 100, 25), " 3  \\+0.25   1:02:05\\.5\\d\\d  1234         e4 e5 Nf3 \n");
    ExpectLine(Print(1.0, -INFINITE_SCORE, INFINITE_SCORE, INFINITE_SCORE - 5),
               " 3  \\+MATE2  00:01\\.\\d{3}  1234         e4 e5 Nf3 \n");
}

TEST_F(ThinkingLines, TheLastLineIsKeptEvenWhenNothingIsPrinted) {
    g_Options.fThinkingNow = FALSE;
    EXPECT_EQ(Print(1.0, -100, 100, 25), "");
    EXPECT_STREQ(m_ctx->szLastPV, "e4 e5 Nf3 ");
    // A fail high keeps only the move; a fail low keeps what was there.
    EXPECT_EQ(Print(1.0, -100, 100, 100), "");
    EXPECT_STREQ(m_ctx->szLastPV, "e4");
    EXPECT_EQ(Print(1.0, -100, 100, -100), "");
    EXPECT_STREQ(m_ctx->szLastPV, "e4");
}

TEST_F(ThinkingLines, NothingIsPrintedEarlyInTheSearchOrWithoutPosting) {
    g_Options.fVerbosePosting = FALSE;
    EXPECT_EQ(Print(0.2, -100, 100, 25), "");
    EXPECT_NE(Print(0.4, -100, 100, 25), "");
    g_Options.fVerbosePosting = TRUE;
    EXPECT_EQ(Print(0.1, -100, 100, 25), "");
    EXPECT_NE(Print(0.2, -100, 100, 25), "");
    g_Options.fPostLines = FALSE;
    EXPECT_EQ(Print(1.0, -100, 100, 25), "");
    EXPECT_STREQ(m_ctx->szLastPV, "e4 e5 Nf3 ");
}

}  // namespace
