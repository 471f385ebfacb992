// System services: memory blocks, locks, bit routines, the random-number generator, text formatters.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "system/bitboard.h"
#include "system/lock.h"
#include "system/mersenne.h"
#include "system/unix.h"
#include "system/util.h"

TEST(Memory, BlocksAreZeroedAndAligned) {
    for (size_t n : {0u, 1u, 7u, 16u, 1000u}) {
        char *p = static_cast<char *>(SystemAllocateMemory(n));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
        for (size_t i = 0; i < n; i++) EXPECT_EQ(p[i], 0);
        SystemFreeMemory(p);
    }
}

TEST(Memory, StrDupCopiesText) {
    char *p = SystemStrDup("quorvel");
    EXPECT_STREQ(p, "quorvel");
    SystemFreeMemory(p);
}
