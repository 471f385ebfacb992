// Book building: counting PGN games into the import book and merging it with the old book.
#include "book/learn.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/main.h"
#include "position/gamelist.h"
#include "position/pgn.h"
#include "search/hash.h"
#include "system/unix.h"
#include "system/util.h"

BOOK_ENTRY *g_pMemBook = nullptr;
uint32_t g_uMemBookSize = DEFAULT_MEM_BOOK_SLOTS;
uint32_t g_uMemBookCount = 0;

// Stage 1 strains the import book as soon as more than this share of its slots is used.
static constexpr uint64_t MAX_FILL_PERCENT = 97;
// Permission bits of the temporary book.
static constexpr mode_t TEMP_BOOK_MODE = 0644;
// The colour bit of the moved piece's code: set when White made the move.
static constexpr uint32_t WHITE_MOVER_BIT = 1u << 16;

FLAG MemBookExists() { return (g_pMemBook != nullptr) ? TRUE : FALSE; }

void FreeMemBook() {
    SystemFreeMemory(g_pMemBook);
    g_pMemBook = nullptr;
    g_uMemBookCount = 0;
}

// Zero-filled slots; a size that is no power of two falls back to the default.
static void AllocateMemBook() {
    if (g_uMemBookSize == 0 || (g_uMemBookSize & (g_uMemBookSize - 1)) != 0) g_uMemBookSize = DEFAULT_MEM_BOOK_SLOTS;
    g_pMemBook =
        static_cast<BOOK_ENTRY *>(SystemAllocateMemory(static_cast<size_t>(g_uMemBookSize) * sizeof(BOOK_ENTRY)));
    g_uMemBookCount = 0;
}

// The games a slot counts, in 64 bits so that no counts can wrap.
static uint64_t EntryGames(const BOOK_ENTRY *p) { return static_cast<uint64_t>(p->uWins) + p->uDraws + p->uLosses; }

// Adds without wrapping: a count stops at its largest value.
static uint32_t AddCounts(uint32_t a, uint32_t b) { return (a > UINT32_MAX - b) ? UINT32_MAX : a + b; }

static bool MemBookTooFull() {
    return static_cast<uint64_t>(g_uMemBookCount) * 100 > static_cast<uint64_t>(g_uMemBookSize) * MAX_FILL_PERCENT;
}

// Linear probing from the home slot picked by the signature's high half.
// Stage 1 keeps the table from filling, so the walk always ends; it is
// bounded all the same.
BOOK_ENTRY *BookHashFind(const BOOK_ENTRY *pKey) {
    const uint32_t uMask = g_uMemBookSize - 1;
    uint32_t u = static_cast<uint32_t>(pKey->u64Sig >> 32) & uMask;
    for (uint32_t n = 0; n < g_uMemBookSize; n++, u = (u + 1) & uMask) {
        BOOK_ENTRY *p = &g_pMemBook[u];
        if (p->u64Sig == 0 || (p->u64Sig == pKey->u64Sig && p->mv.uMove == pKey->mv.uMove)) return p;
    }
    return nullptr;
}

// Empties every used slot that counts at most uThreshold games. Entries are
// not moved, so a later search may place an existing pair in a new slot.
static void StrainMemBook(uint64_t u64Threshold) {
    for (uint32_t u = 0; u < g_uMemBookSize; u++) {
        BOOK_ENTRY *p = &g_pMemBook[u];
        if (p->u64Sig != 0 && EntryGames(p) <= u64Threshold) {
            *p = BOOK_ENTRY{};
            g_uMemBookCount--;
        }
    }
}

// One win, draw or loss for every move of the official game, from the mover's side.
static void CountOfficialGame(int32_t iResult) {
    const LIST_LINKS *pHead = &g_GameData.sMoveList;
    for (const LIST_LINKS *pl = pHead->pNext; pl != nullptr && pl != pHead; pl = pl->pNext) {
        const GAME_MOVE *pMove = CONTAINING_STRUCT(const_cast<LIST_LINKS *>(pl), GAME_MOVE, sLinks);
        if (pMove->mv.uMove == NULLMOVE_WORD) break;
        // Signature 0 marks an empty slot, so such a position cannot be kept.
        if (pMove->u64SigBeforeMove == 0) continue;
        BOOK_ENTRY sKey = {};
        sKey.u64Sig = pMove->u64SigBeforeMove;
        sKey.u64NextSig = pMove->u64SigAfterMove;
        sKey.mv = pMove->mv;
        const bool fWhiteMoved = (pMove->mv.uMove & WHITE_MOVER_BIT) != 0;
        const bool fMoverWon = (iResult == RESULT_WHITE_WON) == fWhiteMoved;

        BOOK_ENTRY *pSlot = BookHashFind(&sKey);
        if (pSlot == nullptr) continue;
        const bool fNew = (pSlot->u64Sig == 0);
        if (fNew) *pSlot = sKey;
        uint32_t *puCounter = (iResult == RESULT_DRAW) ? &pSlot->uDraws : fMoverWon ? &pSlot->uWins : &pSlot->uLosses;
        *puCounter = AddCounts(*puCounter, 1);
        if (!fNew) continue;
        g_uMemBookCount++;
        for (uint64_t t = 1; MemBookTooFull(); t++) {
            Trace("Straining out unpopular positions to compact buffer...\n");
            StrainMemBook(t);
        }
    }
}

// The progress line goes to the console alone, not to the log.
static void PrintProgress(FILE *pFile, uint64_t u64FileBytes) {
    const long lPos = ftell(pFile);
    const uint64_t u64Pos = (lPos > 0) ? static_cast<uint64_t>(lPos) : 0;
    const double dDone =
        (u64FileBytes != 0) ? static_cast<double>(u64Pos) / static_cast<double>(u64FileBytes) * 100.0 : 100.0;
    const double dFull = static_cast<double>(g_uMemBookCount) / static_cast<double>(g_uMemBookSize) * 100.0;
    printf("%llu/%llu (%5.2f%% done) ", static_cast<unsigned long long>(u64Pos),
           static_cast<unsigned long long>(u64FileBytes), dDone);
    printf("[membook %5.2f%% full]\r", dFull);
    fflush(stdout);
}

// Moves every used slot to the front, in slot order; returns how many there are.
static uint32_t CompactMemBook() {
    uint32_t k = 0;
    for (uint32_t u = 0; u < g_uMemBookSize; u++) {
        if (g_pMemBook[u].u64Sig != 0 && EntryGames(&g_pMemBook[u]) != 0) g_pMemBook[k++] = g_pMemBook[u];
    }
    return k;
}

// The order is book order; an introspective sort cannot degrade on the
// nearly ordered runs that compacting the hash table leaves.
void QuickSortBook(uint32_t uFirst, uint32_t uLast) {
    if (uFirst >= uLast) return;
    std::sort(g_pMemBook + uFirst, g_pMemBook + uLast + 1,
              [](const BOOK_ENTRY &a, const BOOK_ENTRY &b) { return CompareBookEntries(&a, &b) < 0; });
}

// Walks the old book and the k sorted entries like two sorted lists; equal
// pairs become one record and *pu64Written counts the records written.
// FALSE when the merge was aborted.
static FLAG MergeBooks(int fdTemp, uint64_t u64OldCount, uint32_t k, uint64_t *pu64Written) {
    uint64_t u64Old = 0;
    uint32_t uNew = 0;
    bool fHaveOld = false;
    BOOK_ENTRY sOld = {};
    for (;;) {
        if (!fHaveOld && u64Old < u64OldCount) {
            const uint64_t u64Offset = u64Old * BOOK_ENTRY_BYTES;
            if (!SeekBookFile(g_fdBook, u64Offset)) {
                Trace("_BookToDisk: Cannot seek to byte offset %llu in old book.\n",
                      static_cast<unsigned long long>(u64Offset));
                return FALSE;
            }
            uint8_t rgb[BOOK_ENTRY_BYTES];
            if (ReadBookBytes(g_fdBook, rgb, sizeof(rgb)) != static_cast<int64_t>(sizeof(rgb))) {
                Trace("_BookToDisk: Can't read error in old book, trying to recover...\n");
                u64Old++;
                continue;
            }
            DecodeBookEntry(rgb, &sOld);
            fHaveOld = true;
        }
        if (!fHaveOld && uNew >= k) return TRUE;

        BOOK_ENTRY *pNew = (uNew < k) ? &g_pMemBook[uNew] : nullptr;
        const int iOrder = !fHaveOld ? 1 : (pNew == nullptr) ? -1 : CompareBookEntries(&sOld, pNew);
        const BOOK_ENTRY *pWrite;
        if (iOrder < 0) {
            pWrite = &sOld;
            fHaveOld = false;
            u64Old++;
        } else {
            if (iOrder == 0) {
                pNew->uWins = AddCounts(pNew->uWins, sOld.uWins);
                pNew->uDraws = AddCounts(pNew->uDraws, sOld.uDraws);
                pNew->uLosses = AddCounts(pNew->uLosses, sOld.uLosses);
                pNew->bvFlags |= sOld.bvFlags;
                fHaveOld = false;
                u64Old++;
            }
            pWrite = pNew;
            uNew++;
        }
        if (!WriteBookEntry(fdTemp, pWrite)) {
            Trace("_BookToDisk: Error writing new book, aborting procedure.\n");
            return FALSE;
        }
        (*pu64Written)++;
    }
}

// A damaged book is neither merged into nor replaced by the new lines alone.
static void RefuseDamagedBook(const char *szBook) { Trace("Error (damaged book, nothing imported): %s\n", szBook); }

// The temporary book goes beside the book, so that one rename replaces the
// book, under a name of its own created exclusively, so that no other
// import can write into it.
static int CreateTempBook(const char *szBook, std::string *psName) {
    std::string sTemplate = BookFolder(szBook) + "/" + TEMP_BOOK_PREFIX + "XXXXXX" + TEMP_BOOK_SUFFIX;
    const int fd = mkostemps(sTemplate.data(), static_cast<int>(strlen(TEMP_BOOK_SUFFIX)), O_CLOEXEC);
    if (fd >= 0) *psName = sTemplate;
    return fd;
}

// No later import could find an unused temporary book by its name: it goes now.
static void DiscardTempBook(int fdTemp, const std::string &sTemp) {
    close(fdTemp);
    unlink(sTemp.c_str());
}

// TRUE when the name leads to the open file and the file has the size given.
static bool NameHoldsFile(const char *szName, int fd, uint64_t u64Bytes) {
    struct stat stName, stFile;
    return stat(szName, &stName) == 0 && fstat(fd, &stFile) == 0 && stName.st_dev == stFile.st_dev &&
           stName.st_ino == stFile.st_ino && static_cast<uint64_t>(stName.st_size) == u64Bytes;
}

// Writes the merge of the old book and the k sorted entries to the
// temporary book, and puts it in the book's place when it verifies. The
// book on disk is at every moment the old book or the whole new one.
static void BookToDisk(uint32_t k) {
    const char *szBook = g_Options.szBookFileName;
    std::string sTemp;
    const int fdTemp = CreateTempBook(szBook, &sTemp);
    if (fdTemp < 0) {
        Trace("_BookToDisk: Can't create a temporary book!\n");
        FreeMemBook();
        return;
    }
    fchmod(fdTemp, TEMP_BOOK_MODE);

    uint64_t u64OldCount = 0;
    if (VerifyBook(szBook)) {
        g_fdBook = OpenBookFile(szBook, FALSE);
        uint64_t u64Bytes = 0;
        if (g_fdBook < 0) {
            Bug("_BookOpen: Failed to open book \"%s\".\n", szBook);
        } else if (BookFileSize(g_fdBook, &u64Bytes)) {
            u64OldCount = u64Bytes / BOOK_ENTRY_BYTES;
        }
    } else if (SystemDoesFileExist(szBook)) {
        RefuseDamagedBook(szBook);
        FreeMemBook();
        DiscardTempBook(fdTemp, sTemp);
        return;
    }

    Trace("Merging book lines and writing to disk...\n");
    uint64_t u64Written = 0;
    FLAG fComplete = MergeBooks(fdTemp, u64OldCount, k, &u64Written);
    // The bytes are on the disk before the rename makes them the book.
    if (fComplete && fsync(fdTemp) != 0) {
        Trace("_BookToDisk: Error writing new book, aborting procedure.\n");
        fComplete = FALSE;
    }
    FreeMemBook();
    CloseBookFile(&g_fdBook);

    if (!VerifyBook(sTemp.c_str())) {
        Trace("_BookToDisk: The book I just wrote is corrupt!!!\n");
        DiscardTempBook(fdTemp, sTemp);
        return;
    }
    if (!fComplete) {
        DiscardTempBook(fdTemp, sTemp);
        return;
    }
    if (rename(sTemp.c_str(), szBook) != 0) {
        Bug("_BookToDisk: Can't rename %s to %s, error=%d.\n", sTemp.c_str(), szBook, errno);
        DiscardTempBook(fdTemp, sTemp);
        return;
    }
    const bool fHoldsMerge = NameHoldsFile(szBook, fdTemp, u64Written * BOOK_ENTRY_BYTES);
    close(fdTemp);
    if (!fHoldsMerge) {
        Trace("Error (book replaced while it was written): %s\n", szBook);
        return;
    }
    Trace("Book successfully built.\n");
}

// Only a regular file: a pipe would wait for a writer, a directory reads nothing.
FILE *OpenBookPgnFile(const char *szCaller, const char *szPgnFile, uint64_t *pu64Bytes) {
    if (!SystemDoesFileExist(szPgnFile)) {
        Trace("%s: file \"%s\" doesn't exist.\n", szCaller, szPgnFile);
        return nullptr;
    }
    OPEN_FAILURE eFailure = OPEN_OK;
    FILE *pFile = SystemOpenRegularStream(szPgnFile, pu64Bytes, &eFailure);
    if (pFile == nullptr) {
        if (eFailure == OPEN_REFUSED) {
            Trace("%s: error reading file %s.\n", szCaller, szPgnFile);
        } else {
            Trace("%s: Can't read file \"%s\".\n", szCaller, szPgnFile);
        }
    }
    return pFile;
}

// Stage 1 counts the games; then the final strain, compaction, sorting and
// the merge. The main hash table is away from stage 1 to the end.
FLAG LearnPgnOpenings(const char *szPgnFile, uint32_t uStrainThreshold) {
    uint64_t u64FileBytes = 0;
    FILE *pFile = OpenBookPgnFile("LearnPgnOpenings", szPgnFile, &u64FileBytes);
    if (pFile == nullptr) return FALSE;
    if (SystemDoesFileExist(g_Options.szBookFileName) && !VerifyBook(g_Options.szBookFileName)) {
        fclose(pFile);
        RefuseDamagedBook(g_Options.szBookFileName);
        return FALSE;
    }

    CleanupHashSystem();
    Trace("Stage 1: reading and parsing PGN\n");
    while (char *szGame = ReadNextGameFromPgnFile(pFile)) {
        if (LoadPgn(szGame)) {
            const int32_t iResult = GetGameResult();
            if (iResult == RESULT_WHITE_WON || iResult == RESULT_BLACK_WON || iResult == RESULT_DRAW) {
                if (g_pMemBook == nullptr) AllocateMemBook();
                CountOfficialGame(iResult);
            }
            PrintProgress(pFile, u64FileBytes);
        }
        SystemFreeMemory(szGame);
    }
    fclose(pFile);

    if (g_Options.szBookFileName[0] == '\0') {
        FreeMemBook();
        InitializeHashSystem();
        return TRUE;
    }

    Trace("Straining out unpopular positions to compact buffer...\n");
    if (g_pMemBook != nullptr) StrainMemBook(uStrainThreshold);
    Trace("Stage 2: Compacting the book.\n");
    Trace("Compacting the opening book... one moment.\n");
    const uint32_t k = (g_pMemBook != nullptr) ? CompactMemBook() : 0;
    Trace("Stage 3: Sorting the book.\n");
    if (k > 0) QuickSortBook(0, k - 1);
    BookToDisk(k);
    InitializeHashSystem();
    return TRUE;
}
