// Command-line options: the hash size.
#include <gtest/gtest.h>

#include "control/main.h"
#include "system/unix.h"

// Checks ParseHashSize by its returned entry count and by the exact text it prints, capturing
// stdout around each call. Sizes with a k, m or g suffix are bytes at 16 per entry, while plain
// numbers count entries. The second test goes on to sizes near or beyond the machine's memory.
TEST(Options, HashSizes) {
    struct Case {
        const char *szValue;
        uint32_t uEntries;
        const char *szOutput;
    };
    // "256m" is 268435456 bytes / 16 = 16777216 entries; "100" rounds down to the power of two 64,
    // and "1" rises to the minimum of 4.
    const Case cases[] = {
        {"256m", 16777216, ""},
        {"64k", 4096, ""},
        {"100", 64, ""},
        {"100x", 4, "Error (unrecognized size): \"100x\"\n"},
        {"NONE", 0, ""},
        {"no", 0, ""},
        {"0", 0, ""},
        {"1", 4, ""},
        {"3", 4, ""},
        {"5", 4, ""},
        {"8", 8, ""},
        {"x", 0, ""},
        {"1m", 65536, ""},
        {"63", 32, ""},
        {"40x", 4, "Error (unrecognized size): \"40x\"\n"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(ParseHashSize(c.szValue), c.uEntries) << c.szValue;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.szOutput) << c.szValue;
    }
}

TEST(Options, HashSizeNeverWrapsOrExceedsMemory) {
    // 4g no longer wraps to nothing in 32 bits; it is either a table of
    // 2^28 entries or, on a small machine, refused.
    uint64_t u64Memory = SystemPhysicalMemoryBytes();
    testing::internal::CaptureStdout();
    uint32_t u = ParseHashSize("4g");
    std::string out = testing::internal::GetCapturedStdout();
    if (u64Memory >= (4ull << 30)) {
        EXPECT_EQ(u, 1u << 28);
        EXPECT_EQ(out, "");
    } else {
        EXPECT_EQ(out, "Error (size too large): \"4g\"\n");
    }
    // The second value overflows 64 bits once multiplied by 1024, and the third before any
    // scaling.
    for (const char *szHuge : {"99999999g", "18446744073709551615k", "99999999999999999999", "1000000000000"}) {
        g_Options.uHashEntries = DEFAULT_HASH_ENTRIES;
        testing::internal::CaptureStdout();
        uint32_t uEntries = ParseHashSize(szHuge);
        out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, std::string("Error (size too large): \"") + szHuge + "\"\n") << szHuge;
        // Widening comes before the multiplication, since 2^28 entries * 16 would wrap to 0 in 32
        // bits.
        EXPECT_LE(static_cast<uint64_t>(uEntries) * 16, u64Memory) << szHuge;
    }
}
