// Test support for the node search.
#include "search_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "control/main.h"
#include "eval_support.h"
#include "moves_support.h"
#include "position/escape.h"
#include "position/generate.h"
#include "position/move.h"
#include "position/piece.h"
#include "position_support.h"
#include "search/dynamic.h"
#include "search/hash.h"
#include "search/poshash.h"
#include "search/root.h"
#include "search/search.h"
#include "system/lock.h"

// The tables must come up in this order: the entry count goes into g_Options before
// InitializeHashSystem sizes the table from it, and ClearHashTable needs the table to exist. If
// the allocation fails, ASSERT_EQ returns from here at once and the later tables stay unset.
void PrepareSearchTables(uint32_t uHashEntries) {
    EnsureEvalTables();
    InitializePositionTables();
    g_Options.uHashEntries = uHashEntries;
    ASSERT_EQ(InitializeHashSystem(), TRUE);
    ClearHashTable();
    InitializeDynamicMoveOrdering();
    InitializePositionHashSystem();
    InitializeSearchDepthArray();
    g_MoveTimer.dStartTime = 0;
    g_MoveTimer.dSoftTimeLimit = NO_TIME_LIMIT;
    g_MoveTimer.dHardTimeLimit = NO_TIME_LIMIT;
    AtomicWrite(&g_MoveTimer.uNodeCheckMask, 0x7FFF);
    AtomicWrite(&g_MoveTimer.bvFlags, 0);
    SetIterationTables(1);
    SetRootScore(WHITE, 0);
}

void ReleaseSearchTables() {
    AtomicWrite(&g_MoveTimer.bvFlags, 0);
    CleanupHashSystem();
    // The option is global, so a size picked by one test would otherwise carry over to the next.
    g_Options.uHashEntries = DEFAULT_HASH_ENTRIES;
}

// Rebuilds the per-ply tables for iteration d, which must be at least 1 because 3 * d - 1 is
// unsigned. With d = 4 the reduction is 0 for plies 0-7, 16 for 8-9, 32 for 10-11, 48 for 12-15
// and 320 from ply 16 on, which is also the hard extension limit.
void SetIterationTables(uint32_t d) {
    AtomicWrite(&g_uIterateDepth, d);
    AtomicWrite(&g_uHardExtendLimit, 4 * d);
    for (uint32_t x = 0; x < MAX_PLY_PER_SEARCH; x++) {
        uint32_t r = 320;
        if (x < 2 * d) r = 0;
        else if (x < 2 * d + d / 2) r = 16;
        else if (x < 3 * d) r = 32;
        else if (x < 4 * d) r = 48;
        AtomicWrite(&g_uExtensionReduction[x], r);
    }
    // For d = 11, q is 32 / 10 = 3, so splitting is allowed from ply 2 on. Small d give q = 0 or
    // 1, which would admit ply 0 too; the last line rules that out.
    const uint32_t q = (3 * d - 1) / 10;
    for (uint32_t x = 0; x < MAX_PLY_PER_SEARCH; x++) AtomicWrite(&g_fCanSplit[x], (x + 1 >= q) ? TRUE : FALSE);
    AtomicWrite(&g_fCanSplit[0], FALSE);
}

void SetRootScore(uint32_t uToMove, int32_t iScore) {
    g_iRootScore[uToMove] = iScore;
    g_iRootScore[FLIP(uToMove)] = -iScore;
}

std::unique_ptr<SEARCHER_THREAD_CONTEXT> SearchContext(const std::string &sFen) {
    EnsureEvalTables();
    return FullContext(sFen);
}

// The root list at ply 0: evasions when in check.
static void GenerateRootMoves(SEARCHER_THREAD_CONTEXT *ctx) {
    const POSITION *pos = &ctx->sPosition;
    const FLAG fInCheck = InCheck(pos, pos->uToMove);
    ctx->rgPlyInfo[0].fInCheck = fInCheck;
    GenerateMoves(ctx, NULLMOVE, fInCheck ? GENERATE_ESCAPES : GENERATE_ALL_MOVES);
}

// Walks the list already lying on the stack at ply 0 and generates nothing itself, so the caller
// must have filled it. The score can end below iAlpha, since the best value is kept even when it
// does not raise alpha.
ROOT_RESULT RootPass(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta, uint32_t uDepth) {
    EXPECT_EQ(ctx->uPly, 0u);
    MOVE_STACK *pStack = &ctx->sMoveStack;
    SEARCH_STATE *pState = &ctx->sSearchState;
    ctx->sCounters.u64Nodes++;
    ctx->rgPlyInfo[0].PV[0] = NULLMOVE;
    ctx->rgPlyInfo[0].mvBest = NULLMOVE;
    ROOT_RESULT r = {NULLMOVE, -INFINITE_SCORE, 0};
    for (uint32_t i = pStack->uBegin[0]; i < pStack->uEnd[0]; i++) {
        MOVE mv = pStack->rgEntry[i].mvEntry;
        // The check flag goes into the local copy only; the stack entry stays untagged, while
        // mvBest and the PV get the tagged move.
        mv.bvFlags = mv.bvFlags | WouldGiveCheck(ctx, mv);
        if (!MakeMove(ctx, mv)) continue;
        r.uLegal++;
        // Called with d plies and a half, a quiet move leaves d - 1 and a half plies and a check
        // leaves d. uDepth is unsigned and must be at least ONE_PLY.
        const uint32_t uChild = uDepth - (IS_CHECKING_MOVE(mv) ? ONE_PLY / 2 : ONE_PLY);
        pState->fVerifyNullmove = TRUE;
        pState->uQsearchDepth = 0;
        int32_t v;
        if (r.uLegal == 1) {
            v = -Search(ctx, -iBeta, -iAlpha, uChild);
        } else {
            v = -Search(ctx, -iAlpha - 1, -iAlpha, uChild);
            // Only a value strictly inside the window needs the full search: at or below alpha the
            // move is refuted, at or above beta it already cuts off.
            if (iAlpha < v && v < iBeta && !SearchMustStop(ctx)) v = -Search(ctx, -iBeta, -iAlpha, uChild);
        }
        pState->fVerifyNullmove = FALSE;
        UnmakeMove(ctx, mv);
        // Tested after UnmakeMove, so a stopped pass still hands back the root position. The
        // unfinished value is dropped, and mvBest keeps the best of the moves that did finish.
        if (SearchMustStop(ctx)) {
            r.iScore = INVALID_SCORE;
            return r;
        }
        // IterateTo sorts by this value. For moves that failed the null window it is only a bound,
        // and after a beta cutoff the moves not reached keep their older value.
        pStack->rgEntry[i].iSortValue = v;
        if (v > r.iScore) {
            r.iScore = v;
            r.mvBest = mv;
            ctx->rgPlyInfo[0].mvBest = mv;
            if (v > iAlpha) {
                UpdatePV(ctx, mv);
                if (v >= iBeta) return r;
                iAlpha = v;
            }
        }
    }
    // With no legal move this returns uLegal 0 and -INFINITE_SCORE, for mate and stalemate alike.
    return r;
}

ROOT_RESULT IterateTo(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uPlies) {
    // Generated once for all iterations, because the order and sort values on the stack carry over
    // from one pass to the next.
    GenerateRootMoves(ctx);
    MOVE_STACK *pStack = &ctx->sMoveStack;
    ROOT_RESULT best = {NULLMOVE, -INFINITE_SCORE, 0};
    for (uint32_t d = 1; d <= uPlies; d++) {
        SetIterationTables(d);
        ROOT_RESULT r = RootPass(ctx, -INFINITE_SCORE, INFINITE_SCORE, d * ONE_PLY + ONE_PLY / 2);
        if (r.iScore == INVALID_SCORE) {
            // Only the score is marked invalid; the move stays that of the last completed
            // iteration.
            best.iScore = INVALID_SCORE;
            break;
        }
        best = r;
        // Leaves before SetRootScore, so the -INFINITE_SCORE of a position without moves never
        // becomes the root score.
        if (r.uLegal == 0) break;
        SetRootScore(ctx->sPosition.uToMove, r.iScore);
        // The best move first next time, the others by their scores.
        MOVE_STACK_ENTRY *pFirst = pStack->rgEntry + pStack->uBegin[0];
        MOVE_STACK_ENTRY *pLast = pStack->rgEntry + pStack->uEnd[0];
        for (MOVE_STACK_ENTRY *e = pFirst; e != pLast; e++) {
            // One above the largest score, so that the best move leads even when another entry
            // carries an equal value.
            if (IS_SAME_MOVE(e->mvEntry, r.mvBest)) e->iSortValue = INFINITE_SCORE + 1;
        }
        std::stable_sort(pFirst, pLast, [](const MOVE_STACK_ENTRY &a, const MOVE_STACK_ENTRY &b) {
            return a.iSortValue > b.iSortValue;
        });
    }
    return best;
}

std::vector<PROBLEM> Problems(const std::string &sKind) {
    std::vector<PROBLEM> v;
    std::ifstream in(std::string(QUORVEL_TEST_DATA) + "/problems.epd");
    // A missing file is recorded as a test failure, and the caller then gets an empty list.
    EXPECT_TRUE(in.good());
    for (std::string sLine; std::getline(in, sLine);) {
        std::istringstream ss(sLine);
        std::string f[4], sOp;
        ss >> f[0] >> f[1] >> f[2] >> f[3];
        PROBLEM p;
        p.sFen = f[0] + " " + f[1] + " " + f[2] + " " + f[3];
        // Operations end at ";": "bm" may list several moves, "c0" holds blanks.
        for (std::string sOperation; std::getline(ss, sOperation, ';');) {
            std::istringstream op(sOperation);
            std::string sValue, sWord;
            op >> sOp;
            while (op >> sWord) sValue += (sValue.empty() ? "" : " ") + sWord;
            if (sOp == "bm") p.sBestMove = sValue;
            // Strips the quotes: an id of six characters arrives as eight, and substr(1, 6) keeps
            // the inner ones.
            if (sOp == "id") p.sId = sValue.substr(1, sValue.size() - 2);
        }
        // A prefix test; the dot keeps one kind from matching a longer kind that begins with the
        // same letters. Lines without an id drop out here.
        if (p.sId.rfind(sKind + ".", 0) == 0) v.push_back(p);
    }
    return v;
}

// Must be called at the root. For piece moves it regenerates the ply 0 list, which overwrites the
// order and sort values IterateTo left there.
std::string SanOf(SEARCHER_THREAD_CONTEXT *ctx, MOVE mv) {
    // Indexed by piece type; the two blanks fill indices 0 and 1, so N sits at 2 and K at 6.
    static const char LETTERS[] = "  NBRQK";
    if (IS_CASTLE(mv)) return (FILE_OF(static_cast<COOR>(mv.cTo)) == FILE_OF(G1)) ? "O-O" : "O-O-O";
    const std::string sTo = MoveText(mv).substr(2, 2);
    std::string s;
    if (IS_PAWN(mv.pMoved)) {
        // A pawn capture is always led by its file, so e4d5 becomes "exd5", and b7b8q becomes
        // "b8=Q".
        if (mv.pCaptured != 0) s = std::string(1, static_cast<char>('a' + FILE_OF(static_cast<COOR>(mv.cFrom)))) + "x";
        s += sTo;
        if (mv.pPromoted != 0) s += std::string("=") + LETTERS[PIECE_TYPE(mv.pPromoted)];
        return s;
    }
    // Disambiguation among the legal moves of the same piece kind to the same square.
    GenerateRootMoves(ctx);
    bool fSameFile = false, fSameRank = false, fOther = false;
    const MOVE_STACK *pStack = &ctx->sMoveStack;
    std::vector<MOVE> candidates;
    for (uint32_t u = pStack->uBegin[0]; u < pStack->uEnd[0]; u++) candidates.push_back(pStack->rgEntry[u].mvEntry);
    for (MOVE o : candidates) {
        if (o.pMoved != mv.pMoved || o.cTo != mv.cTo || o.cFrom == mv.cFrom) continue;
        // A rival that cannot legally move, such as a pinned piece, makes no ambiguity and is
        // passed over.
        if (!MakeMove(ctx, o)) continue;
        UnmakeMove(ctx, o);
        fOther = true;
        if (FILE_OF(static_cast<COOR>(o.cFrom)) == FILE_OF(static_cast<COOR>(mv.cFrom))) fSameFile = true;
        if (RANK_OF(static_cast<COOR>(o.cFrom)) == RANK_OF(static_cast<COOR>(mv.cFrom))) fSameRank = true;
    }
    s = LETTERS[PIECE_TYPE(mv.pMoved)];
    const std::string sFrom = MoveText(mv).substr(0, 2);
    if (fOther) {
        // The file is preferred, then the rank, then both. Rooks on a1 and h1 give "Rad1"; rooks
        // on a1 and a5 give "R1a3".
        if (!fSameFile) s += sFrom[0];
        else if (!fSameRank) s += sFrom[1];
        else s += sFrom;
    }
    if (mv.pCaptured != 0) s += "x";
    return s + sTo;
}
