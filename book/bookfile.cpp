// The book file: record layout, file access and the order check.
#include "book/bookfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/unix.h"
#include "system/util.h"

int g_fdBook = -1;

// Permission bits of a book file that a probe creates.
static constexpr mode_t BOOK_FILE_MODE = 0644;

// The number's uBytes low bytes, least significant first.
static void PutLittleEndian(uint8_t *p, uint64_t u, size_t uBytes) {
    for (size_t i = 0; i < uBytes; i++) p[i] = static_cast<uint8_t>(u >> (8 * i));
}
static void PutWord32(uint8_t *p, uint32_t u) { PutLittleEndian(p, u, sizeof(uint32_t)); }
static void PutWord64(uint8_t *p, uint64_t u) { PutLittleEndian(p, u, sizeof(uint64_t)); }

// The most significant byte comes last, so the walk starts there.
uint64_t LittleEndianValue(const uint8_t *p, size_t uBytes) {
    uint64_t u = 0;
    for (size_t i = uBytes; i > 0; i--) u = (u << 8) | p[i - 1];
    return u;
}
static uint32_t GetWord32(const uint8_t *p) { return static_cast<uint32_t>(LittleEndianValue(p, sizeof(uint32_t))); }
static uint64_t GetWord64(const uint8_t *p) { return LittleEndianValue(p, sizeof(uint64_t)); }

// Each field at its own offset, whatever the machine's byte order.
void EncodeBookEntry(const BOOK_ENTRY *pEntry, uint8_t rgbOut[BOOK_ENTRY_BYTES]) {
    PutWord64(rgbOut + offsetof(BOOK_ENTRY, u64Sig), pEntry->u64Sig);
    PutWord64(rgbOut + offsetof(BOOK_ENTRY, u64NextSig), pEntry->u64NextSig);
    PutWord32(rgbOut + offsetof(BOOK_ENTRY, mv), pEntry->mv.uMove);
    PutWord32(rgbOut + offsetof(BOOK_ENTRY, uWins), pEntry->uWins);
    PutWord32(rgbOut + offsetof(BOOK_ENTRY, uDraws), pEntry->uDraws);
    PutWord32(rgbOut + offsetof(BOOK_ENTRY, uLosses), pEntry->uLosses);
    PutWord32(rgbOut + offsetof(BOOK_ENTRY, bvFlags), pEntry->bvFlags);
}

// The reverse of EncodeBookEntry.
void DecodeBookEntry(const uint8_t rgbIn[BOOK_ENTRY_BYTES], BOOK_ENTRY *pEntry) {
    pEntry->u64Sig = GetWord64(rgbIn + offsetof(BOOK_ENTRY, u64Sig));
    pEntry->u64NextSig = GetWord64(rgbIn + offsetof(BOOK_ENTRY, u64NextSig));
    pEntry->mv.uMove = GetWord32(rgbIn + offsetof(BOOK_ENTRY, mv));
    pEntry->uWins = GetWord32(rgbIn + offsetof(BOOK_ENTRY, uWins));
    pEntry->uDraws = GetWord32(rgbIn + offsetof(BOOK_ENTRY, uDraws));
    pEntry->uLosses = GetWord32(rgbIn + offsetof(BOOK_ENTRY, uLosses));
    pEntry->bvFlags = GetWord32(rgbIn + offsetof(BOOK_ENTRY, bvFlags));
}

// Negative, zero or positive as a sorts before, with or after b.
int CompareBookEntries(const BOOK_ENTRY *pA, const BOOK_ENTRY *pB) {
    if (pA->u64Sig != pB->u64Sig) return (pA->u64Sig < pB->u64Sig) ? -1 : 1;
    if (pA->mv.uMove != pB->mv.uMove) return (pA->mv.uMove < pB->mv.uMove) ? -1 : 1;
    return 0;
}

// Reading needs no write permission, so a read-only book is still a book;
// only a missing file is created, and then read-write. Anything but a
// regular file (a directory, a pipe that would wait for a writer) is refused.
int OpenBookFile(const char *szName, FLAG fCreate) {
    int fd = SystemOpenRegularFile(szName);
    if (fd >= 0 || !fCreate || errno != ENOENT) return fd;
    do {
        fd = open(szName, O_RDWR | O_CREAT | O_CLOEXEC, BOOK_FILE_MODE);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Closes the descriptor when it is open and marks it closed.
void CloseBookFile(int *pfd) {
    if (*pfd >= 0) close(*pfd);
    *pfd = -1;
}

// The size from the open descriptor, so it matches what is read.
FLAG BookFileSize(int fd, uint64_t *pu64Bytes) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < 0) return FALSE;
    *pu64Bytes = static_cast<uint64_t>(st.st_size);
    return TRUE;
}

// 64-bit seek; any other landing place is a failure.
FLAG SeekBookFile(int fd, uint64_t u64Offset) {
    if (u64Offset > static_cast<uint64_t>(INT64_MAX)) return FALSE;
    const off_t iWanted = static_cast<off_t>(u64Offset);
    return (lseek(fd, iWanted, SEEK_SET) == iWanted) ? TRUE : FALSE;
}

// Stops at the end of the file or at an error; a short count tells which bytes arrived.
int64_t ReadBookBytes(int fd, void *pBuffer, size_t uBytes) {
    size_t uDone = 0;
    while (uDone < uBytes) {
        const ssize_t iGot = read(fd, static_cast<char *>(pBuffer) + uDone, uBytes - uDone);
        if (iGot < 0 && errno == EINTR) continue;
        if (iGot < 0) return (uDone == 0) ? -1 : static_cast<int64_t>(uDone);
        if (iGot == 0) break;
        uDone += static_cast<size_t>(iGot);
    }
    return static_cast<int64_t>(uDone);
}

// Keeps writing until everything is out or the system refuses.
FLAG WriteBookBytes(int fd, const void *pBuffer, size_t uBytes) {
    size_t uDone = 0;
    while (uDone < uBytes) {
        const ssize_t iPut = write(fd, static_cast<const char *>(pBuffer) + uDone, uBytes - uDone);
        if (iPut < 0 && errno == EINTR) continue;
        if (iPut <= 0) return FALSE;
        uDone += static_cast<size_t>(iPut);
    }
    return TRUE;
}

// One record in file layout at the file's current position.
FLAG WriteBookEntry(int fd, const BOOK_ENTRY *pEntry) {
    uint8_t rgb[BOOK_ENTRY_BYTES];
    EncodeBookEntry(pEntry, rgb);
    return WriteBookBytes(fd, rgb, sizeof(rgb));
}

// Reads every record in turn and checks each against the one before it;
// equal neighbours are allowed. The file is never changed.
FLAG VerifyBook(const char *szName) {
    int fd = OpenBookFile(szName, FALSE);
    if (fd < 0) {
        Trace("VerifyBook: Can't open %s for read/write.\n", szName);
        return FALSE;
    }
    uint64_t u64Size = 0;
    if (!BookFileSize(fd, &u64Size)) {
        Trace("VerifyBook: Can't stat %s.\n", szName);
        CloseBookFile(&fd);
        return FALSE;
    }
    if (u64Size % BOOK_ENTRY_BYTES != 0) {
        Trace("VerifyBook: Size of book is not a multiple of entry size.\n");
        CloseBookFile(&fd);
        return FALSE;
    }
    const uint64_t u64Count = u64Size / BOOK_ENTRY_BYTES;
    BOOK_ENTRY sPrev = {};
    FLAG fOk = TRUE;
    for (uint64_t i = 0; i < u64Count && fOk; i++) {
        const uint64_t u64Offset = i * BOOK_ENTRY_BYTES;
        const unsigned long long ullIndex = i, ullOffset = u64Offset;
        if (!SeekBookFile(fd, u64Offset)) {
            Trace("VerifyBook: Can't seek to entry %llu (offset %llu) in book.\n", ullIndex, ullOffset);
            fOk = FALSE;
            break;
        }
        uint8_t rgb[BOOK_ENTRY_BYTES];
        const int64_t iGot = ReadBookBytes(fd, rgb, sizeof(rgb));
        if (iGot != static_cast<int64_t>(sizeof(rgb))) {
            Trace(
                "VerifyBook: Can't read entry number %llu (offset %llu) in the book. Read returned %u but I "
                "expected %u.\n",
                ullIndex, ullOffset, static_cast<unsigned>(iGot), static_cast<unsigned>(sizeof(rgb)));
            fOk = FALSE;
            break;
        }
        BOOK_ENTRY sEntry;
        DecodeBookEntry(rgb, &sEntry);
        if (sEntry.u64Sig < sPrev.u64Sig) {
            Trace("VerifyBook: Book signatures out-of-order at index %llu (offset %llu).\n", ullIndex, ullOffset);
            fOk = FALSE;
        } else if (sEntry.u64Sig == sPrev.u64Sig && sEntry.mv.uMove < sPrev.mv.uMove) {
            Trace("VerifyBook: Book moves out-of-order at index %llu (offset %llu).\n", ullIndex, ullOffset);
            fOk = FALSE;
        }
        sPrev = sEntry;
    }
    CloseBookFile(&fd);
    return fOk;
}

// The name up to its last "/": the folder part, "/" for the root, "." for a bare name.
std::string BookFolder(const char *szName) {
    const std::string sName = szName;
    const size_t uSlash = sName.find_last_of('/');
    if (uSlash == std::string::npos) return ".";
    return (uSlash == 0) ? "/" : sName.substr(0, uSlash);
}

int OpenBookFolder(const char *szBook) {
    int fd;
    do {
        fd = open(BookFolder(szBook).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The lock belongs to the folder, not to the book, so that it outlives the
// rename that replaces the book and covers a book that does not exist yet.
int TryLockBookFolder(int fdFolder) {
    int iResult;
    do {
        iResult = flock(fdFolder, LOCK_EX | LOCK_NB);
    } while (iResult != 0 && errno == EINTR);
    if (iResult == 0) return 1;
    return (errno == EWOULDBLOCK) ? 0 : -1;
}
