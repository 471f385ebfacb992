// The book probe: finding a position's records in the file and choosing a move among them.
#include "book/book.h"

#include <cerrno>
#include <cstdio>

#include "book/bookfile.h"
#include "book/learn.h"
#include "control/main.h"
#include "position/generate.h"
#include "position/move.h"
#include "position/piece.h"
#include "position/san.h"
#include "search/context.h"
#include "search/draw.h"
#include "system/mersenne.h"
#include "system/unix.h"
#include "system/util.h"

uint32_t g_uBookProbeFailures = 0;
FLAG g_fTournamentMode = FALSE;
OPENING_NAME *g_pOpeningNames = nullptr;

// A win ratio below this gives a record no weight.
static constexpr double MIN_WIN_RATIO = 0.2;
// Flags that keep a record out of the choice.
static constexpr uint32_t BOOK_FLAGS_SKIPPED = BOOK_FLAG_NEVER_PLAY | BOOK_FLAG_REMOVED;

// The record read last; the announcement prints its counts.
static BOOK_ENTRY s_BookRecord;

// What the probe makes of one record of the position's run.
struct CANDIDATE {
    MOVE mv;             // the generated move the record names, or NULLMOVE
    FLAG fPlayAtOnce;    // legal, no draw after it, and marked to be played at once
    FLAG fIllegal;       // a record of this position whose move cannot be played here
    uint64_t u64Weight;  // 0 for a record that is flagged away, illegal or leads to a draw
    const char *szName;  // the opening name after the move, or nullptr
};

// Where the probe stands: the file's record count and the position's run.
struct BOOK_PROBE {
    LIGHTWEIGHT_SEARCHER_CONTEXT *ctx;
    const POSITION *pos;
    uint32_t uFlags;
    uint64_t u64Sig;
    uint64_t u64Count;
    uint64_t u64First;
    uint64_t u64Last;
};

enum FIND_RESULT { SIG_FOUND, SIG_NOT_FOUND, BOOK_OUT_OF_ORDER };

// A linear walk: the list is empty in every engine run, so it costs nothing.
const char *FindOpeningName(uint64_t u64Sig) {
    if (g_pOpeningNames == nullptr) return nullptr;
    for (const OPENING_NAME *p = g_pOpeningNames; p->szName != nullptr; p++) {
        if (p->u64Sig == u64Sig) return p->szName;
    }
    return nullptr;
}

// Sums in 64 bits, so that no count a file holds can wrap them or divide by zero.
uint64_t BookEntryWeight(uint32_t uWins, uint32_t uDraws, uint32_t uLosses) {
    if (uWins == 0) return 0;
    const uint64_t u64Decided = static_cast<uint64_t>(uWins) + uLosses;
    const uint64_t u64Games = u64Decided + uDraws;
    const double dRatio = static_cast<double>(uWins) / static_cast<double>(u64Decided);
    if (dRatio < MIN_WIN_RATIO) return 0;
    return static_cast<uint64_t>(dRatio * static_cast<double>(u64Games));
}

FLAG InitializeOpeningBook() { return TRUE; }

void ResetOpeningBook() { g_uBookProbeFailures = 0; }

// Releases the opening names and an import book left behind.
void CleanupOpeningBook() {
    if (g_pOpeningNames != nullptr) {
        for (OPENING_NAME *p = g_pOpeningNames; p->szName != nullptr; p++) SystemFreeMemory(p->szName);
        SystemFreeMemory(g_pOpeningNames);
        g_pOpeningNames = nullptr;
    }
    FreeMemBook();
}

// Reads record u64Index into the record buffer. After a failure the buffer
// keeps what it held, and no read follows a failed seek.
static FLAG BookReadRecord(uint64_t u64Index) {
    const uint64_t u64Offset = u64Index * BOOK_ENTRY_BYTES;
    if (!SeekBookFile(g_fdBook, u64Offset)) {
        Trace("_BookSeek: Cannot seek to byte offset %llu\n", static_cast<unsigned long long>(u64Offset));
        return FALSE;
    }
    uint8_t rgb[BOOK_ENTRY_BYTES];
    const int64_t iGot = ReadBookBytes(g_fdBook, rgb, sizeof(rgb));
    if (iGot != static_cast<int64_t>(sizeof(rgb))) {
        const int iError = errno;
        Trace("_BookRead: I/O error on fd=%d, got %d and expected %d\n", g_fdBook, static_cast<int>(iGot),
              static_cast<int>(sizeof(rgb)));
        errno = iError;
        perror("_BookRead");
        return FALSE;
    }
    DecodeBookEntry(rgb, &s_BookRecord);
    return TRUE;
}

// Binary search on the lower middle. A sorted file keeps every probe between
// the signatures of the last probes below and above it; a probe outside them
// means the file is out of order.
static FIND_RESULT BookFindSig(BOOK_PROBE *p, uint64_t *pu64Hit) {
    uint64_t u64Low = 0, u64High = p->u64Count;  // the records left are [low, high)
    FLAG fHaveBelow = FALSE, fHaveAbove = FALSE;
    uint64_t u64Below = 0, u64Above = 0;
    while (u64Low < u64High) {
        const uint64_t u64Mid = u64Low + (u64High - 1 - u64Low) / 2;
        const FLAG fRead = BookReadRecord(u64Mid);
        const uint64_t u64Sig = s_BookRecord.u64Sig;
        if (fRead && ((fHaveBelow && u64Sig < u64Below) || (fHaveAbove && u64Sig > u64Above))) {
            Trace("BookFindSig: Book signatures out-of-order near entry %llu.\n",
                  static_cast<unsigned long long>(u64Mid));
            return BOOK_OUT_OF_ORDER;
        }
        if (u64Sig == p->u64Sig) {
            *pu64Hit = u64Mid;
            return SIG_FOUND;
        }
        if (u64Sig < p->u64Sig) {
            u64Low = u64Mid + 1;
            fHaveBelow = fRead;
            u64Below = u64Sig;
        } else {
            u64High = u64Mid;
            fHaveAbove = fRead;
            u64Above = u64Sig;
        }
    }
    return SIG_NOT_FOUND;
}

// Widens the hit to the whole run of the signature; a smaller signature
// after the run or a larger one before it means the file is out of order.
static FLAG FindRun(BOOK_PROBE *p, uint64_t u64Hit) {
    p->u64First = p->u64Last = u64Hit;
    while (p->u64First > 0) {
        if (!BookReadRecord(p->u64First - 1) || s_BookRecord.u64Sig < p->u64Sig) break;
        if (s_BookRecord.u64Sig > p->u64Sig) {
            Trace("BookFindSig: Book signatures out-of-order near entry %llu.\n",
                  static_cast<unsigned long long>(p->u64First - 1));
            return FALSE;
        }
        p->u64First--;
    }
    while (p->u64Last + 1 < p->u64Count) {
        if (!BookReadRecord(p->u64Last + 1) || s_BookRecord.u64Sig > p->u64Sig) break;
        if (s_BookRecord.u64Sig < p->u64Sig) {
            Trace("BookFindSig: Book signatures out-of-order near entry %llu.\n",
                  static_cast<unsigned long long>(p->u64Last + 1));
            return FALSE;
        }
        p->u64Last++;
    }
    return TRUE;
}

// The move of the generated list (ply 0) that the record names; a word from
// the file is never made itself.
static MOVE FindGeneratedMove(const LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, MOVE mv) {
    const MOVE_STACK *pStack = &ctx->sMoveStack;
    for (uint32_t u = pStack->uBegin[0]; u < pStack->uEnd[0]; u++) {
        if (IS_SAME_MOVE(pStack->rgEntry[u].mvEntry, mv)) return pStack->rgEntry[u].mvEntry;
    }
    return NULLMOVE;
}

// Judges the record in the buffer: flags, legality, the draw test, the name after the move, the weight.
static CANDIDATE AssessRecord(BOOK_PROBE *p) {
    CANDIDATE c = {};
    const BOOK_ENTRY *pEntry = &s_BookRecord;
    c.mv = FindGeneratedMove(p->ctx, pEntry->mv);
    if (pEntry->u64Sig != p->u64Sig || (pEntry->bvFlags & BOOK_FLAGS_SKIPPED)) return c;
    if (c.mv.uMove == NULLMOVE_WORD) {
        c.fIllegal = TRUE;
        return c;
    }
    if (!MakeMove(p->ctx, c.mv)) {
        c.fIllegal = TRUE;
        return c;
    }
    if (IsDraw(p->ctx)) {
        UnmakeMove(p->ctx, c.mv);
        return c;
    }
    c.szName = FindOpeningName(SIG(&p->ctx->sPosition));
    UnmakeMove(p->ctx, c.mv);
    c.fPlayAtOnce = (pEntry->bvFlags & BOOK_FLAG_PLAY_AT_ONCE) ? TRUE : FALSE;
    c.u64Weight = BookEntryWeight(pEntry->uWins, pEntry->uDraws, pEntry->uLosses);
    return c;
}

// The candidate list of the run, one line per record.
static void DumpCandidates(BOOK_PROBE *p, uint64_t u64Total) {
    Trace(" BookMove: List of moves in position 0x%llx:\n", static_cast<unsigned long long>(p->u64Sig));
    for (uint64_t k = 0; p->u64First + k <= p->u64Last; k++) {
        BookReadRecord(p->u64First + k);
        const CANDIDATE c = AssessRecord(p);
        const char *szSan = (c.mv.uMove != NULLMOVE_WORD) ? MoveToSan(c.mv, p->pos) : nullptr;
        const double dShare = static_cast<double>(c.u64Weight) / static_cast<double>(u64Total) * 100.0;
        Trace("%02llu. %-4s [+%u =%u -%u] \"%s\" @ %5.3f\n", static_cast<unsigned long long>(k),
              (szSan != nullptr) ? szSan : "ILLEGAL", s_BookRecord.uWins, s_BookRecord.uDraws, s_BookRecord.uLosses,
              (c.szName != nullptr) ? c.szName : "", dShare);
    }
    Trace(" Total weight was %llu.\n\n", static_cast<unsigned long long>(u64Total));
}

// Opens the book, finds the run of the position and picks a move from it;
// NULLMOVE for none. The caller closes the file.
static MOVE ProbeBook(BOOK_PROBE *p) {
    const char *szName = g_Options.szBookFileName;
    if (szName[0] != '\0') {
        g_fdBook = OpenBookFile(szName, TRUE);
        if (g_fdBook < 0) Bug("_BookOpen: Failed to open book \"%s\".\n", szName);
    }
    if (g_fdBook < 0) {
        Trace("BookMove: Could not open the book file.\n");
        return NULLMOVE;
    }

    uint64_t u64Bytes = 0;
    if (!BookFileSize(g_fdBook, &u64Bytes)) {
        Trace("_BookCount: Stat failed.\n");
        u64Bytes = 0;
    } else if (u64Bytes % BOOK_ENTRY_BYTES != 0) {
        Trace("_BookCount: Size is %llu... not a mult of %u!\n", static_cast<unsigned long long>(u64Bytes),
              static_cast<unsigned>(BOOK_ENTRY_BYTES));
        u64Bytes = 0;
    }
    p->u64Count = u64Bytes / BOOK_ENTRY_BYTES;
    if (p->u64Count == 0) {
        Trace("BookFindSig: Opening book \"%s\" is empty.\n", szName);
        return NULLMOVE;
    }

    uint64_t u64Hit = 0;
    const FIND_RESULT eFound = BookFindSig(p, &u64Hit);
    if (eFound == SIG_NOT_FOUND) Trace("BookMove: Signature not in book.\n");
    if (eFound != SIG_FOUND || !FindRun(p, u64Hit)) return NULLMOVE;

    LIGHTWEIGHT_SEARCHER_CONTEXT *ctx = p->ctx;
    const FLAG fInCheck = InCheck(&ctx->sPosition, ctx->sPosition.uToMove);
    GenerateMoves(ctx, NULLMOVE, fInCheck ? GENERATE_ESCAPES : GENERATE_ALL_MOVES);

    // Weigh every record; a play-at-once record ends the walk when a move is wanted.
    const FLAG fSelect = (p->uFlags & BOOKMOVE_SELECT_MOVE) ? TRUE : FALSE;
    uint64_t u64Total = 0, u64Heaviest = 0, u64HeaviestIndex = 0;
    MOVE mvHeaviest = NULLMOVE;
    uint32_t uPrevMove = 0;
    FLAG fIllegalSeen = FALSE;
    for (uint64_t k = 0; p->u64First + k <= p->u64Last; k++) {
        if (BookReadRecord(p->u64First + k)) {
            if (k > 0 && s_BookRecord.mv.uMove < uPrevMove) {
                Trace("BookMove: Book moves out-of-order at entry %llu.\n",
                      static_cast<unsigned long long>(p->u64First + k));
                return NULLMOVE;
            }
            uPrevMove = s_BookRecord.mv.uMove;
        }
        const CANDIDATE c = AssessRecord(p);
        // A book built from games holds only moves legal in their position: say so once.
        if (c.fIllegal && !fIllegalSeen) {
            Trace("BookMove: Entry %llu holds move 0x%08x, which is not legal here.\n",
                  static_cast<unsigned long long>(p->u64First + k), s_BookRecord.mv.uMove);
            fIllegalSeen = TRUE;
        }
        if (c.fPlayAtOnce && fSelect) return c.mv;
        u64Total += c.u64Weight;
        if (c.u64Weight > u64Heaviest) {
            u64Heaviest = c.u64Weight;
            u64HeaviestIndex = p->u64First + k;
            mvHeaviest = c.mv;
        }
    }
    if (u64Total == 0) return NULLMOVE;

    if (g_fTournamentMode && fSelect) {
        BookReadRecord(u64HeaviestIndex);
        return mvHeaviest;
    }

    const uint64_t u64Draw = randomMT() % u64Total + 1;
    if (p->uFlags & BOOKMOVE_DUMP_MOVES) {
        DumpCandidates(p, u64Total);
        if (!fSelect) return NULLMOVE;
    }

    // The first record at which the running sum of weights reaches the draw.
    uint64_t u64Sum = 0;
    for (uint64_t k = 0; p->u64First + k <= p->u64Last; k++) {
        BookReadRecord(p->u64First + k);
        const CANDIDATE c = AssessRecord(p);
        u64Sum += c.u64Weight;
        if (c.u64Weight != 0 && u64Sum >= u64Draw) return c.mv;
    }
    return NULLMOVE;
}

// Every path closes the file and frees the context; a move found is announced.
MOVE BookMove(POSITION *pos, uint32_t uFlags) {
    if (MemBookExists()) {
        Trace("Cannot probe the book while its still being built!\n");
        return NULLMOVE;
    }
    BOOK_PROBE sProbe = {};
    sProbe.ctx =
        static_cast<LIGHTWEIGHT_SEARCHER_CONTEXT *>(SystemAllocateMemory(sizeof(LIGHTWEIGHT_SEARCHER_CONTEXT)));
    InitializeLightweightSearcherContext(pos, sProbe.ctx);
    sProbe.pos = pos;
    sProbe.uFlags = uFlags;
    sProbe.u64Sig = SIG(pos);
    s_BookRecord = BOOK_ENTRY{};

    const MOVE mv = ProbeBook(&sProbe);
    CloseBookFile(&g_fdBook);
    if (mv.uMove != NULLMOVE_WORD && g_Options.fAnnounceOpening) {
        Trace("tellothers book move %s [+%u =%u -%u]\n", MoveToSan(mv, pos), s_BookRecord.uWins, s_BookRecord.uDraws,
              s_BookRecord.uLosses);
        FlushLogFile();
    }
    SystemFreeMemory(sProbe.ctx);
    return mv;
}
