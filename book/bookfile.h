// The book file: 36-byte records sorted by position signature, then by move
// word, written field by field in little-endian order with no header.
#pragma once

#include <cstddef>
#include <string>

#include "position/board.h"
#include "system/types.h"

// Record flags: the probe skips a record marked never-play or removed, and
// plays a record marked play-at-once as soon as it reaches it.
inline constexpr uint32_t BOOK_FLAG_NEVER_PLAY = 1;
inline constexpr uint32_t BOOK_FLAG_PLAY_AT_ONCE = 2;
inline constexpr uint32_t BOOK_FLAG_REMOVED = 4;

// One position-and-move record, packed so that the in-memory import book
// has the same 36-byte slots as the file.
#pragma pack(push, 4)
struct BOOK_ENTRY {
    uint64_t u64Sig;
    uint64_t u64NextSig;
    MOVE mv;
    uint32_t uWins;
    uint32_t uDraws;
    uint32_t uLosses;
    uint32_t bvFlags;
};
#pragma pack(pop)

inline constexpr size_t BOOK_ENTRY_BYTES = 36;
static_assert(sizeof(BOOK_ENTRY) == BOOK_ENTRY_BYTES, "a book record is 36 bytes");
static_assert(offsetof(BOOK_ENTRY, u64Sig) == 0 && offsetof(BOOK_ENTRY, u64NextSig) == 8 &&
                  offsetof(BOOK_ENTRY, mv) == 16 && offsetof(BOOK_ENTRY, uWins) == 20 &&
                  offsetof(BOOK_ENTRY, uDraws) == 24 && offsetof(BOOK_ENTRY, uLosses) == 28 &&
                  offsetof(BOOK_ENTRY, bvFlags) == 32,
              "book record fields at their file offsets");

// The descriptor of the book while a probe or a merge has it open, else -1.
extern int g_fdBook;

// The unsigned little-endian number in uBytes bytes (at most eight).
uint64_t LittleEndianValue(const uint8_t *p, size_t uBytes);

// The record as it stands in the file, and back.
void EncodeBookEntry(const BOOK_ENTRY *pEntry, uint8_t rgbOut[BOOK_ENTRY_BYTES]);
void DecodeBookEntry(const uint8_t rgbIn[BOOK_ENTRY_BYTES], BOOK_ENTRY *pEntry);

// Book order: signature, then move word, both unsigned.
int CompareBookEntries(const BOOK_ENTRY *pA, const BOOK_ENTRY *pB);

// Opens a book file read-only when it exists; fCreate makes a missing one
// (empty, read-write). -1 on failure.
int OpenBookFile(const char *szName, FLAG fCreate);
void CloseBookFile(int *pfd);
// The size of an open file in bytes; FALSE when it cannot be read.
FLAG BookFileSize(int fd, uint64_t *pu64Bytes);
// Seeks to the byte offset; FALSE unless the file is then there.
FLAG SeekBookFile(int fd, uint64_t u64Offset);
// Reads up to uBytes, retrying short reads; returns the count read (-1 on an error before any byte).
int64_t ReadBookBytes(int fd, void *pBuffer, size_t uBytes);
// Writes the whole buffer; FALSE on an error or a short write.
FLAG WriteBookBytes(int fd, const void *pBuffer, size_t uBytes);
// Appends one record in file layout.
FLAG WriteBookEntry(int fd, const BOOK_ENTRY *pEntry);

// TRUE when the named file is a well-formed book (an empty one counts), else
// FALSE after one message.
FLAG VerifyBook(const char *szName);

// The folder that holds the named file; the temporary book is written there.
std::string BookFolder(const char *szName);
// A descriptor of the book's folder (-1 on failure); imports into one folder
// hold its lock, which closing the descriptor releases.
int OpenBookFolder(const char *szBook);
// Takes the folder's lock without waiting: 1 taken, 0 held by another import, -1 failure.
int TryLockBookFolder(int fdFolder);
