// The book probe: finding a position's run, weights, the candidate list,
// tournament mode, the random draw, flags, draws after a move, missing,
// empty and damaged files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "book/book.h"
#include "book/learn.h"
#include "book_support.h"
#include "moves_support.h"
#include "position/gamelist.h"
#include "position/generate.h"
#include "position/san.h"
#include "position_support.h"
#include "system/mersenne.h"
#include "system/unix.h"

namespace {

const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// A position that StartBook has no record for.
const std::string AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";

// What one probe gave: the move, the trace output and the standard error text. The two texts are
// kept apart because a failed open writes a line to each of them.
struct PROBE_RESULT {
    MOVE mv;
    std::string sOut;
    std::string sErr;
};

class BookProbe : public BookTest {
   protected:
    PROBE_RESULT Probe(const std::string &sFen, uint32_t uFlags) {
        POSITION pos = PositionFromFen(sFen);
        return ProbePosition(&pos, uFlags);
    }
    // Takes the position itself, so that a test can probe the root of a played game, whose earlier
    // positions matter for repetition. Probe builds a new position from the FEN instead.
    PROBE_RESULT ProbePosition(POSITION *pos, uint32_t uFlags) {
        PROBE_RESULT r = {};
        // Google Test allows one capture of standard error at a time, so each capture started here
        // must be ended by GetCapturedStderr before the next probe.
        testing::internal::CaptureStderr();
        r.sOut = CaptureTrace([&] { r.mv = BookMove(pos, uFlags); });
        r.sErr = testing::internal::GetCapturedStderr();
        return r;
    }
    // The short notation of a move depends on the position, which is built again here. The null
    // move is sorted out first and never reaches MoveToSan.
    std::string Text(const PROBE_RESULT &r, const std::string &sFen) {
        if (r.mv.uMove == NULLMOVE_WORD) return "none";
        POSITION pos = PositionFromFen(sFen);
        return MoveToSan(r.mv, &pos);
    }
    // Tournament mode is a global that changes which move is chosen, so a test that leaves it on
    // must not pass it to the next one.
    void TearDown() override {
        g_fTournamentMode = FALSE;
        BookTest::TearDown();
    }
};

// Three moves of the start position: e4 weighs 13, d4 1, Nf3 nothing.
std::vector<BOOK_ENTRY> StartBook() {
    return Sorted(
        {RecordFor(START, "e2e4", 10, 5, 5), RecordFor(START, "d2d4", 1, 0, 4), RecordFor(START, "g1f3", 1, 0, 5)});
}

TEST_F(BookProbe, DumpListsEveryRecordOfTheRunWithItsShare) {
    WriteBook("book.bin", StartBook());
    seedMT(1);
    const PROBE_RESULT r = Probe(START, BOOKMOVE_DUMP_MOVES);
    EXPECT_EQ(r.mv.uMove, NULLMOVE_WORD);
    char szHeader[80];
    snprintf(szHeader, sizeof(szHeader), " BookMove: List of moves in position 0x%llx:\n",
             static_cast<unsigned long long>(SigOfFen(START)));
    // The list follows the order in the file, that is, ascending move words, not weight. Shares
    // are percentages of the total: 1 of 14 is 7.143 and 13 of 14 is 92.857. Nf3 is listed too,
    // although its weight is 0.
    EXPECT_EQ(r.sOut, std::string(szHeader) +
                          "00. Nf3  [+1 =0 -5] \"\" @ 0.000\n"
                          "01. d4   [+1 =0 -4] \"\" @ 7.143\n"
                          "02. e4   [+10 =5 -5] \"\" @ 92.857\n"
                          " Total weight was 14.\n\n");
    EXPECT_EQ(r.sErr, "");
}

TEST_F(BookProbe, DumpAloneDrawsOneRandomNumber) {
    WriteBook("book.bin", StartBook());
    seedMT(7);
    Probe(START, BOOKMOVE_DUMP_MOVES);
    // If the dump used up exactly one number, the next one equals the second number after the same
    // seed, which is what the lines below compute.
    const uint32_t uAfterDump = randomMT();
    seedMT(7);
    randomMT();
    EXPECT_EQ(uAfterDump, randomMT());
}

TEST_F(BookProbe, WeightedChoiceFollowsTheRandomDraw) {
    const std::vector<BOOK_ENTRY> book = StartBook();
    WriteBook("book.bin", book);
    std::vector<uint64_t> weights;
    for (const BOOK_ENTRY &e : book) weights.push_back(BookEntryWeight(e.uWins, e.uDraws, e.uLosses));
    const uint64_t u64Total = 14;
    std::map<uint32_t, int> seen;
    for (uint32_t uSeed = 1; uSeed <= 60; uSeed += 2) {
        seedMT(uSeed);
        // The draw is predicted with the same generator. It runs from 1 to 14, and the loop below
        // walks the running sums 0, 1 and 14: a draw of 1 falls on d4, 2 to 14 on e4. Starting at
        // 1 and not 0 is what keeps the weightless first record from being chosen.
        const uint64_t u64Draw = randomMT() % u64Total + 1;
        size_t k = 0;
        for (uint64_t u64Sum = weights[0]; u64Sum < u64Draw; u64Sum += weights[++k]) {
        }
        // The prediction has used up a number, so the generator is set back; the probe then draws
        // the same one.
        seedMT(uSeed);
        const PROBE_RESULT r = Probe(START, BOOKMOVE_SELECT_MOVE);
        ASSERT_TRUE(IS_SAME_MOVE(r.mv, book[k].mv)) << "seed " << uSeed << " draw " << u64Draw;
        seen[book[k].mv.uMove]++;
    }
    EXPECT_EQ(seen.count(book[0].mv.uMove), 0u) << "a move of weight 0 is never chosen";
}

TEST_F(BookProbe, ChoicesFollowTheWeightsOverManyProbes) {
    const std::vector<BOOK_ENTRY> book = Sorted(
        {RecordFor(START, "e2e4", 6, 0, 0), RecordFor(START, "d2d4", 3, 0, 0), RecordFor(START, "c2c4", 1, 0, 0)});
    WriteBook("book.bin", book);
    std::map<std::string, int> count;
    const int iProbes = 1000;
    seedMT(2222);
    for (int i = 0; i < iProbes; i++) count[Text(Probe(START, BOOKMOVE_SELECT_MOVE), START)]++;
    EXPECT_EQ(count["none"], 0);
    // The expected counts are 600, 300 and 100. The tolerance of 50 is more than three standard
    // deviations (about 15.5 for e4), and the fixed seed makes each run give the same counts.
    EXPECT_NEAR(count["e4"], iProbes * 0.6, iProbes * 0.05);
    EXPECT_NEAR(count["d4"], iProbes * 0.3, iProbes * 0.05);
    EXPECT_NEAR(count["c4"], iProbes * 0.1, iProbes * 0.05);
}

TEST_F(BookProbe, TournamentModePlaysTheHeaviestAndTheEarlierOfEqualWeights) {
    WriteBook("book.bin", StartBook());
    g_fTournamentMode = TRUE;
    for (uint32_t uSeed : {1u, 2u, 3u}) {
        seedMT(uSeed);
        EXPECT_EQ(Text(Probe(START, BOOKMOVE_SELECT_MOVE), START), "e4");
    }
    // Equal weights: the record earlier in the file (the smaller move word) wins.
    const std::vector<BOOK_ENTRY> ties = Sorted(
        {RecordFor(START, "e2e4", 5, 0, 0), RecordFor(START, "d2d4", 5, 0, 0), RecordFor(START, "g1f3", 2, 0, 0)});
    WriteBook("book.bin", ties);
    // Where Nf3 sorts depends on its move word. If it comes first, with its 2 wins, the first of
    // the two heavy records is at index 1, otherwise at index 0.
    const BOOK_ENTRY *pFirstHeavy = (ties[0].uWins == 5) ? &ties[0] : &ties[1];
    EXPECT_TRUE(IS_SAME_MOVE(Probe(START, BOOKMOVE_SELECT_MOVE).mv, pFirstHeavy->mv));
    // No random number is drawn for a tournament choice.
    seedMT(9);
    Probe(START, BOOKMOVE_SELECT_MOVE);
    // Here the next number must equal the first after the seed; a dump, in contrast, uses one up.
    const uint32_t uNext = randomMT();
    seedMT(9);
    EXPECT_EQ(uNext, randomMT());
}

TEST_F(BookProbe, FlagsSkipARecordOrPlayItAtOnce) {
    // The heaviest move marked never-play or removed is passed over.
    for (uint32_t bvFlag : {BOOK_FLAG_NEVER_PLAY, BOOK_FLAG_REMOVED, BOOK_FLAG_NEVER_PLAY | BOOK_FLAG_PLAY_AT_ONCE}) {
        // With e4 out of the running, d4 is the only candidate, so every seed must give it
        // although the weights are 90 to 1. The third mask shows that never-play outranks
        // play-at-once when a record has both.
        WriteBook("book.bin", Sorted({RecordFor(START, "e2e4", 90, 0, 0, bvFlag), RecordFor(START, "d2d4", 1, 0, 0)}));
        for (uint32_t uSeed = 1; uSeed < 6; uSeed++) {
            seedMT(uSeed);
            EXPECT_EQ(Text(Probe(START, BOOKMOVE_SELECT_MOVE), START), "d4") << bvFlag;
        }
    }
    // Play-at-once wins even with weight 0 and in tournament mode, before the records after it.
    WriteBook("book.bin", Sorted({RecordFor(START, "g1f3", 0, 3, 0, BOOK_FLAG_PLAY_AT_ONCE),
                                  RecordFor(START, "e2e4", 90, 0, 0, BOOK_FLAG_PLAY_AT_ONCE)}));
    // Nf3 has no win and so weight 0, while e4 weighs 90 and has the same flag. Nf3 is earlier in
    // the file and must win by its place alone.
    g_fTournamentMode = TRUE;
    EXPECT_EQ(Text(Probe(START, BOOKMOVE_SELECT_MOVE), START), "Nf3");
    g_fTournamentMode = FALSE;
    EXPECT_EQ(Text(Probe(START, BOOKMOVE_SELECT_MOVE), START), "Nf3");
    // Dumping alone plays nothing at once: the whole list is printed.
    const PROBE_RESULT r = Probe(START, BOOKMOVE_DUMP_MOVES);
    EXPECT_EQ(r.mv.uMove, NULLMOVE_WORD);
    EXPECT_NE(r.sOut.find("01. e4   [+90 =0 -0]"), std::string::npos) << r.sOut;
}

TEST_F(BookProbe, APlayAtOnceMoveLeadingToADrawIsSkipped) {
    // Fifty-move count 99: a rook move draws, the pawn move does not.
    const std::string sFen = "4k3/8/8/8/8/8/4P3/4K2R w K - 99 80";
    WriteBook("book.bin",
              Sorted({RecordFor(sFen, "h1h2", 50, 0, 0, BOOK_FLAG_PLAY_AT_ONCE), RecordFor(sFen, "e2e3", 1, 0, 0)}));
    g_fTournamentMode = TRUE;
    // The rook move brings the count to 100, so neither its flag nor its 50 wins help it. A pawn
    // move sets the count back to 0, which leaves e3 as the one usable record.
    EXPECT_EQ(Text(Probe(sFen, BOOKMOVE_SELECT_MOVE), sFen), "e3");
}

TEST_F(BookProbe, OnTheMoveThatReachesTheFiftyMoveLimitOnlyAMateCounts) {
    // The mate on the move that reaches the limit is no draw; every other rook move is.
    const std::string sFen = "k7/8/1K6/8/8/8/8/7R w - - 99 100";
    WriteBook("book.bin", Sorted({RecordFor(sFen, "h1h2", 50, 0, 0), RecordFor(sFen, "h1h8", 1, 0, 0)}));
    g_fTournamentMode = TRUE;
    // Rh8 gives check along the eighth rank, and the king on b6 covers a7 and b7, so it is mate.
    // Rh2 weighs 50 times as much but only reaches the limit, so the draw test has to look at what
    // the move does and not just at the count.
    EXPECT_EQ(Text(Probe(sFen, BOOKMOVE_SELECT_MOVE), sFen), "Rh8");
    g_fTournamentMode = FALSE;
    for (uint32_t uSeed = 1; uSeed < 6; uSeed++) {
        seedMT(uSeed);
        EXPECT_EQ(Text(Probe(sFen, BOOKMOVE_SELECT_MOVE), sFen), "Rh8");
    }
}

TEST_F(BookProbe, AMoveRepeatingAPositionOfTheGameIsSkipped) {
    CaptureTrace([] {
        // The knights go out and back, which puts the start position on the board again with a
        // history behind it. Playing Nf3 once more would then bring back a position already seen
        // after the first move.
        for (const char *sz : {"Nf3", "Nf6", "Ng1", "Ng8"}) {
            const MOVE mv = ParseMoveSan(sz, GetRootPosition());
            ASSERT_TRUE(OfficiallyMakeMove(mv, 0)) << sz;
        }
    });
    WriteBook("book.bin", Sorted({RecordFor(START, "g1f3", 90, 0, 0), RecordFor(START, "e2e4", 1, 0, 0)}));
    g_fTournamentMode = TRUE;
    // The real root must be probed: a position built from the FEN of START has the same signature,
    // but not the moves just played.
    const PROBE_RESULT r = ProbePosition(GetRootPosition(), BOOKMOVE_SELECT_MOVE);
    EXPECT_EQ(Text(r, START), "e4");
}

TEST_F(BookProbe, TheAnnouncementNamesTheMoveAndItsRecord) {
    WriteBook("book.bin", StartBook());
    g_fTournamentMode = TRUE;
    g_Options.fAnnounceOpening = TRUE;
    PROBE_RESULT r = Probe(START, BOOKMOVE_SELECT_MOVE);
    EXPECT_EQ(r.sOut, "tellothers book move e4 [+10 =5 -5]\n");
    g_Options.fAnnounceOpening = FALSE;
    r = Probe(START, BOOKMOVE_SELECT_MOVE);
    EXPECT_EQ(r.sOut, "");
    EXPECT_EQ(Text(r, START), "e4");
    // No move, no announcement.
    g_Options.fAnnounceOpening = TRUE;
    r = Probe(AFTER_E4, BOOKMOVE_SELECT_MOVE);
    // The failed search is reported, and nothing follows it: the whole output is compared, so an
    // announcement of a null move would show up here.
    EXPECT_EQ(r.sOut, "BookMove: Signature not in book.\n");
}

TEST_F(BookProbe, OnlyWeightlessCandidatesGiveNoMoveAndNoList) {
    // Both records weigh 0, the first for want of a win and the second because nine losses stand
    // against one win. With a total of 0 there is nothing to draw from and no share to compute, so
    // even a dump prints nothing.
    WriteBook("book.bin", Sorted({RecordFor(START, "e2e4", 0, 5, 3), RecordFor(START, "d2d4", 1, 0, 9)}));
    for (uint32_t uFlags : {BOOKMOVE_SELECT_MOVE, BOOKMOVE_DUMP_MOVES, BOOKMOVE_SELECT_MOVE | BOOKMOVE_DUMP_MOVES}) {
        const PROBE_RESULT r = Probe(START, uFlags);
        EXPECT_EQ(r.mv.uMove, NULLMOVE_WORD);
        EXPECT_EQ(r.sOut, "");
    }
}

TEST_F(BookProbe, SignaturesOutsideTheBookAreNotFound) {
    // Many positions around the probed ones, so the search has somewhere to go.
    std::vector<BOOK_ENTRY> book;
    std::mt19937_64 rng(5);
    for (int i = 0; i < 200; i++) {
        BOOK_ENTRY e = RecordFor(START, "e2e4", 1, 0, 0);
        e.u64Sig = rng();
        book.push_back(e);
    }
    const uint64_t u64Start = SigOfFen(START);
    // Takes out any random record that happens to carry the probed signature, since the probe
    // would rightly find that one.
    book.erase(std::remove_if(book.begin(), book.end(), [&](const BOOK_ENTRY &e) { return e.u64Sig == u64Start; }),
               book.end());
    // One extra record near the bottom of the signature range and one at its very top, so the
    // failing search runs in a book that reaches either end.
    for (uint64_t u64Sig : {uint64_t{1}, ~uint64_t{0}}) {
        std::vector<BOOK_ENTRY> v = book;
        BOOK_ENTRY e = RecordFor(START, "e2e4", 1, 0, 0);
        e.u64Sig = u64Sig;
        v.push_back(e);
        WriteBook("book.bin", Sorted(v));
        const PROBE_RESULT r = Probe(START, BOOKMOVE_SELECT_MOVE);
        EXPECT_EQ(r.sOut, "BookMove: Signature not in book.\n");
        EXPECT_EQ(r.mv.uMove, NULLMOVE_WORD);
    }
}

TEST_F(BookProbe, RunsAtEitherEndAndSingleRecordBooksAreReadWhole) {
    const uint64_t u64Start = SigOfFen(START);
    std::vector<BOOK_ENTRY> others;
    // Neighbours at a distance of 2 and 3 on both sides: the first two sort before the run, the
    // last two after it. They are close enough that reading one record too far would pick up a
    // foreign one.
    for (uint64_t u : {u64Start - 3, u64Start - 2, u64Start + 2, u64Start + 3}) {
        BOOK_ENTRY e = RecordFor(START, "a2a3", 1, 0, 0);
        e.u64Sig = u;
        others.push_back(e);
    }
    const std::vector<BOOK_ENTRY> run = {RecordFor(START, "e2e4", 1, 0, 0), RecordFor(START, "d2d4", 1, 0, 0),
                                         RecordFor(START, "c2c4", 1, 0, 0)};
    struct {
        const char *szWhat;
        std::vector<BOOK_ENTRY> book;
        size_t uRun;
    } cases[] = {
        {"single record", {run[0]}, 1},
        {"run at the start", {run[0], run[1], run[2], others[2], others[3]}, 3},
        {"run at the end", {others[0], others[1], run[0], run[1], run[2]}, 3},
        {"run is the whole book", run, 3},
        {"run in the middle", {others[0], run[0], run[1], run[2], others[3]}, 3},
    };
    for (auto &c : cases) {
        WriteBook("book.bin", Sorted(c.book));
        const PROBE_RESULT r = Probe(START, BOOKMOVE_DUMP_MOVES);
        size_t uLines = 0;
        // The neighbours have the same counts as the run, so a foreign record would raise this
        // number as well. The search for "a3" below then tells that case from a run that was
        // counted wrongly.
        for (size_t u = r.sOut.find("[+1 =0 -0]"); u != std::string::npos; u = r.sOut.find("[+1 =0 -0]", u + 1)) {
            uLines++;
        }
        EXPECT_EQ(uLines, c.uRun) << c.szWhat << "\n" << r.sOut;
        EXPECT_EQ(r.sOut.find("a3"), std::string::npos) << c.szWhat << ": a record beyond the run was listed";
        EXPECT_EQ(r.sErr, "") << c.szWhat;
    }
}

TEST_F(BookProbe, RunsLongerThanAnyLegalPositionNeedAreWeighedWhole) {
    // Every start move five times over (equal neighbours): 100 records, the heaviest last.
    auto ctx = LightContext(START);
    GenerateMoves(ctx.get(), NULLMOVE, GENERATE_ALL_MOVES);
    std::vector<BOOK_ENTRY> book;
    for (const MOVE mv : LegalAmong(ctx.get(), CurrentMoves(ctx.get()))) {
        for (int i = 0; i < 5; i++) {
            BOOK_ENTRY e = RecordFor(START, MoveText(mv), 1, 0, 0);
            book.push_back(e);
        }
    }
    // Sorting puts the five copies of each move side by side, so the run is long but has no fault
    // in its order.
    book = Sorted(book);
    ASSERT_EQ(book.size(), 100u);
    // Done after sorting, so that the heaviest record is the last one read. A probe that kept just
    // the first part of the run would miss it. The total becomes 99 * 1 + 1000 = 1099.
    book.back().uWins = 1000;
    WriteBook("book.bin", book);
    g_fTournamentMode = TRUE;
    EXPECT_TRUE(IS_SAME_MOVE(Probe(START, BOOKMOVE_SELECT_MOVE).mv, book.back().mv));
    g_fTournamentMode = FALSE;
    const PROBE_RESULT r = Probe(START, BOOKMOVE_DUMP_MOVES);
    EXPECT_NE(r.sOut.find("\n99. "), std::string::npos) << r.sOut;
    EXPECT_NE(r.sOut.find(" Total weight was 1099.\n"), std::string::npos) << r.sOut;
}

TEST_F(BookProbe, AMissingBookIsCreatedEmptyAndAnEmptyNameOpensNothing) {
    PROBE_RESULT r = Probe(START, BOOKMOVE_SELECT_MOVE);
    // The first probe of a missing book makes the file and then finds it empty, so the message
    // speaks of an empty book and not of a failed open.
    EXPECT_EQ(r.sOut, "BookFindSig: Opening book \"book.bin\" is empty.\n");
    ASSERT_TRUE(FileExists("book.bin"));
    EXPECT_EQ(ReadFileBytes("book.bin"), "");
    struct stat st;
    ASSERT_EQ(stat("book.bin", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));

    g_Options.szBookFileName[0] = '\0';
    r = Probe(START, BOOKMOVE_SELECT_MOVE);
    EXPECT_EQ(r.sOut, "BookMove: Could not open the book file.\n");
    // An empty name is refused without a line on standard error, unlike the directory below, where
    // _BookOpen reports the failure there as well.
    EXPECT_EQ(r.sErr, "");

    ASSERT_EQ(mkdir("adir", 0755), 0);
    snprintf(g_Options.szBookFileName, sizeof(g_Options.szBookFileName), "adir");
    r = Probe(START, BOOKMOVE_SELECT_MOVE);
    EXPECT_EQ(r.sOut, "BookMove: Could not open the book file.\n");
    EXPECT_EQ(r.sErr, "_BookOpen: Failed to open book \"adir\".\n");
}

TEST_F(BookProbe, AReadOnlyBookIsStillABook) {
    WriteBook("book.bin", StartBook());
    // Without write permission an ordinary user cannot open the file for reading and writing, so
    // the probe has to make do with read access.
    ASSERT_EQ(chmod("book.bin", 0444), 0);
    g_fTournamentMode = TRUE;
    EXPECT_EQ(Text(Probe(START, BOOKMOVE_SELECT_MOVE), START), "e4");
}

TEST_F(BookProbe, ABookOfThirtySevenBytesCountsAsEmpty) {
    // One whole record and one extra byte. The record is intact and belongs to the probed
    // position, yet it is not used: a size that is no multiple of 36 at this length counts as no
    // entries.
    WriteFileBytes("book.bin", BookBytes({RecordFor(START, "e2e4", 1, 0, 0)}) + "x");
    const PROBE_RESULT r = Probe(START, BOOKMOVE_SELECT_MOVE);
    EXPECT_EQ(r.sOut,
              "_BookCount: Size is 37... not a mult of 36!\n"
              "BookFindSig: Opening book \"book.bin\" is empty.\n");
    EXPECT_EQ(r.mv.uMove, NULLMOVE_WORD);
}

TEST_F(BookProbe, NoProbeWhileABookIsBeingBuilt) {
    WriteBook("book.bin", StartBook());
    // One slot is enough, since the probe refuses once a book is in memory. It comes from
    // SystemAllocateMemory because FreeMemBook gives it back, which happens before the checks so
    // that no later probe finds it.
    g_pMemBook = static_cast<BOOK_ENTRY *>(SystemAllocateMemory(sizeof(BOOK_ENTRY)));
    const PROBE_RESULT r = Probe(START, BOOKMOVE_SELECT_MOVE);
    FreeMemBook();
    EXPECT_EQ(r.sOut, "Cannot probe the book while its still being built!\n");
    EXPECT_EQ(r.mv.uMove, NULLMOVE_WORD);
}

// A damaged file never crashes the probe: it answers with a legal move or
// with no move, and says something either way.
TEST_F(BookProbe, DamagedAndHostileFilesGiveAnErrorLineOrALegalMove) {
    const uint64_t u64Start = SigOfFen(START);
    const BOOK_ENTRY e4 = RecordFor(START, "e2e4", 3, 1, 1), d4 = RecordFor(START, "d2d4", 2, 0, 0);
    // This helper and the two after it take the record by value and return a changed copy, so e4
    // and d4 stay intact for the other cases.
    auto withSig = [](BOOK_ENTRY e, uint64_t u64Sig) {
        e.u64Sig = u64Sig;
        return e;
    };
    auto withMove = [](BOOK_ENTRY e, uint32_t uMove) {
        e.mv.uMove = uMove;
        return e;
    };
    auto withCounts = [](BOOK_ENTRY e, uint32_t w, uint32_t d, uint32_t l) {
        e.uWins = w;
        e.uDraws = d;
        e.uLosses = l;
        return e;
    };
    std::mt19937_64 rng(99);
    std::string sRandom;
    // 1440 bytes are exactly 40 records, so this passes the size check and reaches the search.
    // With "abc" added it becomes 1443 and must be reported by size.
    for (int i = 0; i < 36 * 40; i++) sRandom += static_cast<char>(rng());
    std::vector<BOOK_ENTRY> hostileRun;
    for (int i = 0; i < 300; i++) {
        // Every record has the signature of the probed position and random content otherwise. As
        // the case sorts them, no order fault ends the probe early, and the random moves, counts
        // and flags themselves have to be dealt with.
        BOOK_ENTRY e = withSig(
            withCounts(e4, static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng())),
            u64Start);
        e.mv.uMove = static_cast<uint32_t>(rng());
        e.bvFlags = static_cast<uint32_t>(rng());
        hostileRun.push_back(e);
    }
    // Two real moves with extreme counts join the noise, so the run also contains records whose
    // move is legal and whose weight is as large as the counts permit.
    hostileRun.push_back(withCounts(e4, UINT32_MAX, UINT32_MAX, UINT32_MAX));
    hostileRun.push_back(withCounts(d4, UINT32_MAX, 0, 1));

    struct {
        const char *szWhat;
        std::string sBytes;
        const char *szExpectedLine;  // a line the output must hold, or nullptr
    } cases[] = {
        {"descending signatures",
         BookBytes({withSig(e4, u64Start + 9), withSig(e4, u64Start + 5), e4, withSig(e4, u64Start - 5),
                    withSig(e4, u64Start - 9)}),
         "BookFindSig: Book signatures out-of-order near entry"},
        {"a larger signature before the run", BookBytes({withSig(e4, u64Start + 1), e4, d4}),
         "BookFindSig: Book signatures out-of-order near entry 0."},
        {"a smaller signature after the run", BookBytes({e4, d4, withSig(e4, u64Start - 1)}),
         "BookFindSig: Book signatures out-of-order near entry"},
        {"moves out of order in the run",
         BookBytes(e4.mv.uMove > d4.mv.uMove ? std::vector{e4, d4} : std::vector{d4, e4}),
         "BookMove: Book moves out-of-order at entry 1."},
        {"random bytes", sRandom, nullptr},
        {"random bytes and a truncated record", sRandom + "abc", "_BookCount: Size is 1443... not a mult of 36!"},
        {"all zero", std::string(36 * 10, '\0'), "BookMove: Signature not in book."},
        {"null move word", BookBytes({withMove(e4, 0)}), "BookMove: Entry 0 holds move 0x00000000"},
        {"squares off the board", BookBytes({withMove(e4, 0x0003FF88u)}), "BookMove: Entry 0 holds move 0x0003ff88"},
        {"play at once on a move that is no move", BookBytes({[&] {
             BOOK_ENTRY e = withMove(e4, 0x00037777u);
             e.bvFlags = BOOK_FLAG_PLAY_AT_ONCE;
             return e;
         }()}),
         "which is not legal here."},
        {"hostile run", BookBytes(Sorted(hostileRun)), nullptr},
        {"counts at their largest",
         BookBytes(
             Sorted({withCounts(e4, UINT32_MAX, UINT32_MAX, UINT32_MAX), withCounts(d4, UINT32_MAX, 0, UINT32_MAX)})),
         nullptr},
    };
    // The legal moves come from the move generator and not from the book code, so the answers are
    // judged by a separate source.
    auto legal = [&] {
        auto ctx = LightContext(START);
        GenerateMoves(ctx.get(), NULLMOVE, GENERATE_ALL_MOVES);
        return MoveSet(LegalAmong(ctx.get(), CurrentMoves(ctx.get())));
    }();
    for (const auto &c : cases) {
        for (FLAG fTournament : {FALSE, TRUE}) {
            g_fTournamentMode = fTournament;
            WriteFileBytes("book.bin", c.sBytes);
            // Selection is asked for in both rounds, since a dump alone returns the null move by
            // design and would tell nothing about the choice.
            for (uint32_t uFlags : {BOOKMOVE_SELECT_MOVE, BOOKMOVE_DUMP_MOVES | BOOKMOVE_SELECT_MOVE}) {
                const PROBE_RESULT r = Probe(START, uFlags);
                if (r.mv.uMove == NULLMOVE_WORD) {
                    // No move is an acceptable answer to a damaged file, silence is not: the
                    // reason has to appear in the trace or on standard error.
                    EXPECT_FALSE(r.sOut.empty() && r.sErr.empty()) << c.szWhat;
                } else {
                    // Flag bits are masked off before the lookup, so the comparison rests on the
                    // rest of the move word and not on how the book or the generator marks it.
                    EXPECT_EQ(legal.count(r.mv.uMove & MOVE_MASK_NO_FLAGS), 1u) << c.szWhat;
                }
                if (c.szExpectedLine != nullptr) {
                    EXPECT_NE(r.sOut.find(c.szExpectedLine), std::string::npos) << c.szWhat << "\n" << r.sOut;
                }
            }
            EXPECT_EQ(ReadFileBytes("book.bin"), c.sBytes) << c.szWhat << ": a probe changes no file";
        }
    }
}

}  // namespace
