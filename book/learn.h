// Book building: PGN games counted into an in-memory import book, which is
// then strained, sorted and merged with the old book into a new book file.
#pragma once

#include <cstdio>

#include "book/bookfile.h"
#include "system/types.h"

// Slots of the import book by default: 2^24 (603,979,776 bytes).
inline constexpr uint32_t DEFAULT_MEM_BOOK_SLOTS = 1u << 24;
// The merge writes a temporary book beside the book, named by these with six
// characters of its own between them.
inline constexpr const char *TEMP_BOOK_PREFIX = "tempbook-";
inline constexpr const char *TEMP_BOOK_SUFFIX = ".bin";

// The import book (null outside an import), its size in slots (a power of
// two; a smaller one only serves tests) and the number of used slots. A slot
// whose signature is 0 is empty.
extern BOOK_ENTRY *g_pMemBook;
extern uint32_t g_uMemBookSize;
extern uint32_t g_uMemBookCount;

FLAG MemBookExists();
void FreeMemBook();

// The slot that holds the key's signature and move, or the empty slot where it goes.
BOOK_ENTRY *BookHashFind(const BOOK_ENTRY *pKey);
// Sorts slots uFirst .. uLast (both included) into book order.
void QuickSortBook(uint32_t uFirst, uint32_t uLast);

// A PGN file the user names for a book command, opened for reading with its
// size in *pu64Bytes (when given); nullptr, after the error line that starts
// with szCaller, when it is missing or no regular file that can be read.
FILE *OpenBookPgnFile(const char *szCaller, const char *szPgnFile, uint64_t *pu64Bytes);
// Builds or extends the book from a PGN file; the final strain drops pairs
// seen in at most uStrainThreshold games. FALSE when the PGN file cannot be
// used or the book exists and does not verify (nothing else happens then),
// TRUE otherwise.
FLAG LearnPgnOpenings(const char *szPgnFile, uint32_t uStrainThreshold);
