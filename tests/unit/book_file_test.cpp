// The book file: the record's byte layout, writing and reading records, the
// order check over a table of well-formed and damaged files, and the weights.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "book/book.h"
#include "book/bookfile.h"
#include "book_support.h"
#include "position_support.h"

namespace {

// The next signature comes last among the parameters although it is the second field of the
// record, so a short call such as Entry(5, 5) gives signature 5, move word 5, one win and zero
// everywhere else.
BOOK_ENTRY Entry(uint64_t u64Sig, uint32_t uMove, uint32_t uWins = 1, uint32_t uDraws = 0, uint32_t uLosses = 0,
                 uint32_t bvFlags = 0, uint64_t u64NextSig = 0) {
    BOOK_ENTRY e = {};
    e.u64Sig = u64Sig;
    e.u64NextSig = u64NextSig;
    e.mv.uMove = uMove;
    e.uWins = uWins;
    e.uDraws = uDraws;
    e.uLosses = uLosses;
    e.bvFlags = bvFlags;
    return e;
}

// Each byte of the sample has its own value: the high hex digit names the field and the low digit
// the byte within it. Two swapped fields or a reversed byte order therefore cannot compare equal
// by chance.
TEST(BookRecord, EveryFieldAtItsOffsetLeastSignificantByteFirst) {
    const BOOK_ENTRY e = Entry(0x0102030405060708ull, 0x21222324u, 0x31323334u, 0x41424344u, 0x51525354u, 0x61626364u,
                               0x1112131415161718ull);
    uint8_t rgb[BOOK_ENTRY_BYTES];
    EncodeBookEntry(&e, rgb);
    // clang-format off
    const uint8_t rgbExpected[BOOK_ENTRY_BYTES] = {
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // signature
        0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11,  // signature after the move
        0x24, 0x23, 0x22, 0x21,                          // move word
        0x34, 0x33, 0x32, 0x31,                          // wins
        0x44, 0x43, 0x42, 0x41,                          // draws
        0x54, 0x53, 0x52, 0x51,                          // losses
        0x64, 0x63, 0x62, 0x61,                          // flags
    };
    // clang-format on
    EXPECT_EQ(memcmp(rgb, rgbExpected, sizeof(rgb)), 0);
    BOOK_ENTRY back;
    // The target starts full of 0xA5, so a field that DecodeBookEntry left unwritten would differ
    // from the original instead of passing as a lucky zero.
    memset(&back, 0xA5, sizeof(back));
    DecodeBookEntry(rgb, &back);
    EXPECT_TRUE(SameEntry(back, e)) << EntryText(back);
}

TEST(BookRecord, RandomRecordsRoundTripAndMatchTheInMemoryLayout) {
    // The fixed seed makes a failure repeatable. C++ does not fix the order in which the rng()
    // arguments of one call are evaluated, so which field gets which number may vary by compiler;
    // the round trip does not depend on it.
    std::mt19937_64 rng(36);
    for (int i = 0; i < 2000; i++) {
        const BOOK_ENTRY e =
            Entry(rng(), static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng()),
                  static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng()), rng());
        uint8_t rgb[BOOK_ENTRY_BYTES];
        EncodeBookEntry(&e, rgb);
        BOOK_ENTRY back;
        DecodeBookEntry(rgb, &back);
        ASSERT_TRUE(SameEntry(back, e)) << EntryText(e);
        // The packed slot of the import book is the file layout on a little-endian machine.
        if constexpr (std::endian::native == std::endian::little) {
            ASSERT_EQ(memcmp(&e, rgb, sizeof(rgb)), 0);
        }
    }
}

// The values sit on both sides of the sign bit. A signed comparison would put b before a and c
// before b. Because a also has the largest move word and still comes first, the signature must
// decide before the move is looked at.
TEST(BookRecord, OrderIsUnsignedSignatureThenUnsignedMoveWord) {
    const BOOK_ENTRY a = Entry(0x7FFFFFFFFFFFFFFFull, 0xFFFFFFFFu);
    const BOOK_ENTRY b = Entry(0x8000000000000000ull, 0);
    const BOOK_ENTRY c = Entry(0x8000000000000000ull, 0x80000000u);
    EXPECT_LT(CompareBookEntries(&a, &b), 0);
    EXPECT_LT(CompareBookEntries(&b, &c), 0);
    EXPECT_GT(CompareBookEntries(&c, &a), 0);
    EXPECT_EQ(CompareBookEntries(&c, &c), 0);
}

class BookFile : public BookTest {};

TEST_F(BookFile, WrittenRecordsReadBackByteForByte) {
    std::vector<BOOK_ENTRY> entries = {Entry(1, 2, 3, 4, 5, 6, 7), Entry(0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFu, 0, 0, 0,
                                                                         0xFFFFFFFFu, 0xFEDCBA9876543210ull)};
    int fd = OpenBookFile("records.bin", TRUE);
    ASSERT_GE(fd, 0);
    CloseBookFile(&fd);
    EXPECT_EQ(fd, -1);
    // A file the probe creates is opened read-only afterwards; write through a descriptor of our own.
    FILE *pFile = fopen("records.bin", "r+b");
    ASSERT_NE(pFile, nullptr);
    // WriteBookEntry works on the descriptor beneath pFile, and nothing is written through stdio.
    // The stdio buffer stays empty, so fclose adds no bytes of its own and the records land in the
    // order of the loop.
    for (const BOOK_ENTRY &e : entries) ASSERT_TRUE(WriteBookEntry(fileno(pFile), &e));
    fclose(pFile);
    EXPECT_EQ(ReadFileBytes("records.bin"), BookBytes(entries));
    ExpectSameBook(ReadBook("records.bin"), entries);

    fd = OpenBookFile("records.bin", FALSE);
    ASSERT_GE(fd, 0);
    uint64_t u64Bytes = 0;
    ASSERT_TRUE(BookFileSize(fd, &u64Bytes));
    EXPECT_EQ(u64Bytes, 2 * BOOK_ENTRY_BYTES);
    ASSERT_TRUE(SeekBookFile(fd, BOOK_ENTRY_BYTES));
    // One byte more than a record, so that the read asks past the end. The file has 72 bytes; from
    // offset 36 a request for 37 must return 36, a short count and not an error.
    uint8_t rgb[BOOK_ENTRY_BYTES + 1];
    EXPECT_EQ(ReadBookBytes(fd, rgb, sizeof(rgb)), static_cast<int64_t>(BOOK_ENTRY_BYTES));
    BOOK_ENTRY back;
    DecodeBookEntry(rgb, &back);
    EXPECT_TRUE(SameEntry(back, entries[1]));
    CloseBookFile(&fd);
}

TEST_F(BookFile, OpenRefusesWhatIsNoRegularFileAndCreatesOnlyWhenAsked) {
    EXPECT_LT(OpenBookFile("missing.bin", FALSE), 0);
    EXPECT_FALSE(FileExists("missing.bin"));
    ASSERT_EQ(mkdir("adir", 0755), 0);
    EXPECT_LT(OpenBookFile("adir", TRUE), 0);
    // Opening a FIFO for reading alone normally waits for a writer, so an open without a guard
    // against this could hang the test here rather than fail it.
    ASSERT_EQ(mkfifo("apipe", 0644), 0);
    EXPECT_LT(OpenBookFile("apipe", TRUE), 0);
    int fd = OpenBookFile("made.bin", TRUE);
    EXPECT_GE(fd, 0);
    CloseBookFile(&fd);
    EXPECT_TRUE(FileExists("made.bin"));
    EXPECT_EQ(ReadFileBytes("made.bin"), "");
}

// One file content and the verdict on it. sMessage is the whole expected output, compared for
// equality, so an accepted book must also be silent.
struct VERIFY_CASE {
    const char *szWhat;
    std::string sBytes;
    FLAG fGood;
    std::string sMessage;
};

TEST_F(BookFile, VerifyAcceptsOrderedBooksAndNamesTheFirstFault) {
    const std::string sOne = BookBytes({Entry(5, 5)});
    // Offsets in the messages are the index times 36, so index 2 gives 72. Equal neighbours pass,
    // which means the order check is not strict. Dropping the first byte of the single record
    // leaves 35 bytes, and adding one makes 37; both fail on size.
    const std::vector<VERIFY_CASE> cases = {
        {"empty", "", TRUE, ""},
        {"one record", sOne, TRUE, ""},
        {"equal neighbours", BookBytes({Entry(5, 5, 1), Entry(5, 5, 2)}), TRUE, ""},
        {"ordered", BookBytes({Entry(1, 9), Entry(2, 1), Entry(2, 3), Entry(0x8000000000000000ull, 0)}), TRUE, ""},
        {"record of signature 0 and move 0 first", BookBytes({Entry(0, 0), Entry(0, 1)}), TRUE, ""},
        {"one byte more", sOne + "x", FALSE, "VerifyBook: Size of book is not a multiple of entry size.\n"},
        {"one byte less", sOne.substr(1), FALSE, "VerifyBook: Size of book is not a multiple of entry size.\n"},
        {"signatures out of order", BookBytes({Entry(1, 1), Entry(3, 1), Entry(2, 1)}), FALSE,
         "VerifyBook: Book signatures out-of-order at index 2 (offset 72).\n"},
        {"moves out of order", BookBytes({Entry(1, 1), Entry(2, 7), Entry(2, 6)}), FALSE,
         "VerifyBook: Book moves out-of-order at index 2 (offset 72).\n"},
        {"high signature before a low one", BookBytes({Entry(0xFFFFFFFFFFFFFFFFull, 1), Entry(1, 1)}), FALSE,
         "VerifyBook: Book signatures out-of-order at index 1 (offset 36).\n"},
    };
    for (const VERIFY_CASE &c : cases) {
        WriteFileBytes("v.bin", c.sBytes);
        FLAG fGood = FALSE;
        const std::string sOut = CaptureTrace([&] { fGood = VerifyBook("v.bin"); });
        EXPECT_EQ(fGood, c.fGood) << c.szWhat;
        EXPECT_EQ(sOut, c.sMessage) << c.szWhat;
        EXPECT_EQ(ReadFileBytes("v.bin"), c.sBytes) << c.szWhat << ": the file must not change";
    }
    // Starts as TRUE, the opposite of the expected verdict, so the check below passes only if
    // VerifyBook's own result was stored.
    FLAG fGood = TRUE;
    EXPECT_EQ(CaptureTrace([&] { fGood = VerifyBook("nothing.bin"); }),
              "VerifyBook: Can't open nothing.bin for read/write.\n");
    EXPECT_FALSE(fGood);
    EXPECT_FALSE(FileExists("nothing.bin"));
}

// The figures agree with w + d*w/(w+l), rounded down: for 10, 5, 5 that is 10 + 50/15 = 13. More
// than four losses to a win gives 0, which separates 1, 0, 4 from 1, 0, 5. Without a win the
// weight is 0, however many draws there are.
TEST(BookWeight, ExamplesOfWinsDrawsAndLosses) {
    struct {
        uint32_t w, d, l;
        uint64_t u64Weight;
    } const cases[] = {
        {10, 5, 5, 13}, {1, 0, 4, 1}, {1, 0, 5, 0}, {2, 10, 7, 4}, {3, 2, 0, 5},
        {7, 0, 0, 7},   {0, 5, 0, 0}, {0, 0, 0, 0}, {1, 1, 0, 2},  {4, 0, 16, 4},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(BookEntryWeight(c.w, c.d, c.l), c.u64Weight) << "+" << c.w << " =" << c.d << " -" << c.l;
    }
}

TEST(BookWeight, CountsAsLargeAsAFileCanHoldNeitherWrapNorOverflow) {
    EXPECT_EQ(BookEntryWeight(UINT32_MAX, 0, 1), UINT32_MAX);
    // The sum needs 33 bits; in 32-bit arithmetic it would wrap to 0xFFFFFFFE.
    EXPECT_EQ(BookEntryWeight(UINT32_MAX, UINT32_MAX, 0), 2ull * UINT32_MAX);
    // 1.5 * UINT32_MAX is 6442450942.5, which a double holds exactly. The cast drops the half, in
    // line with a weight that is rounded down.
    EXPECT_EQ(BookEntryWeight(UINT32_MAX, UINT32_MAX, UINT32_MAX), static_cast<uint64_t>(1.5 * UINT32_MAX));
    EXPECT_EQ(BookEntryWeight(1, 0, UINT32_MAX), 0u);
}

}  // namespace
