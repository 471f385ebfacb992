// The tablebase access layer: registers the table files of the directories it is given (the format
// is described in egtbfile.h) and reads their values by position index, through the engine's cache
// block when it has one. Its callers never enter it from two threads at once (the probe glue holds
// one lock around every call), so it keeps no locks of its own.
#include "search/egtb.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "search/egtbfile.h"
#include "system/unix.h"
#include "system/util.h"

// Materials registered at once; a file beyond them is skipped.
static constexpr uint32_t MAX_TABLES = 128;
// Bytes read from a file at a time: a cache page, and the chunk of the checksum test.
static constexpr size_t PAGE_BYTES = 4096;
static constexpr size_t CHECK_CHUNK_BYTES = 1u << 16;
static_assert(PAGE_BYTES % EGTB_VALUE_BYTES == 0, "no value straddles two pages");
// Spreads the page keys over the cache slots.
static constexpr uint64_t HASH_MULTIPLIER = 0x9E3779B97F4A7C15ull;
static constexpr uint32_t HASH_SHIFT = 32;
static constexpr int NO_FILE = -1;
// Longest path text the layer copies.
static constexpr size_t PATH_TEXT_CHARS = 1024;

// One registered material: its layout and a descriptor per side to move.
struct TABLE {
    EGTB_LAYOUT sLayout;
    int rgfd[2];
};

// One page of the cache: which table, side and page of values it holds (uTable 0: none), and how
// many of its bytes the file had.
struct CACHE_TAG {
    uint32_t uTable;
    uint32_t uSide;
    uint64_t uPage;
    size_t uBytes;
};

static TABLE g_rgTables[MAX_TABLES];
static uint32_t g_uTables;

static CACHE_TAG *g_pCacheTags;
static uint8_t *g_pCachePages;
static size_t g_uCachePages;

// The cache is dropped, so that the engine may free its block.
static void DetachCache() {
    g_pCacheTags = nullptr;
    g_pCachePages = nullptr;
    g_uCachePages = 0;
}

// Closes every registered file and forgets every table.
static void DropTables() {
    for (uint32_t t = 0; t < g_uTables; t++) {
        for (int &fd : g_rgTables[t].rgfd) {
            if (fd != NO_FILE) close(fd);
            fd = NO_FILE;
        }
    }
    g_uTables = 0;
}

// Reads uBytes at an offset, as far as the file goes; the count read.
static size_t ReadAt(int fd, uint8_t *pBuffer, size_t uBytes, uint64_t uOffset) {
    size_t uDone = 0;
    while (uDone < uBytes) {
        ssize_t n = pread(fd, pBuffer + uDone, uBytes - uDone, static_cast<off_t>(uOffset + uDone));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        uDone += static_cast<size_t>(n);
    }
    return uDone;
}

// The first bytes of the compressed formats a table file might come in.
static bool LooksCompressed(const uint8_t *p, size_t uBytes) {
    static const struct {
        const char *sz;
        size_t uLength;
    } SIGNATURES[] = {{"\x1f\x8b", 2}, {"BZh", 3}, {"\xfd" "7zXZ", 5}, {"\x28\xb5\x2f\xfd", 4}};
    for (const auto &sig : SIGNATURES) {
        if (uBytes >= sig.uLength && memcmp(p, sig.sz, sig.uLength) == 0) return true;
    }
    return false;
}

// Checks an open table file against the material and side its name gives; nullptr when it is
// sound, else why it is skipped.
static const char *CheckTableFile(int fd, const uint32_t *puCounters, uint32_t uSide, EGTB_LAYOUT *pLayout) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return "not a regular file";
    uint8_t rgbHeader[EGTB_HEADER_BYTES] = {};
    const size_t uRead = ReadAt(fd, rgbHeader, sizeof(rgbHeader), 0);
    if (LooksCompressed(rgbHeader, uRead)) return "compressed tables are not read";
    EGTB_HEADER h;
    if (uRead < sizeof(rgbHeader)) {
        return (uRead >= sizeof(uint32_t) && EgtbDecodeHeader(rgbHeader, &h)) ? "truncated"
                                                                              : "not a table file of this engine";
    }
    if (!EgtbDecodeHeader(rgbHeader, &h)) return "not a table file of this engine";
    if (h.uVersion != EGTB_FORMAT_VERSION) return "damaged (unknown format version)";
    if (h.uSide != uSide || memcmp(h.rgCounters, puCounters, sizeof(h.rgCounters)) != 0) {
        return "damaged (its header does not match its name)";
    }
    if (!EgtbMakeLayout(puCounters, pLayout) || h.uMen != pLayout->uMen || h.uScheme != pLayout->uScheme ||
        h.uEntries != pLayout->uEntries) {
        return "damaged (header)";
    }
    const uint64_t uBytes = EGTB_HEADER_BYTES + h.uEntries * EGTB_VALUE_BYTES;
    const uint64_t uSize = static_cast<uint64_t>(st.st_size);
    if (uSize < uBytes) return "truncated";
    if (uSize > uBytes) return "damaged (longer than its header says)";
    static uint8_t rgbChunk[CHECK_CHUNK_BYTES];
    uint32_t uChecksum = EGTB_CHECKSUM_SEED;
    for (uint64_t uAt = EGTB_HEADER_BYTES; uAt < uBytes; uAt += sizeof(rgbChunk)) {
        const size_t uWant = static_cast<size_t>(std::min<uint64_t>(sizeof(rgbChunk), uBytes - uAt));
        if (ReadAt(fd, rgbChunk, uWant, uAt) != uWant) return "truncated";
        uChecksum = EgtbChecksum(uChecksum, rgbChunk, uWant);
    }
    if (uChecksum != h.uChecksum) return "damaged (checksum)";
    return nullptr;
}

// The registered table of a material, or nullptr.
static TABLE *FindTable(const uint32_t *puCounters) {
    for (uint32_t t = 0; t < g_uTables; t++) {
        if (memcmp(g_rgTables[t].sLayout.rgCounters, puCounters, sizeof(g_rgTables[t].sLayout.rgCounters)) == 0) {
            return &g_rgTables[t];
        }
    }
    return nullptr;
}

// Registers one file that has a table name; its men count, 0 when it was skipped.
static uint32_t RegisterTableFile(const char *szDirectory, const char *szName) {
    char szFile[PATH_TEXT_CHARS];
    const int iLength = snprintf(szFile, sizeof(szFile), "%s/%s", szDirectory, szName);
    if (iLength < 0 || static_cast<size_t>(iLength) >= sizeof(szFile)) {
        Trace("IInitializeTb: skipping %s in %s: path too long.\n", szName, szDirectory);
        return 0;
    }
    uint32_t rgCounters[EGTB_NUM_COUNTERS];
    uint32_t uSide;
    FLAG fCompressed;
    (void)EgtbParseName(szName, rgCounters, &uSide, &fCompressed);
    if (fCompressed) {
        Trace("IInitializeTb: skipping %s: compressed tables are not read.\n", szFile);
        return 0;
    }
    TABLE *pTable = FindTable(rgCounters);
    // A table found in an earlier directory stays.
    if (pTable != nullptr && pTable->rgfd[uSide] != NO_FILE) return 0;
    // Nothing in a folder may hold up start-up or a search: a pipe named like a table is never opened.
    const int fd = SystemOpenRegularFile(szFile);
    if (fd < 0) {
        const char *szWhy = (errno == EINVAL) ? "not a regular file" : "cannot be opened";
        Trace("IInitializeTb: skipping %s: %s.\n", szFile, szWhy);
        return 0;
    }
    EGTB_LAYOUT sLayout;
    const char *szWhy = CheckTableFile(fd, rgCounters, uSide, &sLayout);
    if (szWhy == nullptr && pTable == nullptr && g_uTables == MAX_TABLES) szWhy = "too many tables";
    if (szWhy != nullptr) {
        Trace("IInitializeTb: skipping %s: %s.\n", szFile, szWhy);
        close(fd);
        return 0;
    }
    if (pTable == nullptr) {
        pTable = &g_rgTables[g_uTables++];
        pTable->sLayout = sLayout;
        pTable->rgfd[0] = pTable->rgfd[1] = NO_FILE;
    }
    pTable->rgfd[uSide] = fd;
    return sLayout.uMen;
}

static int IsTableName(const struct dirent *pEntry) {
    uint32_t rgCounters[EGTB_NUM_COUNTERS];
    uint32_t uSide;
    FLAG fCompressed;
    return EgtbParseName(pEntry->d_name, rgCounters, &uSide, &fCompressed) ? 1 : 0;
}

// Registers the table files of one directory in name order; the largest men count among them.
static uint32_t RegisterDirectory(const char *szDirectory) {
    struct dirent **ppEntries = nullptr;
    const int n = scandir(szDirectory, &ppEntries, IsTableName, alphasort);
    if (n < 0) return 0;
    uint32_t uMost = 0;
    for (int i = 0; i < n; i++) {
        uMost = std::max(uMost, RegisterTableFile(szDirectory, ppEntries[i]->d_name));
        free(ppEntries[i]);
    }
    free(ppEntries);
    return uMost;
}

int32_t IInitializeTb(const char *szPath) {
    DropTables();
    DetachCache();
    char szCopy[PATH_TEXT_CHARS];
    snprintf(szCopy, sizeof(szCopy), "%s", szPath);
    uint32_t uMost = 0;
    char *pSave = nullptr;
    for (char *szDirectory = strtok_r(szCopy, ";", &pSave); szDirectory != nullptr;
         szDirectory = strtok_r(nullptr, ";", &pSave)) {
        uMost = std::max(uMost, RegisterDirectory(szDirectory));
    }
    return static_cast<int32_t>(uMost);
}

FLAG FTbSetCacheSize(void *pCache, size_t uBytes) {
    DetachCache();
    const size_t uPages = uBytes / (sizeof(CACHE_TAG) + PAGE_BYTES);
    if (pCache == nullptr || uPages == 0 || reinterpret_cast<uintptr_t>(pCache) % alignof(CACHE_TAG) != 0) return FALSE;
    g_pCacheTags = static_cast<CACHE_TAG *>(pCache);
    memset(g_pCacheTags, 0, uPages * sizeof(CACHE_TAG));
    g_pCachePages = static_cast<uint8_t *>(pCache) + uPages * sizeof(CACHE_TAG);
    g_uCachePages = uPages;
    return TRUE;
}

int32_t IDescFindFromCounters(const uint32_t *puCounters) {
    if (const TABLE *pTable = FindTable(puCounters)) return static_cast<int32_t>(pTable - g_rgTables) + 1;
    uint32_t rgReversed[EGTB_NUM_COUNTERS];
    memcpy(rgReversed, puCounters + EGTB_NUM_COUNTERS / 2, sizeof(uint32_t) * EGTB_NUM_COUNTERS / 2);
    memcpy(rgReversed + EGTB_NUM_COUNTERS / 2, puCounters, sizeof(uint32_t) * EGTB_NUM_COUNTERS / 2);
    if (const TABLE *pTable = FindTable(rgReversed)) return -(static_cast<int32_t>(pTable - g_rgTables) + 1);
    return 0;
}

// The registered file of a table number and side, or nullptr.
static const TABLE *RegisteredTable(int32_t iTable, uint32_t uSide) {
    if (iTable < 1 || static_cast<uint32_t>(iTable) > g_uTables || uSide > EGTB_BLACK_TO_MOVE) return nullptr;
    const TABLE *pTable = &g_rgTables[iTable - 1];
    return (pTable->rgfd[uSide] != NO_FILE) ? pTable : nullptr;
}

FLAG FRegisteredFun(int32_t iTable, uint32_t uSide) { return (RegisteredTable(iTable, uSide) != nullptr) ? TRUE : FALSE; }

// One index routine per table number, each indexing by that table's layout.
template <size_t T>
static EGTB_INDEX IndexOfTable(const uint32_t *puFirst, const uint32_t *puSecond, uint32_t uEp, uint32_t fInvert) {
    return EgtbIndexOfLists(&g_rgTables[T].sLayout, puFirst, puSecond, uEp, fInvert);
}
template <size_t... T> static constexpr std::array<EGTB_INDEX_FUN, sizeof...(T)> IndexRoutines(std::index_sequence<T...>) {
    return {IndexOfTable<T>...};
}
static constexpr std::array<EGTB_INDEX_FUN, MAX_TABLES> INDEX_ROUTINE_BY_TABLE =
    IndexRoutines(std::make_index_sequence<MAX_TABLES>());

EGTB_INDEX_FUN PfnIndCalcFun(int32_t iTable, uint32_t uSide) {
    return (RegisteredTable(iTable, uSide) != nullptr) ? INDEX_ROUTINE_BY_TABLE[iTable - 1] : nullptr;
}

// The page of values a cache slot holds.
static uint8_t *PageOf(const CACHE_TAG *pTag) { return g_pCachePages + static_cast<size_t>(pTag - g_pCacheTags) * PAGE_BYTES; }

// The cache slot of a table's page of values, read from the file on a miss as far as the file goes.
static const CACHE_TAG *CachedPage(int32_t iTable, uint32_t uSide, int fd, uint64_t uPage, uint64_t uValueBytes) {
    const uint64_t uKey = (uPage * 2 + uSide) * MAX_TABLES + static_cast<uint64_t>(iTable);
    const size_t uSlot = static_cast<size_t>(((uKey * HASH_MULTIPLIER) >> HASH_SHIFT) % g_uCachePages);
    CACHE_TAG *pTag = &g_pCacheTags[uSlot];
    if (pTag->uTable == static_cast<uint32_t>(iTable) && pTag->uSide == uSide && pTag->uPage == uPage) return pTag;
    const uint64_t uStart = uPage * PAGE_BYTES;
    const size_t uWant = static_cast<size_t>(std::min<uint64_t>(PAGE_BYTES, uValueBytes - uStart));
    *pTag = CACHE_TAG{static_cast<uint32_t>(iTable), uSide, uPage, 0};
    pTag->uBytes = ReadAt(fd, PageOf(pTag), uWant, EGTB_HEADER_BYTES + uStart);
    return pTag;
}

int32_t L_TbtProbeTable(int32_t iTable, uint32_t uSide, EGTB_INDEX index) {
    const TABLE *pTable = RegisteredTable(iTable, uSide);
    if (pTable == nullptr || index >= pTable->sLayout.uEntries) return EGTB_VALUE_UNKNOWN;
    const int fd = pTable->rgfd[uSide];
    const uint64_t uByte = index * EGTB_VALUE_BYTES;
    uint8_t rgbValue[EGTB_VALUE_BYTES];
    const uint8_t *pValue = rgbValue;
    if (g_uCachePages != 0) {
        const CACHE_TAG *pTag =
            CachedPage(iTable, uSide, fd, uByte / PAGE_BYTES, pTable->sLayout.uEntries * EGTB_VALUE_BYTES);
        const size_t uAt = static_cast<size_t>(uByte % PAGE_BYTES);
        if (uAt + EGTB_VALUE_BYTES > pTag->uBytes) return EGTB_VALUE_UNKNOWN;
        pValue = PageOf(pTag) + uAt;
    } else if (ReadAt(fd, rgbValue, sizeof(rgbValue), EGTB_HEADER_BYTES + uByte) != sizeof(rgbValue)) {
        return EGTB_VALUE_UNKNOWN;
    }
    return EgtbDecodeValue(pValue);
}

const EGTB_ACCESS g_EgtbAccessLayer = {IInitializeTb,  FTbSetCacheSize, IDescFindFromCounters,
                                       FRegisteredFun, PfnIndCalcFun,   L_TbtProbeTable};

const EGTB_ACCESS *g_pEgtbAccess = &g_EgtbAccessLayer;
