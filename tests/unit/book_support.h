// Shared helpers of the book tests: a scratch working directory, book files
// written and read back record by record, records for moves of a position,
// and a plain model of what importing PGN games must count.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "book/bookfile.h"
#include "control/main.h"
#include "position/board.h"

// Runs each test in a fresh directory of its own (the book and the temporary
// book live in the working directory) and restores the options afterwards.
class BookTest : public testing::Test {
   protected:
    void SetUp() override;
    void TearDown() override;
    std::string m_sOldDir;
    std::string m_sDir;
    GAME_OPTIONS m_sSavedOptions;
    uint32_t m_uSavedMemBookSize;
};

std::string BookDataPath(const char *szName);

// The file's bytes, and a file holding exactly these bytes.
std::string ReadFileBytes(const std::string &sName);
void WriteFileBytes(const std::string &sName, const std::string &sBytes);
bool FileExists(const std::string &sName);

// Records in file layout, in the order given, and read back from a file
// (which must be a whole number of records).
std::string BookBytes(const std::vector<BOOK_ENTRY> &entries);
void WriteBook(const std::string &sName, const std::vector<BOOK_ENTRY> &entries);
std::vector<BOOK_ENTRY> ReadBook(const std::string &sName);
// Book order, for building files by hand.
std::vector<BOOK_ENTRY> Sorted(std::vector<BOOK_ENTRY> entries);

// The record for the move (coordinate text) in the FEN position, with its
// generated move word and both signatures.
BOOK_ENTRY RecordFor(const std::string &sFen, const std::string &sMove, uint32_t uWins, uint32_t uDraws,
                     uint32_t uLosses, uint32_t bvFlags = 0);
uint64_t SigOfFen(const std::string &sFen);

// Counts per (signature, move word) as importing the games must produce
// them: every move of every game that replays in full and has a result.
struct MODEL_COUNTS {
    uint64_t u64NextSig = 0;
    uint32_t uWins = 0, uDraws = 0, uLosses = 0;
};
typedef std::pair<uint64_t, uint32_t> BOOK_KEY;
typedef std::map<BOOK_KEY, MODEL_COUNTS> BOOK_MODEL;
// The record's identity, copied out: a reference to a field of the packed
// record may be misaligned.
inline BOOK_KEY KeyOf(const BOOK_ENTRY &e) { return BOOK_KEY(uint64_t{e.u64Sig}, uint32_t{e.mv.uMove}); }
BOOK_MODEL ModelOfPgn(const std::string &sPath);
// The book the model becomes when every pair seen in at most uThreshold games is dropped.
std::vector<BOOK_ENTRY> ModelBook(const BOOK_MODEL &model, uint32_t uThreshold);
// Two books merged as the import must merge them: equal pairs added, flags ORed.
std::vector<BOOK_ENTRY> MergedBooks(const std::vector<BOOK_ENTRY> &oldBook, const std::vector<BOOK_ENTRY> &newBook);

// Field-by-field comparison for gtest messages.
bool SameEntry(const BOOK_ENTRY &a, const BOOK_ENTRY &b);
std::string EntryText(const BOOK_ENTRY &e);
void ExpectSameBook(const std::vector<BOOK_ENTRY> &actual, const std::vector<BOOK_ENTRY> &expected);
