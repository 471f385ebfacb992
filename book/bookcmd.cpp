// The "book" command: the book's name, its moves here, the learning file,
// tournament mode, importing PGN games and the scan for mating games.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "book/book.h"
#include "book/bookfile.h"
#include "book/learn.h"
#include "control/main.h"
#include "eval/eval.h"
#include "position/dump.h"
#include "position/gamelist.h"
#include "position/generate.h"
#include "position/pgn.h"
#include "position/piece.h"
#include "search/context.h"
#include "system/lock.h"
#include "system/unix.h"
#include "system/util.h"

// The learning file, only ever read, and its 24-byte records.
static constexpr const char *LEARN_FILE_NAME = "bklearn.bin";
static constexpr size_t LEARN_RECORD_BYTES = 24;
static constexpr size_t LEARN_WW_OFFSET = 8;
static constexpr size_t LEARN_DR_OFFSET = 12;
static constexpr size_t LEARN_BW_OFFSET = 16;
// Learning records read at a time.
static constexpr size_t LEARN_RECORDS_PER_READ = 1024;
// Official moves taken back before a mated position is shown.
static constexpr uint32_t MATE_TAKEBACK_MOVES = 4;
// How often a waiting import looks at the lock of the book's folder.
static constexpr uint32_t BOOK_LOCK_POLL_MICROSECONDS = 10000;

static void PrintBookHelp() {
    Trace("Available opening book commands:\n\n");
    Trace("    book name          : set opening book file\n");
    Trace("    book import        : import PGN or EDT data to book file\n");
    Trace("    book dump learning : show book learning\n");
    Trace("    book dump moves    : show book moves in current position\n");
    Trace("    book edit          : edit book moves in current position\n");
    Trace("    book tourn         : view / toggle tournament mode\n");
    Trace("    book openings      : read opening line names PGN file\n");
    Trace("    book hackhack      : read PGN files looking for mate\n");
    Trace("\n");
}

// Prints the learned counts of every named position in the learning file.
static void UpdateUserOpeningList() {
    // TRUE lets OpenBookFile create a missing file, so a first run lists zero openings instead of
    // stopping here. The function returns silently only when the file can be neither opened nor
    // created.
    int fd = OpenBookFile(LEARN_FILE_NAME, TRUE);
    if (fd < 0) return;
    uint64_t u64Bytes = 0;
    // The file has no header, so its size must be a whole number of records: 48 bytes give two,
    // while 50 leave a remainder of 2 and are refused.
    if (!BookFileSize(fd, &u64Bytes) || u64Bytes % LEARN_RECORD_BYTES != 0) {
        Trace("UpdateUserOpeningList: Corrupt %s file.\n", LEARN_FILE_NAME);
        CloseBookFile(&fd);
        return;
    }
    uint64_t u64Left = u64Bytes / LEARN_RECORD_BYTES;
    // This counts all records in the file, but a line is printed only for those whose signature
    // has a name, so fewer lines may follow.
    Trace("Learned data on %llu openings:\n\n", static_cast<unsigned long long>(u64Left));
    // Static keeps these 24,576 bytes off the stack; the buffer is shared between calls, so the
    // function must not run twice at once.
    static uint8_t s_rgbChunk[LEARN_RECORDS_PER_READ * LEARN_RECORD_BYTES];
    while (u64Left > 0) {
        // The last chunk may be smaller: 2500 records are read as 1024, 1024 and 452.
        const size_t uWanted = static_cast<size_t>(std::min<uint64_t>(u64Left, LEARN_RECORDS_PER_READ));
        const int64_t iGot = ReadBookBytes(fd, s_rgbChunk, uWanted * LEARN_RECORD_BYTES);
        // An error (-1) or end of file (0) gives no records, and a partial record at the end is
        // dropped by the division.
        const size_t uRecords = (iGot > 0) ? static_cast<size_t>(iGot) / LEARN_RECORD_BYTES : 0;
        for (size_t i = 0; i < uRecords; i++) {
            const uint8_t *p = s_rgbChunk + i * LEARN_RECORD_BYTES;
            const char *szName = FindOpeningName(LittleEndianValue(p, sizeof(uint64_t)));
            if (szName == nullptr) continue;
            Trace("%-45s ww=%u, dr=%u, bw=%u\n", szName,
                  static_cast<unsigned>(LittleEndianValue(p + LEARN_WW_OFFSET, 4)),
                  static_cast<unsigned>(LittleEndianValue(p + LEARN_DR_OFFSET, 4)),
                  static_cast<unsigned>(LittleEndianValue(p + LEARN_BW_OFFSET, 4)));
        }
        // The whole records of a short read have been printed by now. Stopping here also keeps the
        // loop from running forever, since a failed read would bring no progress.
        if (uRecords != uWanted) {
            Trace("UpdateUserOpeningList: Read error.\n");
            break;
        }
        u64Left -= uWanted;
    }
    CloseBookFile(&fd);
}

// For every game of the file that ends in mate, shows the position a few
// moves earlier with its king safety.
static void FindTerminalPositions(const char *szFile) {
    FILE *pFile = OpenBookPgnFile("FindTerminalPositions", szFile, nullptr);
    if (pFile == nullptr) return;
    auto *ctx = static_cast<SEARCHER_THREAD_CONTEXT *>(SystemAllocateMemory(sizeof(SEARCHER_THREAD_CONTEXT)));
    InitializeSearcherContext(nullptr, ctx);
    while (char *szGame = ReadNextGameFromPgnFile(pFile)) {
        const POSITION *pRoot = GetRootPosition();
        if (LoadPgn(szGame) && InCheck(pRoot, pRoot->uToMove)) {
            InitializeSearcherContext(GetRootPosition(), ctx);
            GenerateMoves(ctx, NULLMOVE, GENERATE_ESCAPES);
            if (ctx->sMoveStack.uEnd[0] == ctx->sMoveStack.uBegin[0]) {
                for (uint32_t u = 0; u < MATE_TAKEBACK_MOVES && OfficiallyTakebackMove(); u++) {
                }
                InitializeSearcherContext(GetRootPosition(), ctx);
                DumpPosition(&ctx->sPosition);
                Eval(ctx, -INFINITE_SCORE, INFINITE_SCORE);
                const PLY_INFO *pInfo = &ctx->rgPlyInfo[ctx->uPly];
                Trace("King safeties: W=%d, B=%d\n", pInfo->iKingScore[WHITE], pInfo->iKingScore[BLACK]);
            }
        }
        SystemFreeMemory(szGame);
    }
    fclose(pFile);
    SystemFreeMemory(ctx);
}

// Imports into one folder follow each other, from the look at the old book
// to the new book's rename: a second import waits for the first, and gives
// up without a change when the engine is told to quit. The folder's
// descriptor, holding the lock, or -1.
static int WaitForBookFolder(const char *szBook) {
    int fd = OpenBookFolder(szBook);
    bool fWaiting = false;
    for (int iLock; fd >= 0 && (iLock = TryLockBookFolder(fd)) != 1;) {
        if (iLock < 0) {
            Trace("Error (can't lock the folder of the book): %s\n", szBook);
        } else if (AtomicRead(&g_fExitProgram) != 0) {
            Trace("Error (another import into this book's folder is running): %s\n", szBook);
        } else {
            if (!fWaiting) Trace("Waiting for another import into the folder of %s to end...\n", szBook);
            fWaiting = true;
            SystemDeferExecution(BOOK_LOCK_POLL_MICROSECONDS);
            continue;
        }
        CloseBookFile(&fd);
        return -1;
    }
    if (fd < 0) Trace("Error (can't open the folder of the book): %s\n", szBook);
    return fd;
}

// Checks the PGN file's name, then builds a new book or extends the existing one.
static void ImportPgn(const char *szFile) {
    if (!SystemDoesFileExist(szFile)) {
        Trace("Error (file doesn't exist): %s\n", szFile);
        return;
    }
    const char *szDot = strrchr(szFile, '.');
    if (szDot == nullptr || strncasecmp(szDot, ".pgn", 4) != 0) {
        Trace("Error (unknown filetype): %s\n", szFile);
        return;
    }
    const char *szBook = g_Options.szBookFileName;
    int fdFolder = WaitForBookFolder(szBook);
    if (fdFolder < 0) return;
    if (SystemDoesFileExist(szBook)) {
        Trace("The opening book %s already exists, importing new lines\n", szBook);
        LearnPgnOpenings(szFile, 0);
    } else {
        Trace("The opening book %s does not exists, creating new book\n", szBook);
        LearnPgnOpenings(szFile, 1);
    }
    CloseBookFile(&fdFolder);
}

// Each subcommand gets its argument, or nullptr without one.
static void NameSubcommand(const char *szArg, POSITION *) {
    if (szArg == nullptr) {
        Trace("Usage: book name <required-filename>\n");
        return;
    }
    // A name too long for the option buffer is cut to fit, leaving one byte for the terminator;
    // the message below shows the name as stored.
    const size_t uLen = std::min(strlen(szArg), sizeof(g_Options.szBookFileName) - 1);
    memcpy(g_Options.szBookFileName, szArg, uLen);
    g_Options.szBookFileName[uLen] = '\0';
    Trace("Opening book name set to \"%s\"\n", g_Options.szBookFileName);
}

static void DumpSubcommand(const char *szArg, POSITION *pos) {
    if (szArg == nullptr) {
        Trace(
            "Available book dump commands:\n    book dump learning : show book learning\n    book dump moves    : "
            "show book moves in currentposition\n\n");
    } else if (strncasecmp(szArg, "LEARNING", 5) == 0) {
        UpdateUserOpeningList();
    } else {
        // Any other word lists the moves. Without BOOKMOVE_SELECT_MOVE the probe picks nothing and
        // returns NULLMOVE, so the result is ignored.
        BookMove(pos, BOOKMOVE_DUMP_MOVES);
    }
}

// Only the first letter of the argument counts, in either case. The mode matters to probes that
// select a move, which then take the heaviest record instead of a random draw.
static void TournamentSubcommand(const char *szArg, POSITION *) {
    if (szArg == nullptr) {
        Trace("Tournament mode is currently %s.\n", g_fTournamentMode ? "TRUE" : "FALSE");
    } else if (szArg[0] == 't' || szArg[0] == 'T') {
        g_fTournamentMode = TRUE;
        Trace("Tournament mode set to TRUE.\n");
    } else if (szArg[0] == 'f' || szArg[0] == 'F') {
        g_fTournamentMode = FALSE;
        Trace("Tournament mode set to FALSE.\n");
    } else {
        Trace("Usage: book tournamentmode [<true | false>]\n");
    }
}

static void HackhackSubcommand(const char *szArg, POSITION *) {
    if (szArg == nullptr) {
        Trace("Usage: book hackhack <required-filename>\n");
    } else {
        FindTerminalPositions(szArg);
    }
}

static void OpeningsSubcommand(const char *szArg, POSITION *) {
    if (szArg == nullptr) {
        Trace("Usage: book openings <required-filename>\n");
    } else if (!SystemDoesFileExist(szArg)) {
        Trace("Error (file doesn't exist): %s\n", szArg);
    }
}

static void ImportSubcommand(const char *szArg, POSITION *) {
    if (szArg == nullptr) {
        Trace("Usage: book import <required-filename>\n");
    } else {
        ImportPgn(szArg);
    }
}

// A subcommand is known by its first letters, tried in table order.
struct BOOK_SUBCOMMAND {
    const char *szLetters;
    // Handlers must accept a null szArg, which is what they get when the user typed no argument.
    void (*pHandler)(const char *szArg, POSITION *pos);
};

// clang-format off
static const BOOK_SUBCOMMAND g_BookSubcommands[] = {
    {"NAME",     NameSubcommand},
    {"DUMP",     DumpSubcommand},
    {"TOURN",    TournamentSubcommand},
    {"HACKHACK", HackhackSubcommand},
    {"OPENINGS", OpeningsSubcommand},
    {"IMPORT",   ImportSubcommand},
};
// clang-format on

// Without a subcommand, the help text; an unknown one does nothing.
COMMAND(BookCommand) {
    (void)szInput;
    if (argc < 2) {
        PrintBookHelp();
        return;
    }
    const char *szArg = (argc > 2) ? argv[2] : nullptr;
    for (const BOOK_SUBCOMMAND &sub : g_BookSubcommands) {
        // The typed word must begin with all the table's letters: "tournament" matches TOURN, but
        // "tour" does not. If one entry were a prefix of another, the longer would have to stand
        // first.
        if (strncasecmp(argv[1], sub.szLetters, strlen(sub.szLetters)) == 0) {
            sub.pHandler(szArg, pos);
            return;
        }
    }
}
