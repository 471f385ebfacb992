// The official game: numbering, take-backs, repetitions, the record pool,
// the header's players and the printed move list and status line.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "control/main.h"
#include "game_fixture.h"
#include "moves_support.h"
#include "position/fen.h"
#include "position/gamelist.h"
#include "position/generate.h"
#include "position/ics.h"
#include "position/move.h"
#include "position/pgn.h"
#include "position/piece.h"
#include "position/san.h"
#include "position/sig.h"
#include "position_support.h"
#include "system/unix.h"

namespace {

// Adds nothing to the fixture; it only gives these tests their group name. Each one starts in
// force mode at the initial position.
class GameList : public OfficialGameTest {};

// Plays a move given as text (coordinate or SAN) the way the command parser does.
FLAG Play(const std::string &sText) {
    const POSITION *pos = GetRootPosition();
    // The kind of text picks the parser. Text of neither kind leaves mv null, and Play then
    // returns FALSE without calling OfficiallyMakeMove.
    const uint32_t uKind = LooksLikeMove(sText.c_str());
    MOVE mv = NULLMOVE;
    if (uKind == MOVE_TEXT_COORDINATE) mv = ParseMoveIcs(sText.c_str(), pos);
    if (uKind == MOVE_TEXT_SAN) mv = ParseMoveSan(sText.c_str(), pos);
    return (mv.uMove != NULLMOVE_WORD) ? OfficiallyMakeMove(mv, 0) : FALSE;
}

// ASSERT_TRUE needs a function returning void. A refused move ends this helper at once but not the
// test that called it, which runs on with the failure recorded.
void PlayAll(const std::vector<std::string> &moves) {
    for (const std::string &s : moves) ASSERT_TRUE(Play(s)) << s;
}

// Counts by asking for records 0, 1, 2 and so on until one is null.
uint32_t MovesInGame() {
    uint32_t n = 0;
    while (GetNthOfficialMoveRecord(n) != nullptr) n++;
    return n;
}

// PositionToFen hands over allocated text, so it is copied into a string and then released with
// SystemFreeMemory.
std::string RootFen() {
    char *sz = PositionToFen(GetRootPosition());
    std::string s = sz;
    SystemFreeMemory(sz);
    return s;
}

// Four plies that bring both knights home with the same side to move, so every full cycle reaches
// the starting placement once more.
const std::vector<std::string> KNIGHT_CYCLE = {"Nf3", "Nf6", "Ng1", "Ng8"};

// "+" after a move that leaves the side to move in check, "#" when it has no legal reply either.
std::string MarkAfter(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx) {
    const POSITION *pos = &ctx->sPosition;
    // Without check there is no mark, so a stalemate gets none either. In check, the escapes are
    // enough to tell mate from check, once LegalAmong has dropped the illegal ones.
    if (!InCheck(pos, pos->uToMove)) return "";
    GenerateMoves(ctx, NULLMOVE, GENERATE_ESCAPES);
    return LegalAmong(ctx, CurrentMoves(ctx)).empty() ? "#" : "+";
}

TEST_F(GameList, MovesAreNumberedPerSide) {
    PlayAll({"e4", "e7e5", "Nf3"});
    ASSERT_EQ(MovesInGame(), 3u);
    EXPECT_EQ(GetNthOfficialMoveRecord(0)->uNumber, 1u);
    EXPECT_EQ(GetNthOfficialMoveRecord(1)->uNumber, 1u);
    EXPECT_EQ(GetNthOfficialMoveRecord(2)->uNumber, 2u);
    EXPECT_EQ(GetNthOfficialMoveRecord(3), nullptr);
    // GetMoveNumber gives the number of the side's next move: Black has made one move and gets 2,
    // White has made two and gets 3.
    EXPECT_EQ(GetMoveNumber(BLACK), 2u);
    EXPECT_EQ(GetMoveNumber(WHITE), 3u);
    EXPECT_STREQ(GetNthOfficialMoveRecord(1)->szMoveInSan, "e5");
    EXPECT_STREQ(GetNthOfficialMoveRecord(1)->szMoveInIcs, "e7e5");
    EXPECT_STREQ(GetNthOfficialMoveRecord(2)->szFenBeforeMove,
                 "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 0");

    ASSERT_TRUE(OfficiallyTakebackMove());
    EXPECT_EQ(GetMoveNumber(BLACK), 2u);
    EXPECT_EQ(GetMoveNumber(WHITE), 2u);
    EXPECT_EQ(g_uToMove, WHITE);
    ASSERT_TRUE(OfficiallyTakebackMove());
    // With e5 gone as well, only e4 is left: Black's next move is number 1 again and White's is 2.
    EXPECT_EQ(GetMoveNumber(BLACK), 1u);
    EXPECT_EQ(GetMoveNumber(WHITE), 2u);
    EXPECT_EQ(g_uToMove, BLACK);
    EXPECT_EQ(GetRootPosition()->uToMove, BLACK);
    PlayAll({"e5", "Nf3"});
    EXPECT_EQ(GetNthOfficialMoveRecord(1)->uNumber, 1u);
    EXPECT_EQ(GetNthOfficialMoveRecord(2)->uNumber, 2u);
}

// The root is rebuilt from the stored FEN, whose half-move clock reads back as written.
TEST_F(GameList, TakebackKeepsAHalfMoveClockOfAHundredOrMore) {
    // The counts lie on both sides of 100, and the last has four digits, so a clock that is capped
    // or cut to a fixed width would show.
    for (const char *szCount : {"99", "100", "110", "1000"}) {
        const std::string sFen = std::string("4k3/8/8/8/8/8/8/R3K3 w - - ") + szCount + " 0";
        ASSERT_TRUE(SetRootPosition(sFen.c_str()));
        EXPECT_EQ(RootFen(), sFen);
        PlayAll({"Ra2", "Kd7"});
        // Neither move is a capture or a pawn move, so each adds one to the clock: 110 becomes
        // 112.
        EXPECT_EQ(GetRootPosition()->uFiftyMoveCount, std::stoul(szCount) + 2);
        ASSERT_TRUE(OfficiallyTakebackMove());
        ASSERT_TRUE(OfficiallyTakebackMove());
        EXPECT_EQ(RootFen(), sFen);
    }
}

// A game that is over is no longer over once a move is taken back: its
// result and comment go, whoever set them; a take-back that fails keeps them.
TEST_F(GameList, TakebackLeavesTheGameWithoutAResult) {
    // The cast gives the null entry the same type as the texts; a bare nullptr would keep the list
    // from having one element type.
    for (const char *szComment : {"no description available", "White resigns", static_cast<const char *>(nullptr)}) {
        ASSERT_TRUE(SetRootToInitialPosition());
        PlayAll({"f3", "e5", "g4", "Qh4#"});
        SetGameResultAndDescription(RESULT_BLACK_WON, szComment);
        ASSERT_TRUE(OfficiallyTakebackMove());
        EXPECT_EQ(GetGameResult(), RESULT_NONE);
        EXPECT_EQ(g_GameData.sHeader.szResultComment, nullptr);
        const std::string sPgn = CaptureTrace(DumpPgn);
        EXPECT_NE(sPgn.find("[Result \"*\"]\n"), std::string::npos) << sPgn;
        EXPECT_NE(sPgn.find(" 1. f3 e5  2. g4 *\n\n"), std::string::npos) << sPgn;
    }
    ASSERT_TRUE(SetRootToInitialPosition());
    // No move has been played, so the take-back below fails and the result has to survive it.
    SetGameResultAndDescription(RESULT_DRAW, "agreed");
    EXPECT_FALSE(OfficiallyTakebackMove());
    EXPECT_EQ(GetGameResult(), RESULT_DRAW);
    EXPECT_STREQ(g_GameData.sHeader.szResultComment, "agreed");
}

TEST_F(GameList, TakebackOfAnEmptyGameChangesNothing) {
    const std::string sBefore = RootFen();
    EXPECT_FALSE(OfficiallyTakebackMove());
    EXPECT_EQ(RootFen(), sBefore);
    EXPECT_EQ(GetNthOfficialMoveRecord(0), nullptr);
}

TEST_F(GameList, IllegalMovesChangeNothing) {
    ASSERT_TRUE(SetRootPosition("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1"));
    // One move is played and taken back, so the position compared below is one that a take-back
    // restored.
    PlayAll({"Kd1"});
    ASSERT_TRUE(OfficiallyTakebackMove());
    const POSITION before = *GetRootPosition();
    // The rook on e7 pins the knight to its king, which rules out e2c3, e2g1 and Nc3. Ke2 and e1e2
    // land on White's own knight, e7e6 moves a black piece, e2e4 and Nxe7 are not knight steps,
    // and a1 is empty.
    const std::vector<std::string> refused = {"e2c3", "e2g1", "Nc3", "Ke2", "e1e2", "e7e6", "e2e4", "a1a2", "Nxe7"};
    for (const std::string &s : refused) {
        EXPECT_FALSE(Play(s)) << s;
        EXPECT_EQ(MovesInGame(), 0u) << s;
        // An empty text from PositionDifference means that the two positions agree.
        EXPECT_EQ(PositionDifference(before, *GetRootPosition()), "") << s;
    }
    // A move word of another position, and a word that is no move.
    EXPECT_FALSE(OfficiallyMakeMove(MakeMoveWord(MoveWord(E2, E4, WHITE_PAWN, 0, 0, 0)), 0));
    EXPECT_FALSE(OfficiallyMakeMove(MakeMoveWord(0xFFFFFFFF), 0));
    EXPECT_FALSE(OfficiallyMakeMove(NULLMOVE, 0));
    EXPECT_EQ(MovesInGame(), 0u);
    EXPECT_EQ(PositionDifference(before, *GetRootPosition()), "");
}

TEST_F(GameList, AFlaglessReplyToCheckIsFound) {
    ASSERT_TRUE(SetRootPosition("4k3/8/8/8/8/8/8/r3K3 w - - 0 1"));
    // The rook on a1 checks along the first rank. The word names only squares and piece, with no
    // flag set, and must still be accepted as the king's step out of check.
    EXPECT_TRUE(OfficiallyMakeMove(MakeMoveWord(MoveWord(E1, E2, WHITE_KING, 0, 0, 0)), 0));
    EXPECT_EQ(RootFen(), "4k3/8/8/8/8/8/4K3/r7 b - - 1 0");
}

TEST_F(GameList, ThreefoldRepetitionCountsThePositionsAfterMoves) {
    const uint64_t u64Start = SIG(GetRootPosition());
    for (uint32_t uCycle = 1; uCycle <= 4; uCycle++) {
        PlayAll(KNIGHT_CYCLE);
        // The start position before the first move is never compared.
        EXPECT_EQ(CountOccurrancesOfSigInOfficialGameList(u64Start), uCycle);
        EXPECT_TRUE(DoesSigAppearInOfficialGameList(u64Start));
        // Only a count of exactly three is expected to give TRUE: cycles 1 and 2 count one and
        // two, and cycle 4 counts four and gives FALSE again.
        EXPECT_EQ(IsLegalDrawByRepetition(), uCycle == 3 ? TRUE : FALSE) << uCycle;
    }
    EXPECT_FALSE(DoesSigAppearInOfficialGameList(u64Start ^ 1));
}

TEST_F(GameList, AnIrreversibleMoveEndsTheRepetitionWalk) {
    PlayAll(KNIGHT_CYCLE);
    PlayAll(KNIGHT_CYCLE);
    PlayAll({"e4", "e5"});
    const uint64_t u64Now = SIG(GetRootPosition());
    PlayAll(KNIGHT_CYCLE);
    PlayAll(KNIGHT_CYCLE);
    // Unlike the start position, this one arose from a move, e5, so it counts once itself; the two
    // cycles add two, which makes three.
    EXPECT_EQ(CountOccurrancesOfSigInOfficialGameList(u64Now), 3u);
    EXPECT_TRUE(IsLegalDrawByRepetition());
    // The start position stands before the pawn moves: it is no longer seen.
    POSITION start = PositionFromFen(STARTING_POSITION_IN_FEN);
    EXPECT_EQ(CountOccurrancesOfSigInOfficialGameList(SIG(&start)), 0u);
    // The position after the last irreversible move is still compared.
    PlayAll({"Nc3", "Nf6", "Nd5", "Nxd5"});
    const uint64_t u64AfterCapture = SIG(GetRootPosition());
    // The capture that ended the last line starts a new stretch. The position it produced counts
    // once, while the one after e5 lies before it and drops to 0.
    EXPECT_EQ(CountOccurrancesOfSigInOfficialGameList(u64AfterCapture), 1u);
    EXPECT_EQ(CountOccurrancesOfSigInOfficialGameList(u64Now), 0u);
}

TEST_F(GameList, RecordsComeFromThePoolAndThenTheHeap) {
    // 75 knight cycles are 300 records: more than the pool holds.
    for (uint32_t u = 0; u < 75; u++) PlayAll(KNIGHT_CYCLE);
    uint32_t uPool = 0, uHeap = 0;
    for (uint32_t n = 0; GAME_MOVE *p = GetNthOfficialMoveRecord(n); n++) {
        // The address tells where a record came from: inside the g_MovePool array it is a pool
        // slot, otherwise it was allocated.
        const bool fPool = p >= &g_MovePool[0] && p < &g_MovePool[MOVE_POOL_SLOTS];
        (fPool ? uPool : uHeap)++;
        if (fPool) {
            EXPECT_NE(p->fInUse, 0u);
        }
    }
    EXPECT_EQ(uPool + uHeap, 300u);
    EXPECT_GT(uHeap, 0u);
    // The last slot stays unused even when the pool has run out, so at most MOVE_POOL_SLOTS - 1
    // records come from it, and its fInUse stays 0.
    EXPECT_LE(uPool, MOVE_POOL_SLOTS - 1);
    EXPECT_EQ(g_MovePool[MOVE_POOL_SLOTS - 1].fInUse, 0u);
    for (uint32_t u = 0; u < 150; u++) ASSERT_TRUE(OfficiallyTakebackMove());
    EXPECT_EQ(MovesInGame(), 150u);
    uint32_t uInUse = 0;
    for (const GAME_MOVE &m : g_MovePool) uInUse += (m.fInUse != 0);
    uint32_t uPoolNow = 0;
    for (uint32_t n = 0; GAME_MOVE *p = GetNthOfficialMoveRecord(n); n++) {
        uPoolNow += (p >= &g_MovePool[0] && p < &g_MovePool[MOVE_POOL_SLOTS]);
    }
    // Slots marked in use must equal the pool records still in the game; a larger number would
    // mean that a take-back had kept its slot.
    EXPECT_EQ(uInUse, uPoolNow);
    // A new root drops the remaining records too, so every slot must be free afterwards.
    ASSERT_TRUE(SetRootToInitialPosition());
    for (const GAME_MOVE &m : g_MovePool) EXPECT_EQ(m.fInUse, 0u);
}

// Random legal games: after every official move the root is the position a
// move maker reaches, and take-backs walk back through the same positions.
TEST_F(GameList, RandomGamesPlayAndTakeBackConsistently) {
    // The fixed seed repeats the same games on each run with the same library, so a failure can be
    // reproduced.
    std::mt19937 gen(11);
    const std::vector<std::string> fens = PerftFens();
    for (uint32_t uGame = 0; uGame < (DEBUG_BUILD ? 8u : 40u); uGame++) {
        // A stride of 37 spreads the games over the list instead of taking neighbouring entries;
        // the remainder keeps the index in range.
        const std::string &sFen = fens[(uGame * 37) % fens.size()];
        ASSERT_TRUE(SetRootPosition(sFen.c_str()));
        auto ctx = std::make_unique<LIGHTWEIGHT_SEARCHER_CONTEXT>();
        // Both lists begin with the starting position, so their last entry is the position before
        // the move being played. After n moves they hold n + 1 entries.
        std::vector<std::string> history = {RootFen()};
        std::vector<uint64_t> sigs = {SIG(GetRootPosition())};
        for (uint32_t uPly = 0; uPly < 120; uPly++) {
            // The context is refilled from the official root on each ply, which also discards the
            // moves that MarkAfter generated in it on the previous one.
            InitializeLightweightSearcherContext(GetRootPosition(), ctx.get());
            const POSITION *pos = &ctx->sPosition;
            GenerateMoves(ctx.get(), NULLMOVE, InCheck(pos, pos->uToMove) ? GENERATE_ESCAPES : GENERATE_ALL_MOVES);
            const std::vector<MOVE> legal = LegalAmong(ctx.get(), CurrentMoves(ctx.get()));
            // Mate or stalemate ends the game early.
            if (legal.empty()) break;
            const MOVE mv = legal[std::uniform_int_distribution<size_t>(0, legal.size() - 1)(gen)];
            // The SAN has to be made while the root still stands before the move. It carries no
            // check mark, so the mark is worked out separately and joined on for the comparison
            // with the record.
            const std::string sSan = MoveToSan(mv, GetRootPosition());
            // The context moves first and on its own; the official game then makes the same move
            // from text, and the two signatures must agree.
            ASSERT_TRUE(MakeMove(ctx.get(), mv));
            const std::string sMark = MarkAfter(ctx.get());
            // Alternate the two notations the interface and a person use.
            ASSERT_TRUE(Play((uPly % 2) ? sSan : std::string(MoveToIcs(mv)))) << sFen << " " << sSan;
            EXPECT_EQ(SIG(GetRootPosition()), SIG(&ctx->sPosition));
            EXPECT_EQ(GetRootPosition()->uToMove, g_uToMove);
            const GAME_MOVE *pLast = GetNthOfficialMoveRecord(uPly);
            ASSERT_NE(pLast, nullptr);
            EXPECT_EQ(pLast->szFenBeforeMove, history.back());
            EXPECT_EQ(pLast->u64SigBeforeMove, sigs.back());
            EXPECT_EQ(pLast->u64SigAfterMove, SIG(GetRootPosition()));
            EXPECT_EQ(pLast->szMoveInSan, sSan + sMark);
            history.push_back(RootFen());
            sigs.push_back(SIG(GetRootPosition()));
        }
        // Entry 0 is the start, so the loop stops with one entry left. By then every move has been
        // taken back, and the next attempt must fail.
        while (history.size() > 1) {
            history.pop_back();
            sigs.pop_back();
            ASSERT_TRUE(OfficiallyTakebackMove());
            EXPECT_EQ(RootFen(), history.back());
            EXPECT_EQ(SIG(GetRootPosition()), sigs.back());
            EXPECT_EQ(g_uToMove, GetRootPosition()->uToMove);
        }
        EXPECT_FALSE(OfficiallyTakebackMove());
        EXPECT_EQ(GetMoveNumber(WHITE), 1u);
        EXPECT_EQ(GetMoveNumber(BLACK), 1u);
    }
}

std::vector<std::string> RecordedSans() {
    std::vector<std::string> v;
    for (uint32_t n = 0; const GAME_MOVE *p = GetNthOfficialMoveRecord(n); n++) v.push_back(p->szMoveInSan);
    return v;
}

// Whoever makes the move and however it is written (SAN without its mark,
// coordinates, a move word with or without its check flag), the record
// carries the check or mate mark that the position after it calls for.
TEST_F(GameList, EveryRecordCarriesItsCheckOrMateMark) {
    // The last move is given as bare coordinates, yet its record must read Qxf7#: the bishop on c4
    // guards the queen, and the king has no way out.
    PlayAll({"e4", "e5", "Bc4", "Nc6", "Qh5", "Nf6", "h5f7"});
    EXPECT_EQ(RecordedSans(), (std::vector<std::string>{"e4", "e5", "Bc4", "Nc6", "Qh5", "Nf6", "Qxf7#"}));

    ASSERT_TRUE(SetRootPosition("5k2/8/8/8/8/8/r7/4K2R b K - 0 1"));
    PlayAll({"a2a1", "Ke2", "Ra2+", "Kf1"});
    EXPECT_EQ(RecordedSans(), (std::vector<std::string>{"Ra1+", "Ke2", "Ra2+", "Kf1"}));
    ASSERT_TRUE(SetRootPosition("5k2/8/8/8/8/8/8/4K2R w K - 0 1"));
    PlayAll({"e1g1"});
    // Castling brings the rook to f1, where it checks the king on f8 down the open file.
    EXPECT_EQ(RecordedSans(), (std::vector<std::string>{"O-O+"}));

    // A check flag on a word whose move gives no check makes no mark, nor does its absence hide one.
    ASSERT_TRUE(SetRootPosition("7k/8/6K1/8/8/8/8/R7 w - - 0 1"));
    auto ctx = LightContext(RootFen());
    MOVE mvQuiet = FindMove(ctx.get(), "a1a2");
    // The flag is set although Ra2 does not check the king on h8, so its record must stay without
    // a mark.
    mvQuiet.bvFlags |= MOVE_FLAG_CHECKING;
    ASSERT_TRUE(OfficiallyMakeMove(mvQuiet, 0));
    PlayAll({"Kg8"});
    // Two moves have been played since the first context was made, so the mating move must come
    // from a new one.
    ctx = LightContext(RootFen());
    MOVE mvMate = FindMove(ctx.get(), "a2a8");
    // The opposite case: the flag is cleared on a move that does mate, and the record must still
    // end in "#".
    mvMate.bvFlags &= ~MOVE_FLAG_CHECKING;
    ASSERT_TRUE(OfficiallyMakeMove(mvMate, 0));
    EXPECT_EQ(RecordedSans(), (std::vector<std::string>{"Ra2", "Kg8", "Ra8#"}));
    EXPECT_EQ(CaptureTrace(DumpGameList), "\twhite\tblack\n\t-----\t-----\n 1.\tRa2\tKg8\n 2.\tRa8#\t\n");
}

TEST_F(GameList, SetRootPositionRecordsOnlyOtherStartTexts) {
    EXPECT_EQ(g_GameData.sHeader.szInitialFen, nullptr);
    EXPECT_EQ(GetGameResult(), RESULT_NONE);
    // Pieces, side to move and castling rights are those of the initial position, yet this text is
    // expected in the header, whereas the fixture's own set-up left the field null.
    const char *szEights = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    ASSERT_TRUE(SetRootPosition(szEights));
    ASSERT_NE(g_GameData.sHeader.szInitialFen, nullptr);
    EXPECT_STREQ(g_GameData.sHeader.szInitialFen, szEights);

    PlayAll({"d4", "d5"});
    SetGameResultAndDescription(RESULT_DRAW, "agreed");
    // A refused text leaves root, moves and header as they were.
    const std::string sBefore = RootFen();
    // Two white kings make this text unacceptable, and the empty one below is refused as well.
    EXPECT_FALSE(SetRootPosition("4k3/8/8/8/8/8/8/K3K3 w - - 0 1"));
    EXPECT_FALSE(SetRootPosition(""));
    EXPECT_EQ(RootFen(), sBefore);
    EXPECT_EQ(MovesInGame(), 2u);
    EXPECT_STREQ(g_GameData.sHeader.szResultComment, "agreed");
    EXPECT_EQ(GetGameResult(), RESULT_DRAW);

    // An accepted text, in contrast, clears the moves, the result and its comment, and takes the
    // side to move from the FEN.
    ASSERT_TRUE(SetRootPosition("4k3/8/8/8/8/8/8/4K3 b - - 0 1"));
    EXPECT_EQ(MovesInGame(), 0u);
    EXPECT_EQ(g_uToMove, BLACK);
    EXPECT_EQ(GetGameResult(), RESULT_NONE);
    EXPECT_EQ(g_GameData.sHeader.szResultComment, nullptr);
}

TEST_F(GameList, ThePlayerRecordsFollowTheEnginesColour) {
    // The mode is set before the names and ratings, because the engine's colour is derived from it
    // and decides which player record they go to.
    g_Options.eGameMode = GAME_MODE_ENGINE_WHITE;
    SetMyName();
    SetMyRating(2400);
    SetOpponentsName("opponent");
    SetOpponentsRating(1800);
    // A reference, so the checks below see every later change to the header.
    const GAME_HEADER &h = g_GameData.sHeader;
    EXPECT_STREQ(h.sPlayer[WHITE].szName, "quorvel");
    // rfind with position 0 is a prefix test; the build time that follows differs from build to
    // build.
    EXPECT_EQ(std::string(h.sPlayer[WHITE].szDescription).rfind("Ver: 1.00 Build Time: ", 0), 0u);
    EXPECT_TRUE(h.sPlayer[WHITE].fIsComputer);
    EXPECT_STREQ(h.sPlayer[BLACK].szName, "opponent");
    // The engine already holds the white record, so nothing may move.
    TellGamelistThatIPlayColor(WHITE);
    EXPECT_STREQ(h.sPlayer[WHITE].szName, "quorvel");
    // Now the two records change sides as a whole: name, rating and computer flag go together, so
    // 2400 ends up with Black and 1800 with White.
    TellGamelistThatIPlayColor(BLACK);
    g_Options.eGameMode = GAME_MODE_ENGINE_BLACK;
    EXPECT_STREQ(h.sPlayer[BLACK].szName, "quorvel");
    EXPECT_TRUE(h.sPlayer[BLACK].fIsComputer);
    EXPECT_EQ(h.sPlayer[BLACK].uRating, 2400u);
    EXPECT_STREQ(h.sPlayer[WHITE].szName, "opponent");
    EXPECT_EQ(h.sPlayer[WHITE].uRating, 1800u);
    EXPECT_FALSE(h.sPlayer[WHITE].fIsComputer);
    EXPECT_EQ(GetMyColor(), BLACK);
    EXPECT_EQ(GetOpponentsColor(), WHITE);
    // Force and analyze mode count as black.
    g_Options.eGameMode = GAME_MODE_ANALYZE;
    EXPECT_EQ(GetMyColor(), BLACK);
}

TEST_F(GameList, DumpGameListPrintsTwoColumns) {
    PlayAll({"e4", "e5", "Nf3"});
    // White made the last move, so its row ends with a tab and an empty black column.
    EXPECT_EQ(CaptureTrace(DumpGameList), "\twhite\tblack\n\t-----\t-----\n 1.\te4\te5\n 2.\tNf3\t\n");
    ASSERT_TRUE(SetRootPosition("4k3/8/8/8/8/8/4p3/4K3 b - - 0 1"));
    PlayAll({"Kd7", "Kxe2", "Kc6"});
    // Black moves first here, so Kd7 stands alone without a number, and numbering starts with
    // White's Kxe2.
    EXPECT_EQ(CaptureTrace(DumpGameList), "\twhite\tblack\n\t-----\t-----\nKd7\n 1.\tKxe2\tKc6\n\n");
    FreeGameList();
    EXPECT_EQ(CaptureTrace(DumpGameList), "\twhite\tblack\n\t-----\t-----\n\n");
}

TEST_F(GameList, MakeStatusLineNamesTheSideAndMove) {
    g_Options.fStatusLine = TRUE;
    g_Options.fXboard = FALSE;
    EXPECT_EQ(CaptureTrace(MakeStatusLine), "_white(move 1)_\n");
    PlayAll({"e4"});
    EXPECT_EQ(CaptureTrace(MakeStatusLine), "_black(move 1)_\n");
    g_Options.fPonderingNow = TRUE;
    // The text is parsed against the root after e4, where it is Black's turn, so e5 is read as
    // Black's move.
    g_Options.mvMoveToPonder = ParseMoveSan("e5", GetRootPosition());
    EXPECT_EQ(CaptureTrace(MakeStatusLine), "_[pondering e5] black(move 1)_\n");
    // Either switch alone silences the line: first fXboard on with the status line enabled, then
    // fStatusLine off with fXboard off.
    g_Options.fXboard = TRUE;
    EXPECT_EQ(CaptureTrace(MakeStatusLine), "");
    g_Options.fXboard = FALSE;
    g_Options.fStatusLine = FALSE;
    EXPECT_EQ(CaptureTrace(MakeStatusLine), "");
}

TEST_F(GameList, CleanupStringKeepsPlainCharacters) {
    // Outer white space goes, as do the angle brackets and the at sign, while letters, commas,
    // dots, parentheses and inner blanks stay.
    EXPECT_STREQ(CleanupString("  \tSmith, J. (GM) <x@y>\n"), "Smith, J. (GM) xy");
    const std::string sLong(1000, 'a');
    // The result is cut at 255 characters, however long the input is.
    EXPECT_EQ(strlen(CleanupString(sLong.c_str())), 255u);
}

}  // namespace
