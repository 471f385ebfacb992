// Book building: PGN games counted per position and move, straining,
// sorting, merging with the old book, and every exit path of the import.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "book/book.h"
#include "book/learn.h"
#include "control/main.h"
#include "book_support.h"
#include "position/gamelist.h"
#include "position_support.h"
#include "search/hash.h"
#include "system/unix.h"
#include "system/util.h"

namespace {

// Imports small PGN files into a book in the working directory and compares the result, record by
// record, with a model that the test helpers work out from the same games. Further tests make the
// import fail or wait and check that the old book keeps its bytes and that no temporary file stays
// behind. The fixture gives the import a small counting table and hash table and checks after each
// direct import that both are in their resting state. The last two tests skip the import and run
// the sort and the slot search on arrays of their own.
const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const uint32_t HASH_ENTRIES = 1024;

// Learn calls the import function directly and checks the tables afterwards. ImportCommand goes
// through the console command instead, which picks the threshold itself and takes the lock on the
// book's folder.
class BookLearn : public BookTest {
   protected:
    void SetUp() override {
        BookTest::SetUp();
        g_uMemBookSize = 1u << 16;
        g_Options.uHashEntries = HASH_ENTRIES;
        // The hash table is dropped and built again so that it takes the size just set in the
        // options. Learn later compares the size with this one, so a rebuild with any other size
        // would show.
        CleanupHashSystem();
        ASSERT_TRUE(InitializeHashSystem());
    }
    void TearDown() override {
        // The hash table is released while the fixture's own state is still in place, in the
        // reverse order of SetUp.
        CleanupHashSystem();
        BookTest::TearDown();
    }
    // The import as "book import" starts it, with its messages.
    std::string Learn(const std::string &sPgn, uint32_t uThreshold, FLAG *pfResult = nullptr) {
        FLAG fResult = FALSE;
        std::string sOut = CaptureTrace([&] { fResult = LearnPgnOpenings(sPgn.c_str(), uThreshold); });
        // The result is optional because most tests judge the import by its messages and the book
        // it leaves.
        if (pfResult != nullptr) *pfResult = fResult;
        // Every path leaves the hash table rebuilt and no import book behind.
        EXPECT_FALSE(MemBookExists());
        EXPECT_EQ(g_uMemBookCount, 0u);
        EXPECT_NE(g_pHashTable, nullptr);
        // The size is compared as well as the pointer, so a table rebuilt smaller than before does
        // not pass.
        EXPECT_EQ(g_uHashTableSizeEntries, HASH_ENTRIES);
        return sOut;
    }
    std::string Pgn(const char *szName) { return BookDataPath(szName); }
};

// A PGN file of the given games (movetext and result each).
std::string WritePgn(const std::string &sName, const std::vector<std::pair<std::string, std::string>> &games) {
    std::string s;
    for (const auto &[sMoves, sResult] : games) {
        // The result goes both into the tag and behind the moves, as PGN has it. The pair "1. e4"
        // and "1-0" gives a Result tag with 1-0 and the movetext "1. e4 1-0".
        s += "[Event \"x\"]\n[Result \"" + sResult + "\"]\n\n" + sMoves + " " + sResult + "\n\n";
    }
    WriteFileBytes(sName, s);
    return sName;
}

// Names of temporary books left in the working directory.
std::vector<std::string> TempBooks() {
    std::vector<std::string> v;
    for (const auto &entry : std::filesystem::directory_iterator(".")) {
        const std::string sName = entry.path().filename().string();
        // rfind with position 0 can match only at the start of the name, so this asks whether the
        // name begins with the prefix.
        if (sName.rfind(TEMP_BOOK_PREFIX, 0) == 0) v.push_back(sName);
    }
    return v;
}

// The "book import" command line, as the console gives it.
std::string ImportCommand(const std::string &sPgn) {
    // The command gets a copy, so the pointer it holds is not the official root itself.
    POSITION pos = *GetRootPosition();
    return CaptureTrace([&] {
        // The file name reaches the import as the third argument, so the text of the line need not
        // contain it.
        char szLine[] = "book import x";
        std::string sPath = sPgn;
        // argv needs writable pointers, but the first two point to string literals, which nothing
        // may write to. The path has its own string.
        char *argv[] = {const_cast<char *>("book"), const_cast<char *>("import"), sPath.data()};
        BookCommand(szLine, 3, argv, &pos);
    });
}

// Progress lines end in a carriage return; the rest are whole lines.
std::vector<std::string> MessageLines(const std::string &sOut) {
    std::vector<std::string> v;
    std::string sLine;
    for (char ch : sOut) {
        if (ch == '\r') {
            sLine.clear();
        } else if (ch == '\n') {
            v.push_back(sLine);
            sLine.clear();
        } else {
            sLine += ch;
        }
    }
    return v;
}

TEST_F(BookLearn, ANewBookKeepsThePairsOfMoreThanOneGame) {
    const std::string sOut = Learn(Pgn("book_a.pgn"), 1);
    // The complaint of VerifyBook is part of a successful run here: there is no old book to open,
    // so the merge has only the new lines to write.
    const std::vector<std::string> expected = {"Stage 1: reading and parsing PGN",
                                               "Straining out unpopular positions to compact buffer...",
                                               "Stage 2: Compacting the book.",
                                               "Compacting the opening book... one moment.",
                                               "Stage 3: Sorting the book.",
                                               "VerifyBook: Can't open book.bin for read/write.",
                                               "Merging book lines and writing to disk...",
                                               "Book successfully built."};
    EXPECT_EQ(MessageLines(sOut), expected);
    const std::vector<BOOK_ENTRY> book = ReadBook("book.bin");
    ExpectSameBook(book, ModelBook(ModelOfPgn(Pgn("book_a.pgn")), 1));
    // By hand: 1.e4 in six counted games, +2 =2 -2 for White; 1.d4 and 1.f3 once each are strained.
    const BOOK_ENTRY e4 = RecordFor(START, "e2e4", 0, 0, 0);
    auto it = std::find_if(book.begin(), book.end(),
                           [&](const BOOK_ENTRY &e) { return e.u64Sig == e4.u64Sig && IS_SAME_MOVE(e.mv, e4.mv); });
    ASSERT_NE(it, book.end());
    EXPECT_EQ(uint64_t{it->u64NextSig}, uint64_t{e4.u64NextSig});
    EXPECT_EQ(it->uWins, 2u);
    EXPECT_EQ(it->uDraws, 2u);
    EXPECT_EQ(it->uLosses, 2u);
    // One record for the starting position is left: 1.d4 and 1.f3 have one game each, which does
    // not exceed the threshold of 1.
    EXPECT_EQ(std::count_if(book.begin(), book.end(), [&](const BOOK_ENTRY &e) { return e.u64Sig == e4.u64Sig; }), 1);
    EXPECT_EQ(TempBooks(), std::vector<std::string>{});
    struct stat st;
    ASSERT_EQ(stat("book.bin", &st), 0);
    // The mask drops the file type that st_mode also carries. What remains lets the owner write
    // and everyone read.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(BookLearn, AnExistingBookKeepsEveryCountedPair) {
    // An empty file is a valid book without records, so the merge adds nothing and the book equals
    // the model. With threshold 0 even pairs of a single game stay.
    WriteFileBytes("book.bin", "");
    Learn(Pgn("book_a.pgn"), 0);
    ExpectSameBook(ReadBook("book.bin"), ModelBook(ModelOfPgn(Pgn("book_a.pgn")), 0));
}

TEST_F(BookLearn, RandomGamesInManyShapesMatchTheModel) {
    // Games that do not replay in full (castling with zeros, "e.p.") are left out.
    Learn(Pgn("games.pgn"), 1);
    ExpectSameBook(ReadBook("book.bin"), ModelBook(ModelOfPgn(Pgn("games.pgn")), 1));
    // The book is emptied again, otherwise the second import would add its counts to those of the
    // first.
    WriteFileBytes("book.bin", "");
    Learn(Pgn("games.pgn"), 0);
    ExpectSameBook(ReadBook("book.bin"), ModelBook(ModelOfPgn(Pgn("games.pgn")), 0));
}

TEST_F(BookLearn, ASecondImportAddsCountsAndKeepsFlags) {
    WriteFileBytes("book.bin", "");
    Learn(Pgn("book_a.pgn"), 0);
    std::vector<BOOK_ENTRY> oldBook = ReadBook("book.bin");
    ASSERT_GT(oldBook.size(), 10u);
    // Flags of the old book survive the merge and are ORed into merged records.
    for (size_t u = 0; u < oldBook.size(); u += 3) oldBook[u].bvFlags = (u % 2) ? BOOK_FLAG_NEVER_PLAY : 0x80000000u;
    WriteBook("book.bin", oldBook);
    Learn(Pgn("book_b.pgn"), 0);
    const std::vector<BOOK_ENTRY> expected = MergedBooks(oldBook, ModelBook(ModelOfPgn(Pgn("book_b.pgn")), 0));
    ExpectSameBook(ReadBook("book.bin"), expected);
    // Both files contribute: some pairs were merged, some are new, some only old.
    EXPECT_GT(expected.size(), oldBook.size());
    const BOOK_ENTRY e4 = RecordFor(START, "e2e4", 0, 0, 0);
    for (const BOOK_ENTRY &e : ReadBook("book.bin")) {
        if (e.u64Sig == e4.u64Sig && IS_SAME_MOVE(e.mv, e4.mv)) {
            // book_a gives e4 the counts +2 =2 -2 and book_b adds one win and one draw, which
            // makes +3 =3 -2.
            EXPECT_EQ(e.uWins, 3u);
            EXPECT_EQ(e.uDraws, 3u);
            EXPECT_EQ(e.uLosses, 2u);
        }
    }
}

TEST_F(BookLearn, MergedCountsStopAtTheirLargestValue) {
    WriteBook("book.bin", {RecordFor(START, "e2e4", UINT32_MAX, UINT32_MAX - 1, 7, BOOK_FLAG_PLAY_AT_ONCE)});
    // Two wins meet a counter that is already full, where plain addition would wrap to 1. One draw
    // lifts its counter from one below the limit exactly to it, and the losses stay 7.
    const std::string sPgn = WritePgn("e4.pgn", {{"1. e4", "1-0"}, {"1. e4", "1-0"}, {"1. e4", "1/2-1/2"}});
    Learn(sPgn, 0);
    ExpectSameBook(ReadBook("book.bin"), {RecordFor(START, "e2e4", UINT32_MAX, UINT32_MAX, 7, BOOK_FLAG_PLAY_AT_ONCE)});
}

TEST_F(BookLearn, GamesWithoutAResultCountNothing) {
    // The old record carries a flag and three different counts, so any change to it would show in
    // the bytes. The import still reports success, since a file without results is no error.
    WriteBook("book.bin", {RecordFor(START, "e2e4", 1, 2, 3, BOOK_FLAG_REMOVED)});
    const std::string sBefore = ReadFileBytes("book.bin");
    const std::string sPgn = WritePgn("noresult.pgn", {{"1. e4 e5 2. Nf3 Nc6", "*"}, {"1. d4 d5", "*"}});
    const std::string sOut = Learn(sPgn, 0);
    EXPECT_EQ(ReadFileBytes("book.bin"), sBefore);
    EXPECT_NE(sOut.find("Book successfully built.\n"), std::string::npos) << sOut;
}

TEST_F(BookLearn, WinsDrawsAndLossesBelongToTheMover) {
    WriteFileBytes("book.bin", "");
    // The same result counts differently for the two sides. In the game won by White, e4 and Nf3
    // are wins and e5 is a loss; in the one won by Black, c4 is a loss and c5 a win. Seven
    // half-moves give seven records.
    const std::string sPgn =
        WritePgn("one.pgn", {{"1. e4 e5 2. Nf3", "1-0"}, {"1. d4 d5", "1/2-1/2"}, {"1. c4 c5", "0-1"}});
    Learn(sPgn, 0);
    const std::string AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
    const std::string AFTER_E5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2";
    const std::string AFTER_D4 = "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1";
    const std::string AFTER_C4 = "rnbqkbnr/pppppppp/8/8/2P5/8/PP1PPPPP/RNBQKBNR b KQkq - 0 1";
    ExpectSameBook(ReadBook("book.bin"),
                   Sorted({RecordFor(START, "e2e4", 1, 0, 0), RecordFor(AFTER_E4, "e7e5", 0, 0, 1),
                           RecordFor(AFTER_E5, "g1f3", 1, 0, 0), RecordFor(START, "d2d4", 0, 1, 0),
                           RecordFor(AFTER_D4, "d7d5", 0, 1, 0), RecordFor(START, "c2c4", 0, 0, 1),
                           RecordFor(AFTER_C4, "c7c5", 1, 0, 0)}));
}

TEST_F(BookLearn, AGameImportedTwiceIntoANewBookSurvives) {
    const std::string sPgn =
        WritePgn("twice.pgn", {{"1. e4 e5 2. Nf3 Nc6", "1-0"}, {"1. e4 e5 2. Nf3 Nc6", "1-0"}, {"1. d4 d5", "1-0"}});
    Learn(sPgn, 1);
    const std::vector<BOOK_ENTRY> book = ReadBook("book.bin");
    ASSERT_EQ(book.size(), 4u);
    for (const BOOK_ENTRY &e : book) EXPECT_EQ(e.uWins + e.uDraws + e.uLosses, 2u) << EntryText(e);
}

TEST_F(BookLearn, AFullTableStrainsAndStillWritesAnOrderedBook) {
    // 64 slots are far too few for these games, so the table fills up while reading and has to be
    // strained again and again.
    g_uMemBookSize = 64;
    WriteFileBytes("book.bin", "");
    const std::string sOut = Learn(Pgn("games.pgn"), 0);
    size_t uStrains = 0;
    for (const std::string &s : MessageLines(sOut))
        uStrains += (s == "Straining out unpopular positions to compact buffer...");
    // More than two strains show that the table filled during reading, beyond the passes at the
    // end.
    EXPECT_GT(uStrains, 2u);
    std::string sVerify;
    FLAG fGood = FALSE;
    sVerify = CaptureTrace([&] { fGood = VerifyBook("book.bin"); });
    EXPECT_TRUE(fGood) << sVerify;
    // Every record is a pair of the games, counting no more than the games hold.
    const BOOK_MODEL model = ModelOfPgn(Pgn("games.pgn"));
    const std::vector<BOOK_ENTRY> book = ReadBook("book.bin");
    EXPECT_GT(book.size(), 0u);
    // Everything written comes out of the table, so the book cannot hold more records than the
    // table has slots.
    EXPECT_LE(book.size(), 64u);
    // The games are summed per pair, so a pair written in several records is held to the model's
    // total too. Straining may lose games but must never invent them.
    std::map<BOOK_KEY, uint64_t> written;
    for (const BOOK_ENTRY &e : book) {
        auto it = model.find(KeyOf(e));
        ASSERT_NE(it, model.end()) << EntryText(e);
        EXPECT_EQ(uint64_t{e.u64NextSig}, it->second.u64NextSig);
        uint64_t &u = written[KeyOf(e)];
        u += e.uWins + e.uDraws + e.uLosses;
        EXPECT_LE(u, uint64_t{it->second.uWins} + it->second.uDraws + it->second.uLosses) << EntryText(e);
    }
}

TEST_F(BookLearn, AnEmptyBookNameCountsButWritesNothing) {
    // Without a name there is nowhere to write, so the import ends after the reading stage.
    g_Options.szBookFileName[0] = '\0';
    const std::string sOut = Learn(Pgn("book_a.pgn"), 1);
    EXPECT_EQ(MessageLines(sOut), std::vector<std::string>{"Stage 1: reading and parsing PGN"});
    EXPECT_EQ(TempBooks(), std::vector<std::string>{});
    EXPECT_FALSE(FileExists("book.bin"));
}

TEST_F(BookLearn, APgnFileThatCannotBeReadChangesNothing) {
    // A directory with a PGN name exists but cannot be read, which separates the two messages.
    ASSERT_EQ(mkdir("games.pgn", 0755), 0);
    struct {
        const char *szFile;
        const char *szMessage;
    } cases[] = {
        {"missing.pgn", "LearnPgnOpenings: file \"missing.pgn\" doesn't exist.\n"},
        {"games.pgn", "LearnPgnOpenings: Can't read file \"games.pgn\".\n"},
    };
    for (const auto &c : cases) {
        // The flag starts as TRUE so that FALSE can only come from the import.
        FLAG fResult = TRUE;
        EXPECT_EQ(Learn(c.szFile, 1, &fResult), c.szMessage);
        EXPECT_FALSE(fResult);
    }
    EXPECT_FALSE(FileExists("book.bin"));
}

TEST_F(BookLearn, ADamagedBookIsRefusedAndKeptByteForByte) {
    // All three records share the signature of the starting position, so only the move orders
    // them. Swapping the first two therefore breaks the order of moves and not that of signatures.
    const std::vector<BOOK_ENTRY> good = Sorted({RecordFor(START, "e2e4", 1, 0, 0), RecordFor(START, "a2a3", 1, 0, 0),
                                                 RecordFor(START, "d2d4", 5, 0, 0)});
    std::vector<BOOK_ENTRY> swapped = good;
    std::swap(swapped[0], swapped[1]);
    BOOK_ENTRY lower = good[0];
    // A signature one below the others, put last, is out of order at the third record.
    lower.u64Sig -= 1;
    struct {
        const char *szWhat;
        std::string sBytes;
        const char *szVerifyLine;
    } cases[] = {
        {"size", BookBytes(good) + "junk", "VerifyBook: Size of book is not a multiple of entry size.\n"},
        {"moves", BookBytes(swapped), "VerifyBook: Book moves out-of-order at index 1 (offset 36).\n"},
        {"signatures", BookBytes({good[0], good[1], lower}),
         "VerifyBook: Book signatures out-of-order at index 2 (offset 72).\n"},
    };
    for (const auto &c : cases) {
        WriteFileBytes("book.bin", c.sBytes);
        FLAG fResult = TRUE;
        const std::string sOut = Learn(Pgn("book_b.pgn"), 0, &fResult);
        EXPECT_EQ(sOut, std::string(c.szVerifyLine) + "Error (damaged book, nothing imported): book.bin\n") << c.szWhat;
        EXPECT_FALSE(fResult) << c.szWhat;
        EXPECT_EQ(ReadFileBytes("book.bin"), c.sBytes) << c.szWhat;
        EXPECT_EQ(TempBooks(), std::vector<std::string>{}) << c.szWhat;
    }
}

TEST_F(BookLearn, AnotherImportsTemporaryBookIsLeftAlone) {
    // Both names resemble the import's own temporary books, so clearing up by name pattern would
    // destroy them. The import may remove only the file it made itself.
    WriteFileBytes("tempbook-abcdef.bin", "another import is writing this");
    WriteFileBytes("tempbook.bin", "left over from an older engine");
    Learn(Pgn("book_a.pgn"), 1);
    ExpectSameBook(ReadBook("book.bin"), ModelBook(ModelOfPgn(Pgn("book_a.pgn")), 1));
    EXPECT_EQ(ReadFileBytes("tempbook-abcdef.bin"), "another import is writing this");
    EXPECT_EQ(ReadFileBytes("tempbook.bin"), "left over from an older engine");
}

TEST_F(BookLearn, ABookNamedLikeATemporaryBookIsMergedLikeAnyOther) {
    const std::vector<BOOK_ENTRY> book = {RecordFor(START, "e2e4", 1, 0, 0)};
    const std::vector<BOOK_ENTRY> expected = MergedBooks(book, ModelBook(ModelOfPgn(Pgn("book_a.pgn")), 0));
    // Both names look like temporary books, and the second also carries a folder part. Each one
    // starts from the same single record, so the same merged book is expected twice.
    for (const char *szName : {"tempbook.bin", "./tempbook-XXXXXX.bin"}) {
        WriteBook(szName, book);
        snprintf(g_Options.szBookFileName, sizeof(g_Options.szBookFileName), "%s", szName);
        const std::string sOut = Learn(Pgn("book_a.pgn"), 0);
        EXPECT_NE(sOut.find("Book successfully built.\n"), std::string::npos) << sOut;
        ExpectSameBook(ReadBook(szName), expected);
    }
}

TEST_F(BookLearn, ABookInAnotherFolderIsReplacedThere) {
    std::filesystem::create_directory("sub");
    snprintf(g_Options.szBookFileName, sizeof(g_Options.szBookFileName), "%s", "sub/book.bin");
    WriteFileBytes("sub/book.bin", "");
    Learn(Pgn("book_a.pgn"), 0);
    ExpectSameBook(ReadBook("sub/book.bin"), ModelBook(ModelOfPgn(Pgn("book_a.pgn")), 0));
    EXPECT_EQ(TempBooks(), std::vector<std::string>{});
    // Counting the entries of the folder gives 1, the book itself, so neither a temporary file nor
    // anything else stays beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("sub"), std::filesystem::directory_iterator()), 1);
}

TEST_F(BookLearn, AnImportWaitsForTheOneRunningOrGivesUpAtQuit) {
    WriteBook("book.bin", {RecordFor(START, "e2e4", 1, 0, 0)});
    const std::string sBefore = ReadFileBytes("book.bin");
    // Another import holds the folder, and the engine has been told to quit.
    int fdOther = OpenBookFolder("book.bin");
    ASSERT_GE(fdOther, 0);
    // The lock is held through this descriptor, and the import has to take the same lock on the
    // folder before it may touch the book.
    ASSERT_EQ(TryLockBookFolder(fdOther), 1);
    // The quit flag is set before the command runs, so the wait ends at once. Without it this call
    // would block, as nobody releases the lock yet.
    g_fExitProgram = 1;
    const std::string sOut = ImportCommand(Pgn("book_a.pgn"));
    g_fExitProgram = 0;
    EXPECT_EQ(MessageLines(sOut),
              std::vector<std::string>{"Error (another import into this book's folder is running): book.bin"});
    EXPECT_EQ(ReadFileBytes("book.bin"), sBefore);
    EXPECT_EQ(TempBooks(), std::vector<std::string>{});
    // The other import ends once this one has said that it waits (the log
    // shows it); this one then merges.
    FILE *pLog = fopen("watch.log", "w+b");
    ASSERT_NE(pLog, nullptr);
    FILE *pBefore = ExchangeLogFile(pLog);
    std::thread other([&] {
        // The number of rounds is bounded, so the lock is given up even if the message never
        // appears, and the test fails instead of hanging.
        for (int i = 0; i < 10000 && ReadFileBytes("watch.log").find("Waiting") == std::string::npos; i++) {
            SystemDeferExecution(1000);
        }
        // Closing the descriptor releases the lock and lets the waiting import go on.
        CloseBookFile(&fdOther);
    });
    const std::string sAfter = ImportCommand(Pgn("book_a.pgn"));
    // The thread uses fdOther by reference, so it must have ended before this function returns.
    other.join();
    // Putting the old log back returns the test's own one, which is then closed.
    fclose(ExchangeLogFile(pBefore));
    const std::vector<std::string> lines = MessageLines(sAfter);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Waiting for another import into the folder of book.bin to end...");
    EXPECT_EQ(lines.back(), "Book successfully built.");
    ExpectSameBook(ReadBook("book.bin"),
                   MergedBooks({RecordFor(START, "e2e4", 1, 0, 0)}, ModelBook(ModelOfPgn(Pgn("book_a.pgn")), 0)));
}

TEST_F(BookLearn, AWriteErrorLeavesTheBookAsItWas) {
    std::vector<BOOK_ENTRY> book;
    for (uint32_t u = 1; u <= 1000; u++) {
        BOOK_ENTRY e = RecordFor(START, "e2e4", u, 0, 0);
        // Signatures 1 to 1000 in rising order make a valid book without sorting, though no game
        // leads to these positions.
        e.u64Sig = u;
        book.push_back(e);
    }
    WriteBook("book.bin", book);
    const std::string sBefore = ReadFileBytes("book.bin");
    // Files may not grow past half the book: the merge's writes fail.
    struct rlimit sOld;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &sOld), 0);
    struct rlimit sSmall = sOld;
    // 1000 records of 36 bytes make 36000 bytes, so writing stops at 18000, and the merge has to
    // write more than that. Only the soft limit is lowered, so it can be raised again afterwards.
    sSmall.rlim_cur = sBefore.size() / 2;
    // A write past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write return an error that the import can handle.
    void (*pOldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &sSmall), 0);
    const std::string sOut = Learn(Pgn("book_a.pgn"), 0);
    // The limit goes back before anything else is written, since it holds for every file of the
    // process, the test's own output included.
    setrlimit(RLIMIT_FSIZE, &sOld);
    signal(SIGXFSZ, pOldHandler);
    EXPECT_NE(sOut.find("_BookToDisk: Error writing new book, aborting procedure.\n"), std::string::npos) << sOut;
    EXPECT_EQ(sOut.find("Book successfully built."), std::string::npos);
    EXPECT_EQ(ReadFileBytes("book.bin"), sBefore);
    EXPECT_EQ(TempBooks(), std::vector<std::string>{}) << "an unused temporary book goes";
}

TEST_F(BookLearn, AfterAProbeCreatedTheBookTheImportKeepsEveryPair) {
    POSITION pos = *GetRootPosition();
    // Probing for a move creates the missing book as an empty file. The command then takes it for
    // an existing book and keeps pairs of one game as well, hence threshold 0 in the model.
    CaptureTrace([&] { BookMove(&pos, BOOKMOVE_SELECT_MOVE); });
    ASSERT_TRUE(FileExists("book.bin"));
    std::string sOut = ImportCommand(Pgn("book_a.pgn"));
    EXPECT_NE(sOut.find("The opening book book.bin already exists, importing new lines\n"), std::string::npos);
    ExpectSameBook(ReadBook("book.bin"), ModelBook(ModelOfPgn(Pgn("book_a.pgn")), 0));
}

TEST_F(BookLearn, TheBuiltBookAnswersProbesWithTheGamesMoves) {
    WriteFileBytes("book.bin", "");
    Learn(Pgn("book_a.pgn"), 0);
    // The root is set anew so that the probe looks at the starting position, whatever the import
    // left there.
    CaptureTrace([] { ASSERT_TRUE(SetRootToInitialPosition()); });
    POSITION pos = *GetRootPosition();
    std::string sOut = CaptureTrace([&] { BookMove(&pos, BOOKMOVE_DUMP_MOVES); });
    // The first moves of the counted games: e4 six times, d4 and f3 once.
    EXPECT_NE(sOut.find(". e4   [+2 =2 -2]"), std::string::npos) << sOut;
    EXPECT_NE(sOut.find(". d4   [+1 =0 -0]"), std::string::npos) << sOut;
    EXPECT_NE(sOut.find(". f3   [+0 =0 -1]"), std::string::npos) << sOut;
    // The number of lines is fixed as well, so a fourth move in the dump would be noticed.
    EXPECT_EQ(std::count(sOut.begin(), sOut.end(), '\n'), 6) << sOut;
}

TEST(BookSort, SortsIntoBookOrderWhateverTheInput) {
    const uint32_t uSavedSize = g_uMemBookSize;
    std::mt19937_64 rng(11);
    // Sorts a copy and returns it, so the caller can compare it with its input. The global points
    // into that copy only during the sort. The last index is inclusive, so the array must not be
    // empty: size 0 would wrap to the largest index.
    auto check = [&](std::vector<BOOK_ENTRY> v, const char *szWhat) {
        g_pMemBook = v.data();
        QuickSortBook(0, static_cast<uint32_t>(v.size() - 1));
        g_pMemBook = nullptr;
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end(), [](const BOOK_ENTRY &a, const BOOK_ENTRY &b) {
            return CompareBookEntries(&a, &b) < 0;
        })) << szWhat;
        return v;
    };
    std::vector<BOOK_ENTRY> random(5000);
    for (BOOK_ENTRY &e : random) {
        e = BOOK_ENTRY{};
        // 300 signatures and 7 moves allow 2100 pairs, so 5000 entries are certain to contain
        // equal ones.
        e.u64Sig = rng() % 300 + 1;
        e.mv.uMove = static_cast<uint32_t>(rng() % 7);
        e.uWins = static_cast<uint32_t>(rng());
    }
    std::vector<BOOK_ENTRY> sorted = check(random, "random with duplicates");
    // Multisets ignore the order but count repetitions, so an entry lost or doubled by the sort
    // shows up. Wins are mixed in to tell entries of the same pair apart.
    std::multiset<uint64_t> before, after;
    for (const BOOK_ENTRY &e : random) before.insert((e.u64Sig << 32) ^ e.uWins ^ (uint64_t{e.mv.uMove} << 40));
    for (const BOOK_ENTRY &e : sorted) after.insert((e.u64Sig << 32) ^ e.uWins ^ (uint64_t{e.mv.uMove} << 40));
    EXPECT_EQ(before, after) << "sorting keeps every entry";
    // Already ordered and reversed inputs of the size a full import book holds in a run.
    std::vector<BOOK_ENTRY> ordered(200000);
    for (size_t u = 0; u < ordered.size(); u++) {
        ordered[u] = BOOK_ENTRY{};
        ordered[u].u64Sig = u + 1;
    }
    check(ordered, "ordered");
    std::reverse(ordered.begin(), ordered.end());
    check(ordered, "reversed");
    std::vector<BOOK_ENTRY> equal(200000, ordered[0]);
    check(equal, "all equal");
    g_uMemBookSize = uSavedSize;
}

TEST(BookHash, SlotsAreSearchedFromTheHomeOfTheHighHalfAndWrap) {
    const uint32_t uSavedSize = g_uMemBookSize;
    std::vector<BOOK_ENTRY> table(8, BOOK_ENTRY{});
    g_pMemBook = table.data();
    g_uMemBookSize = 8;
    BOOK_ENTRY key = {};
    // The high half ends in hex 7F, and modulo 8 that gives 7. The low half would give slot 5, so
    // the expected slot also shows which half is used.
    key.u64Sig = (uint64_t{0x1234567Fu} << 32) | 5;  // home slot 7
    key.mv.uMove = 9;
    // In an empty table the search stops at the home slot and returns it as the place for a new
    // entry.
    EXPECT_EQ(BookHashFind(&key), &table[7]);
    table[7] = key;
    // The same position with another move is a different pair, so slot 7 no longer matches and the
    // search moves on.
    table[7].mv.uMove = 10;
    EXPECT_EQ(BookHashFind(&key), &table[0]) << "the search wraps from the last slot to the first";
    table[0] = key;
    EXPECT_EQ(BookHashFind(&key), &table[0]);
    // No slot is free and none matches, so the search has to give up after one round of the 8
    // slots.
    for (BOOK_ENTRY &e : table) e.u64Sig = 77;
    EXPECT_EQ(BookHashFind(&key), nullptr) << "a full table is never searched forever";
    // The table is a local vector, so the global must not point to it after the test.
    g_pMemBook = nullptr;
    g_uMemBookSize = uSavedSize;
}

}  // namespace
