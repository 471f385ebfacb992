// The size table of "dump sizes": the records that files and the protocol rely
// on keep their sizes, and the hash table's size is shown whole past 4 GB (its
// rows are checked from outside, in tests/blackbox/test_protocol.py).
#include <gtest/gtest.h>

#include <string>

#include "book/bookfile.h"
#include "control/protocol.h"
#include "position/board.h"
#include "search/hash.h"

namespace {

static_assert(sizeof(MOVE) == 4);
static_assert(sizeof(HASH_ENTRY) == 16);
static_assert(sizeof(BOOK_ENTRY) == 36);

// The last line of the table for a main hash table of so many entries; the
// count is set only for the printout, nothing is allocated.
std::string HashLine(uint32_t uEntries) {
    const uint32_t uSaved = g_uHashTableSizeEntries;
    g_uHashTableSizeEntries = uEntries;
    testing::internal::CaptureStdout();
    DumpSizes();
    std::string out = testing::internal::GetCapturedStdout();
    g_uHashTableSizeEntries = uSaved;
    const size_t uStart = out.rfind("Current main hash table size");
    return (uStart == std::string::npos) ? out : out.substr(uStart);
}

TEST(DumpSizes, TheHashTableSizeIsShownWholePastFourGigabytes) {
    struct Case {
        uint32_t uEntries;
        const char *szLine;
    };
    const Case cases[] = {
        {0, "Current main hash table size . . . . . . 0 bytes (~0 Mb)\n"},
        {1u << 16, "Current main hash table size . . . . . . 1048576 bytes (~1 Mb)\n"},
        // 4 GB and 8 GB would read 0 in 32 bits.
        {1u << 28, "Current main hash table size . . . . . . 4294967296 bytes (~4096 Mb)\n"},
        {1u << 29, "Current main hash table size . . . . . . 8589934592 bytes (~8192 Mb)\n"},
        {0xFFFFFFFFu, "Current main hash table size . . . . . . 68719476720 bytes (~65535 Mb)\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(HashLine(c.uEntries), c.szLine) << c.uEntries;
}

}  // namespace
