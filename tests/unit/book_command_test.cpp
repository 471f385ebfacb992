// The "book" command: help, subcommands by their first letters, the book's
// name, tournament mode, the dumps, the import's checks, the learning file
// and the scan for mating games.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "book/book.h"
#include "book/learn.h"
#include "book_support.h"
#include "control/command.h"
#include "eval_support.h"
#include "pipe_watchdog.h"
#include "position/gamelist.h"
#include "position_support.h"
#include "system/unix.h"

namespace {

// Feeds typed lines to BookCommand and compares the captured messages, the files in the working
// directory and the global settings with what each line should cause. The fixture splits a line
// into tokens as the console would and passes the official root position along. Book files,
// learning files and opening names are prepared by the tests themselves, so an expected text can
// be worked out from a few records. Since the command keeps its state in globals, the order of
// lines within a test matters.
const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const std::string AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";

class BookCommandTest : public BookTest {
   protected:
    // Tournament mode and the opening names are globals that would leak into the next test, so
    // they are reset before the base fixture cleans up.
    void TearDown() override {
        g_fTournamentMode = FALSE;
        CleanupOpeningBook();
        BookTest::TearDown();
    }
    // Runs the line as the parser hands it over: tokens, their count, the official root.
    std::string Book(const std::string &sLine) {
        std::vector<char> line(sLine.begin(), sLine.end());
        line.push_back('\0');
        // The copy is made before TokenizeLine gets the writable buffer, so the command receives
        // the full text whatever tokenizing does to the other one.
        std::vector<char> input = line;
        char *argv[MAX_ARGS];
        const uint32_t argc = TokenizeLine(line.data(), argv);
        return CaptureTrace([&] { BookCommand(input.data(), argc, argv, GetRootPosition()); });
    }
};

// A list of opening names for the test, freed by CleanupOpeningBook.
void InstallOpeningNames(const std::vector<std::pair<uint64_t, std::string>> &names) {
    // There is room for one entry past the names, which the loop leaves as the allocation made it:
    // two names take three entries.
    g_pOpeningNames = static_cast<OPENING_NAME *>(SystemAllocateMemory(sizeof(OPENING_NAME) * (names.size() + 1)));
    for (size_t u = 0; u < names.size(); u++) {
        g_pOpeningNames[u].u64Sig = names[u].first;
        // The name is duplicated because the caller's list is a temporary that is gone after the
        // call.
        g_pOpeningNames[u].szName = SystemStrDup(names[u].second.c_str());
    }
}

// Builds one 24-byte record of the learning file: the signature in 8 bytes, then four 4-byte
// words, lowest byte first. Signature 5 becomes a byte 5 and seven zero bytes. Shifting the bytes
// out keeps the layout independent of the host's byte order. The fourth word appears in none of
// the expected dumps.
std::string LearnRecord(uint64_t u64Sig, uint32_t ww, uint32_t dr, uint32_t bw) {
    std::string s;
    for (int i = 0; i < 8; i++) s += static_cast<char>(u64Sig >> (8 * i));
    for (uint32_t u : {ww, dr, bw, 0xDEADBEEFu}) {
        for (int i = 0; i < 4; i++) s += static_cast<char>(u >> (8 * i));
    }
    return s;
}

TEST_F(BookCommandTest, WithoutASubcommandItListsThem) {
    EXPECT_EQ(Book("book"),
              "Available opening book commands:\n\n"
              "    book name          : set opening book file\n"
              "    book import        : import PGN or EDT data to book file\n"
              "    book dump learning : show book learning\n"
              "    book dump moves    : show book moves in current position\n"
              "    book edit          : edit book moves in current position\n"
              "    book tourn         : view / toggle tournament mode\n"
              "    book openings      : read opening line names PGN file\n"
              "    book hackhack      : read PGN files looking for mate\n"
              "\n");
}

// A subcommand counts once enough of its letters are there: "tourn" is known and "tour" is not,
// "name" is and "nam" is not. Letters after that are ignored, as in "NAMES". An unknown word
// prints nothing, so an empty expected text stands for silence, not for an error message.
TEST_F(BookCommandTest, SubcommandsAreKnownByTheirFirstLettersInAnyCase) {
    struct {
        const char *szLine;
        std::string sOut;
    } const cases[] = {
        {"book name", "Usage: book name <required-filename>\n"},
        {"book NAMES", "Usage: book name <required-filename>\n"},
        {"book nam", ""},
        {"book edit", ""},
        {"book edit e4", ""},
        {"book frobnicate", ""},
        {"book import", "Usage: book import <required-filename>\n"},
        {"book Imp", ""},
        {"book hackhack", "Usage: book hackhack <required-filename>\n"},
        {"book openings", "Usage: book openings <required-filename>\n"},
        {"book openings nowhere.pgn", "Error (file doesn't exist): nowhere.pgn\n"},
        {"book dump",
         "Available book dump commands:\n    book dump learning : show book learning\n    book dump moves    : "
         "show book moves in currentposition\n\n"},
        {"book tourn", "Tournament mode is currently FALSE.\n"},
        {"book TOURNAMENTMODE", "Tournament mode is currently FALSE.\n"},
        {"book tour", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(Book(c.szLine), c.sOut) << c.szLine;
    // An empty file that exists gives no message, which shows that the error above depends on the
    // file being absent.
    WriteFileBytes("names.pgn", "");
    EXPECT_EQ(Book("book openings names.pgn"), "");
}

TEST_F(BookCommandTest, NameSetsTheBookFileKeepingAtMost255Characters) {
    EXPECT_EQ(Book("book name other.bin"), "Opening book name set to \"other.bin\"\n");
    EXPECT_STREQ(g_Options.szBookFileName, "other.bin");
    // 300 characters are given and 255 kept, both in the message and in the stored option, which
    // shows that the echo is printed from the shortened name.
    const std::string sLong(300, 'b');
    EXPECT_EQ(Book("book name " + sLong), "Opening book name set to \"" + sLong.substr(0, 255) + "\"\n");
    EXPECT_EQ(std::string(g_Options.szBookFileName), sLong.substr(0, 255));
    // The named file is the one probed.
    Book("book name other.bin");
    // Dumping the moves opens the book and creates it when missing, so the file that appears tells
    // which name was used.
    Book("book dump moves");
    EXPECT_TRUE(FileExists("other.bin"));
    EXPECT_FALSE(FileExists("book.bin"));
}

TEST_F(BookCommandTest, TournamentModeIsShownAndSetByTheArgumentsFirstLetter) {
    // The rows run in order and each starts from the mode the last one left. "yes" and "1" begin
    // with neither t nor f, so they print the usage and keep the mode: TRUE after "T", FALSE after
    // "fnord".
    struct {
        const char *szLine;
        const char *szOut;
        FLAG fAfter;
    } const cases[] = {
        {"book tourn true", "Tournament mode set to TRUE.\n", TRUE},
        {"book tourn", "Tournament mode is currently TRUE.\n", TRUE},
        {"book tournamentmode FALSE", "Tournament mode set to FALSE.\n", FALSE},
        {"book tourn T", "Tournament mode set to TRUE.\n", TRUE},
        {"book tourn yes", "Usage: book tournamentmode [<true | false>]\n", TRUE},
        {"book tourn fnord", "Tournament mode set to FALSE.\n", FALSE},
        {"book tourn 1", "Usage: book tournamentmode [<true | false>]\n", FALSE},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Book(c.szLine), c.szOut) << c.szLine;
        EXPECT_EQ(g_fTournamentMode, c.fAfter) << c.szLine;
    }
}

TEST_F(BookCommandTest, DumpMovesListsTheBookMovesOfTheOfficialPositionWithTheirNames) {
    WriteBook("book.bin", Sorted({RecordFor(START, "e2e4", 3, 0, 0), RecordFor(START, "d2d4", 1, 0, 0)}));
    // A name belongs to the position a move leads to, so the signature after 1.e4 labels e4, while
    // d4 is shown with an empty name.
    InstallOpeningNames({{SigOfFen(AFTER_E4), "King's pawn"}});
    const std::string sOut = Book("book dump moves");
    // With 3 games for e4 and 1 for d4, the shares are 3/4 and 1/4, hence 75.000 and 25.000.
    EXPECT_NE(sOut.find(". e4   [+3 =0 -0] \"King's pawn\" @ 75.000\n"), std::string::npos) << sOut;
    EXPECT_NE(sOut.find(". d4   [+1 =0 -0] \"\" @ 25.000\n"), std::string::npos) << sOut;
    EXPECT_EQ(Book("book dump anything"), sOut) << "any argument but learning dumps the moves";
    // Both records belong to the starting position, so after 1.e4 the book has nothing to show.
    // The ASSERT inside the lambda ends only the lambda when it fails.
    CaptureTrace([] { ASSERT_TRUE(SetRootPosition(AFTER_E4.c_str())); });
    EXPECT_EQ(Book("book dump moves"), "BookMove: Signature not in book.\n");
}

TEST_F(BookCommandTest, LearningDumpReadsTheLearningFileAndNeverWritesIt) {
    EXPECT_EQ(Book("book dump learning"), "Learned data on 0 openings:\n\n");
    ASSERT_TRUE(FileExists("bklearn.bin")) << "a missing learning file is created empty";
    EXPECT_EQ(ReadFileBytes("bklearn.bin"), "");

    const std::string sTwo = LearnRecord(5, 1, 2, 3) + LearnRecord(SigOfFen(AFTER_E4), 40, 50, 60);
    WriteFileBytes("bklearn.bin", sTwo);
    // Both records are counted, but without opening names no line can be printed for them.
    EXPECT_EQ(Book("book dump LEARN"), "Learned data on 2 openings:\n\n");
    // Only one signature is in both lists: record 5 has no name and name 77 has no record, so a
    // single line follows the count.
    InstallOpeningNames({{SigOfFen(AFTER_E4), "King's pawn"}, {77, "Nothing here"}});
    // The name is padded to 45 columns: "King's pawn" has 11 characters, so 34 spaces follow.
    EXPECT_EQ(Book("book dump learning"), "Learned data on 2 openings:\n\n" + std::string("King's pawn") +
                                              std::string(45 - 11, ' ') + " ww=40, dr=50, bw=60\n");
    EXPECT_EQ(ReadFileBytes("bklearn.bin"), sTwo);

    // One byte more makes 49 instead of 48, which is no longer a whole number of records.
    WriteFileBytes("bklearn.bin", sTwo + "x");
    EXPECT_EQ(Book("book dump learning"), "UpdateUserOpeningList: Corrupt bklearn.bin file.\n");
    // The file has to go first, since mkdir fails on a name that exists. A directory of that name
    // then makes opening fail.
    std::remove("bklearn.bin");
    ASSERT_EQ(mkdir("bklearn.bin", 0755), 0);
    EXPECT_EQ(Book("book dump learning"), "") << "a learning file that cannot be opened ends the dump silently";
}

TEST_F(BookCommandTest, ImportChecksTheFileAndItsExtensionFirst) {
    WriteFileBytes("games.txt", "");
    WriteFileBytes("noext", "");
    // The last extension decides: ".pgn" in the middle of a name does not make it a PGN file.
    WriteFileBytes("dir.pgn.d", "");
    struct {
        const char *szLine;
        const char *szOut;
    } const cases[] = {
        {"book import nowhere.pgn", "Error (file doesn't exist): nowhere.pgn\n"},
        {"book import games.txt", "Error (unknown filetype): games.txt\n"},
        {"book import noext", "Error (unknown filetype): noext\n"},
        {"book import dir.pgn.d", "Error (unknown filetype): dir.pgn.d\n"},
    };
    for (const auto &c : cases) EXPECT_EQ(Book(c.szLine), c.szOut) << c.szLine;
    EXPECT_FALSE(FileExists("book.bin"));

    // A pipe, or a link to one, is refused without waiting for a writer.
    ASSERT_EQ(mkfifo("held.pgn", 0600), 0);
    ASSERT_EQ(symlink("held.pgn", "linked.pgn"), 0);
    {
        // Opening a pipe for reading normally blocks until somebody opens it for writing, so a
        // command that waited would hang the test without the watchdog.
        PipeWatchdog watchdog({"held.pgn"});
        for (const char *szName : {"held.pgn", "linked.pgn"}) {
            EXPECT_EQ(Book(std::string("book import ") + szName),
                      std::string("The opening book book.bin does not exists, creating new book\n"
                                  "LearnPgnOpenings: Can't read file \"") + szName + "\".\n");
            EXPECT_EQ(Book(std::string("book hackhack ") + szName),
                      std::string("FindTerminalPositions: Can't read file \"") + szName + "\".\n");
        }
        EXPECT_EQ(watchdog.Stop(), 0u) << "the book command waited on a pipe";
    }
    // The message about creating a new book comes before the PGN file is opened, so a refused
    // import must still leave no book.
    EXPECT_FALSE(FileExists("book.bin"));

    // Upper case and longer extensions that begin with ".pgn" pass.
    g_uMemBookSize = 1u << 12;
    WriteFileBytes("GAMES.PGN", ReadFileBytes(BookDataPath("book_a.pgn")));
    std::string sOut = Book("book import GAMES.PGN");
    EXPECT_EQ(sOut.rfind("The opening book book.bin does not exists, creating new book\n", 0), 0u) << sOut;
    EXPECT_NE(sOut.find("Book successfully built.\n"), std::string::npos) << sOut;
    const std::vector<BOOK_ENTRY> newBook = ReadBook("book.bin");
    // The book is new, so only pairs seen in more than one game are kept, which is the model's
    // threshold of 1. The second import below finds a book and keeps every pair, threshold 0.
    ExpectSameBook(newBook, ModelBook(ModelOfPgn("GAMES.PGN"), 1));

    WriteFileBytes("more.pgnx", ReadFileBytes(BookDataPath("book_b.pgn")));
    sOut = Book("book import more.pgnx");
    EXPECT_EQ(sOut.rfind("The opening book book.bin already exists, importing new lines\n", 0), 0u) << sOut;
    ExpectSameBook(ReadBook("book.bin"), MergedBooks(newBook, ModelBook(ModelOfPgn("more.pgnx"), 0)));
}

TEST_F(BookCommandTest, HackhackShowsThePositionsBeforeEachMate) {
    // The reports print king safeties, so the evaluation's tables must be ready before the scan.
    EnsureEvalTables();
    EXPECT_EQ(Book("book hackhack nowhere.pgn"), "FindTerminalPositions: file \"nowhere.pgn\" doesn't exist.\n");
    // A directory passes the check for existence but cannot be read, which leads to the second
    // message.
    ASSERT_EQ(mkdir("adir.pgn", 0755), 0);
    EXPECT_EQ(Book("book hackhack adir.pgn"), "FindTerminalPositions: Can't read file \"adir.pgn\".\n");

    const std::string sOut = Book("book hackhack " + BookDataPath("book_a.pgn"));
    size_t uReports = 0;
    // Each report prints this label once, so counting it counts the positions shown.
    for (size_t u = sOut.find("King safeties: W="); u != std::string::npos; u = sOut.find("King safeties: W=", u + 1)) {
        uReports++;
    }
    EXPECT_EQ(uReports, 2u) << "two games of the file end in mate\n" << sOut;
    // Four moves before the fool's mate (1.f3 e5 2.g4 Qh4#) is the start position.
    EXPECT_NE(sOut.find("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq"), std::string::npos) << sOut;
    // The official game holds the last game of the file: ten half-moves.
    EXPECT_NE(GetNthOfficialMoveRecord(9), nullptr);
    // Records are numbered from 0, so ten half-moves fill 0 to 9 and number 10 is absent.
    EXPECT_EQ(GetNthOfficialMoveRecord(10), nullptr);
}

}  // namespace
