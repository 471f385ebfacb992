// Command-line options: the hash size.
#include <gtest/gtest.h>

#include "control/main.h"
#include "system/unix.h"

// The table size before a refused value, which it keeps.
static constexpr uint32_t KEPT = 1u << 12;

TEST(Options, HashSizes) {
    struct Case {
        const char *szValue;
        uint32_t uEntries;
        const char *szOutput;
    };
    const Case cases[] = {
        {"256m", 16777216, ""},
        {"64k", 4096, ""},
        {"100", 64, ""},
        {"NONE", 0, ""},
        {"no", 0, ""},
        {"0", 0, ""},
        {"1", 4, ""},
        {"3", 4, ""},
        {"5", 4, ""},
        {"8", 8, ""},
        {"1m", 65536, ""},
        {"63", 32, ""},
        // A refused size keeps the table as it was.
        {"100x", KEPT, "Error (unrecognized size): \"100x\"\n"},
        {"40x", KEPT, "Error (unrecognized size): \"40x\"\n"},
        {"x", KEPT, "Error (unrecognized size): \"x\"\n"},
        {"abc", KEPT, "Error (unrecognized size): \"abc\"\n"},
        {"", KEPT, "Error (unrecognized size): \"\"\n"},
        {"-5", KEPT, "Error (unrecognized size): \"-5\"\n"},
        {" 8", KEPT, "Error (unrecognized size): \" 8\"\n"},
        {"17179869184m", KEPT, "Error (size too large): \"17179869184m\"\n"},
    };
    for (const Case &c : cases) {
        g_Options.uHashEntries = KEPT;
        testing::internal::CaptureStdout();
        EXPECT_EQ(ParseHashSize(c.szValue), c.uEntries) << c.szValue;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.szOutput) << c.szValue;
    }
    g_Options.uHashEntries = DEFAULT_HASH_ENTRIES;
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
    // Sizes beyond the machine's memory: the size with the unit left off would
    // fit, but a refused size keeps the table as it was.
    const std::string sAboveMemory = std::to_string(u64Memory / (1ull << 30) + 1) + "g";
    const std::string sAboveMemoryInK = std::to_string(u64Memory / (1ull << 10) + 1) + "k";
    for (const std::string &sHuge : {std::string("99999999g"), std::string("18446744073709551615k"),
                                     std::string("99999999999999999999"), std::string("1000000000000"),
                                     std::string("17179869184m"), sAboveMemory, sAboveMemoryInK}) {
        g_Options.uHashEntries = KEPT;
        testing::internal::CaptureStdout();
        uint32_t uEntries = ParseHashSize(sHuge.c_str());
        out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "Error (size too large): \"" + sHuge + "\"\n") << sHuge;
        EXPECT_EQ(uEntries, KEPT) << sHuge;
    }
    g_Options.uHashEntries = DEFAULT_HASH_ENTRIES;
}
