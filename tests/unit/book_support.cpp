// Shared helpers of the book tests.
#include "book_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "book/learn.h"
#include "moves_support.h"
#include "position/gamelist.h"
#include "position/move.h"
#include "position/pgn.h"
#include "position_support.h"
#include "system/unix.h"

// These helpers give each book test a scratch directory and saved settings, move book records
// between memory and disk, and compute by simple means the book an import should yield. SetUp
// changes the global options and the process's working directory, and TearDown puts both back, so
// the tests lean on process-wide state and cannot share a process at the same time. Expected data
// runs from PGN text through ModelOfPgn to ModelBook, and on through MergedBooks when an older
// book is involved. ExpectSameBook then compares that list with the records ReadBook decodes,
// position by position, so both sides must be in the same order.
void BookTest::SetUp() {
    InitializePositionTables();
    m_sSavedOptions = g_Options;
    m_uSavedMemBookSize = g_uMemBookSize;
    g_Options.fPostLines = FALSE;
    g_Options.fAnnounceOpening = FALSE;
    g_Options.eGameMode = GAME_MODE_FORCE;
    snprintf(g_Options.szBookFileName, sizeof(g_Options.szBookFileName), "%s", "book.bin");
    char szTemplate[] = "/tmp/quorvel-book-XXXXXX";
    ASSERT_NE(mkdtemp(szTemplate), nullptr);
    m_sDir = szTemplate;
    m_sOldDir = std::filesystem::current_path().string();
    std::filesystem::current_path(m_sDir);
    CaptureTrace([] { ASSERT_TRUE(SetRootToInitialPosition()); });
}

// Steps out of the scratch directory before deleting it, so the process is not left in a directory
// that no longer exists. The error_code form of remove_all keeps a failed deletion from throwing.
void BookTest::TearDown() {
    std::filesystem::current_path(m_sOldDir);
    std::error_code ec;
    std::filesystem::remove_all(m_sDir, ec);
    g_Options = m_sSavedOptions;
    g_uMemBookSize = m_uSavedMemBookSize;
}

// The environment variable, when set, takes precedence over the data directory compiled in as a
// macro of the same name.
std::string BookDataPath(const char *szName) {
    const char *szDir = getenv("QUORVEL_TEST_DATA");
    return std::string((szDir != nullptr) ? szDir : QUORVEL_TEST_DATA) + "/" + szName;
}

// A file that cannot be opened yields an empty string, just as an empty file does; use FileExists
// to tell them apart.
std::string ReadFileBytes(const std::string &sName) {
    std::ifstream in(sName, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces whatever the file held. The length is passed explicitly, so zero bytes inside encoded
// records are written too, and the stream is flushed and closed on return.
void WriteFileBytes(const std::string &sName, const std::string &sBytes) {
    std::ofstream out(sName, std::ios::binary | std::ios::trunc);
    out.write(sBytes.data(), static_cast<std::streamsize>(sBytes.size()));
}

bool FileExists(const std::string &sName) { return std::filesystem::exists(sName); }

std::string BookBytes(const std::vector<BOOK_ENTRY> &entries) {
    std::string s;
    for (const BOOK_ENTRY &e : entries) {
        uint8_t rgb[BOOK_ENTRY_BYTES];
        EncodeBookEntry(&e, rgb);
        s.append(reinterpret_cast<const char *>(rgb), sizeof(rgb));
    }
    return s;
}

void WriteBook(const std::string &sName, const std::vector<BOOK_ENTRY> &entries) {
    WriteFileBytes(sName, BookBytes(entries));
}

std::vector<BOOK_ENTRY> ReadBook(const std::string &sName) {
    const std::string s = ReadFileBytes(sName);
    // A non-fatal check, because a function that returns a value cannot use ASSERT. A trailing
    // partial record is reported here and then left out by the loop bound below.
    EXPECT_EQ(s.size() % BOOK_ENTRY_BYTES, 0u) << sName;
    std::vector<BOOK_ENTRY> v;
    for (size_t u = 0; u + BOOK_ENTRY_BYTES <= s.size(); u += BOOK_ENTRY_BYTES) {
        BOOK_ENTRY e;
        DecodeBookEntry(reinterpret_cast<const uint8_t *>(s.data() + u), &e);
        v.push_back(e);
    }
    return v;
}

// Works on its own copy, so the caller's list keeps its order. The sort is stable: records that
// compare equal stay in the order given.
std::vector<BOOK_ENTRY> Sorted(std::vector<BOOK_ENTRY> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BOOK_ENTRY &a, const BOOK_ENTRY &b) { return CompareBookEntries(&a, &b) < 0; });
    return entries;
}

uint64_t SigOfFen(const std::string &sFen) {
    POSITION pos = PositionFromFen(sFen);
    return SIG(&pos);
}

BOOK_ENTRY RecordFor(const std::string &sFen, const std::string &sMove, uint32_t uWins, uint32_t uDraws,
                     uint32_t uLosses, uint32_t bvFlags) {
    auto ctx = LightContext(sFen);
    BOOK_ENTRY e = {};
    e.u64Sig = SIG(&ctx->sPosition);
    e.mv = FindMove(ctx.get(), sMove);
    EXPECT_NE(e.mv.uMove, NULLMOVE_WORD) << sMove << " in " << sFen;
    // The signature after the move can only be read while the move is on the board, so it is made,
    // sampled and taken back. If the move is not found or cannot be made, u64NextSig stays 0.
    if (e.mv.uMove != NULLMOVE_WORD && MakeMove(ctx.get(), e.mv)) {
        e.u64NextSig = SIG(&ctx->sPosition);
        UnmakeMove(ctx.get(), e.mv);
    }
    e.uWins = uWins;
    e.uDraws = uDraws;
    e.uLosses = uLosses;
    e.bvFlags = bvFlags;
    return e;
}

BOOK_MODEL ModelOfPgn(const std::string &sPath) {
    BOOK_MODEL model;
    FILE *pFile = fopen(sPath.c_str(), "rb");
    // EXPECT records the failure and the early return hands back an empty model, since ASSERT does
    // not compile in a function returning a value.
    EXPECT_NE(pFile, nullptr) << sPath;
    if (pFile == nullptr) return model;
    CaptureTrace([&] {
        while (char *szGame = ReadNextGameFromPgnFile(pFile)) {
            // LoadPgn replays the text into the current game, which GetGameResult and
            // GetNthOfficialMoveRecord then read. The text is freed before the skip below, so
            // rejected games do not leak it.
            const FLAG fPlayed = LoadPgn(szGame);
            SystemFreeMemory(szGame);
            const int32_t iResult = GetGameResult();
            if (!fPlayed || (iResult != RESULT_WHITE_WON && iResult != RESULT_BLACK_WON && iResult != RESULT_DRAW)) {
                continue;
            }
            // The loop ends at the first null record. A move played twice from the same position
            // within one game is counted twice.
            for (uint32_t n = 0; const GAME_MOVE *p = GetNthOfficialMoveRecord(n); n++) {
                // Indexing creates the pair with zero counts the first time it is met.
                MODEL_COUNTS &c = model[{p->u64SigBeforeMove, p->mv.uMove}];
                c.u64NextSig = p->u64SigAfterMove;
                // The low bit of the piece code is its colour.
                const uint32_t uMover = p->mv.pMoved & 1;
                if (iResult == RESULT_DRAW) {
                    c.uDraws++;
                } else if ((iResult == RESULT_WHITE_WON) == (uMover == WHITE)) {
                    c.uWins++;
                } else {
                    c.uLosses++;
                }
            }
        }
    });
    fclose(pFile);
    return model;
}

std::vector<BOOK_ENTRY> ModelBook(const BOOK_MODEL &model, uint32_t uThreshold) {
    std::vector<BOOK_ENTRY> v;
    for (const auto &[key, c] : model) {
        // The total must exceed the threshold: with uThreshold 2, a pair with +1 =1 -0 is dropped
        // and one with +2 =1 -0 stays. Survivors come out in map order, by signature and then move
        // word, with no flags set.
        if (c.uWins + c.uDraws + c.uLosses <= uThreshold) continue;
        BOOK_ENTRY e = {};
        e.u64Sig = key.first;
        e.mv.uMove = key.second;
        e.u64NextSig = c.u64NextSig;
        e.uWins = c.uWins;
        e.uDraws = c.uDraws;
        e.uLosses = c.uLosses;
        v.push_back(e);
    }
    return v;
}

std::vector<BOOK_ENTRY> MergedBooks(const std::vector<BOOK_ENTRY> &oldBook, const std::vector<BOOK_ENTRY> &newBook) {
    std::map<BOOK_KEY, BOOK_ENTRY> all;
    // Assignment, not addition: if oldBook repeats a pair, its last record wins. Repeats within
    // newBook are added up by the loop below.
    for (const BOOK_ENTRY &e : oldBook) all[KeyOf(e)] = e;
    for (const BOOK_ENTRY &e : newBook) {
        auto it = all.find(KeyOf(e));
        if (it == all.end()) {
            all[KeyOf(e)] = e;
            continue;
        }
        // Starts from the new record, so its u64NextSig is the one kept, then adds the old counts.
        // Old +2 =1 -0 and new +1 =0 -3 give +3 =1 -3.
        BOOK_ENTRY m = e;
        m.uWins += it->second.uWins;
        m.uDraws += it->second.uDraws;
        m.uLosses += it->second.uLosses;
        m.bvFlags |= it->second.bvFlags;
        it->second = m;
    }
    std::vector<BOOK_ENTRY> v;
    for (const auto &kv : all) v.push_back(kv.second);
    return v;
}

bool SameEntry(const BOOK_ENTRY &a, const BOOK_ENTRY &b) {
    return a.u64Sig == b.u64Sig && a.u64NextSig == b.u64NextSig && a.mv.uMove == b.mv.uMove && a.uWins == b.uWins &&
           a.uDraws == b.uDraws && a.uLosses == b.uLosses && a.bvFlags == b.bvFlags;
}

std::string EntryText(const BOOK_ENTRY &e) {
    // Even with ten-digit counts the text takes about 110 characters, so it fits.
    char sz[160];
    snprintf(sz, sizeof(sz), "{sig %016llx next %016llx mv %08x +%u =%u -%u flags %u}",
             static_cast<unsigned long long>(e.u64Sig), static_cast<unsigned long long>(e.u64NextSig), e.mv.uMove,
             e.uWins, e.uDraws, e.uLosses, e.bvFlags);
    return sz;
}

void ExpectSameBook(const std::vector<BOOK_ENTRY> &actual, const std::vector<BOOK_ENTRY> &expected) {
    // Fatal, because the loop indexes both lists by the size of the first. Inside the loop EXPECT
    // is used so that every differing record is listed.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t u = 0; u < actual.size(); u++) {
        EXPECT_TRUE(SameEntry(actual[u], expected[u]))
            << "record " << u << ": " << EntryText(actual[u]) << " != " << EntryText(expected[u]);
    }
}
