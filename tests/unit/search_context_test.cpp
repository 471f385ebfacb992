// The searcher context: its layout, the leading part, and the three ways of building one.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <type_traits>

#include "position/fen.h"
#include "position_support.h"
#include "search/context.h"

namespace {

// The fill has to be nonzero: the tests look for bytes that became 0 and for bytes still equal to
// this value, and the two must never be confused.
const uint8_t DIRT = 0xA7;

// Returns a heap object whose every byte, padding included, holds DIRT, so a field that an
// initializer skips shows up instead of passing by luck. The memset runs after construction and
// overwrites whatever the constructor stored.
template <typename T> std::unique_ptr<T> Dirty() {
    std::unique_ptr<T> p(new T);
    memset(static_cast<void *>(p.get()), DIRT, sizeof(T));
    return p;
}

// Byte offset of a member inside the record that holds it.
template <typename T> size_t At(const void *pRecord, const T &member) {
    // The member must be passed as an lvalue of the same record, because the result is a plain
    // address difference. Arrays bind by reference without decaying, so their offset is that of
    // the first element.
    return static_cast<size_t>(reinterpret_cast<const char *>(&member) - static_cast<const char *>(pRecord));
}

// Compares raw bytes, so padding counts as well: a record cleared field by field could fail here
// where one cleared as a block passes. A size of 0 gives true.
bool AllBytes(const void *p, size_t uSize, uint8_t u) {
    const uint8_t *pb = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < uSize; i++) {
        if (pb[i] != u) return false;
    }
    return true;
}

// The tables are set up before the FEN is parsed. The check is EXPECT_TRUE because gtest's ASSERT
// macros return without a value and cannot be used in a function that returns POSITION.
POSITION Start() {
    InitializePositionTables();
    POSITION pos = {};
    EXPECT_TRUE(FenToPosition(&pos, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    return pos;
}

TEST(SearcherContext, FieldsComeInTheirOrder) {
    auto ctx = Dirty<SEARCHER_THREAD_CONTEXT>();
    const SEARCHER_THREAD_CONTEXT &c = *ctx;
    const size_t offsets[] = {
        At(&c, c.uPly),          At(&c, c.uPositional),    At(&c, c.sPosition),       At(&c, c.sMoveStack),
        At(&c, c.sSearchState),  At(&c, c.rgPlyInfo),      At(&c, c.mvKiller),        At(&c, c.mvKillerEscapes),
        At(&c, c.mvNullmoveRefutation), At(&c, c.sCounters), At(&c, c.uThreadNumber), At(&c, c.pSplitInfo),
        At(&c, c.mvRootMove),    At(&c, c.iRootScore),     At(&c, c.uRootDepth),      At(&c, c.rgPawnHash),
        At(&c, c.rgEvalHash),    At(&c, c.szLastPV),
    };
    EXPECT_EQ(offsets[0], 0u);
    // Strictly rising offsets fix the order but allow gaps, so padding between two neighbours
    // passes. On failure the printed index is that of the later field of the pair.
    for (size_t i = 1; i < std::size(offsets); i++) EXPECT_LT(offsets[i - 1], offsets[i]) << i;
    // The lightweight context is the true leading part of the full one.
    const LIGHTWEIGHT_SEARCHER_CONTEXT *pLight = ctx.get();
    // Both sides are cast to void pointers before comparing. Comparing the typed pointers would
    // convert the derived one to the base first and hold even if the base sat at a nonzero offset.
    EXPECT_EQ(static_cast<const void *>(pLight), static_cast<const void *>(ctx.get()));
    EXPECT_GE(At(&c, c.mvKiller), sizeof(LIGHTWEIGHT_SEARCHER_CONTEXT));
    // The ply records must end exactly where the leading part ends, with no tail padding. The
    // later tests rely on this size as the border between what the lightweight construction writes
    // and what it leaves.
    EXPECT_EQ(At(&c, c.rgPlyInfo) + sizeof(c.rgPlyInfo), sizeof(LIGHTWEIGHT_SEARCHER_CONTEXT));

    static_assert(std::extent_v<decltype(SEARCHER_THREAD_CONTEXT::rgPlyInfo)> == 65);
    static_assert(sizeof(c.mvKiller) == 64 * 2 * sizeof(MOVE));
    static_assert(sizeof(c.pSplitInfo) == 8 * sizeof(void *));
    static_assert(sizeof(c.szLastPV) == 256);
#if QUORVEL_MP
    // The cache sizes depend on QUORVEL_MP: 43690 pawn and 699050 evaluation entries with it, 100
    // of each without. Contexts are therefore kept on the heap in these tests.
    static_assert(std::extent_v<decltype(SEARCHER_THREAD_CONTEXT::rgPawnHash)> == 0xAAAA);
    static_assert(std::extent_v<decltype(SEARCHER_THREAD_CONTEXT::rgEvalHash)> == 0xAAAAA);
#else
    static_assert(std::extent_v<decltype(SEARCHER_THREAD_CONTEXT::rgPawnHash)> == 100);
    static_assert(std::extent_v<decltype(SEARCHER_THREAD_CONTEXT::rgEvalHash)> == 100);
#endif
}

TEST(SearcherContext, PlyInfoCountersAndSearchStateOrder) {
    PLY_INFO p = {};
    const size_t ply[] = {At(&p, p.iExtension), At(&p, p.fInCheck),       At(&p, p.fInQsearch),
                          At(&p, p.mv),         At(&p, p.mvBest),         At(&p, p.PV),
                          At(&p, p.iKingScore), At(&p, p.u64NonPawnSig),  At(&p, p.u64PawnSig),
                          At(&p, p.u64Sig),     At(&p, p.uFiftyMoveCount), At(&p, p.fCastled),
                          At(&p, p.uTotalPieceCount), At(&p, p.bvCastleRights), At(&p, p.cEpSquare)};
    for (size_t i = 1; i < std::size(ply); i++) EXPECT_LT(ply[i - 1], ply[i]) << i;
    static_assert(sizeof(p.PV) == 64 * sizeof(MOVE));

    COUNTERS c = {};
    const size_t counters[] = {
        At(&c, c.u64HashProbes),        At(&c, c.u64HashHits),          At(&c, c.u64HashUseful),
        At(&c, c.u64HashUpperCutoffs),  At(&c, c.u64HashLowerCutoffs),  At(&c, c.u64HashExactCutoffs),
        At(&c, c.u64PawnHashProbes),    At(&c, c.u64PawnHashHits),      At(&c, c.u64Nodes),
        At(&c, c.u64QNodes),            At(&c, c.u64DrawsDetected),     At(&c, c.u64BetaCutoffs),
        At(&c, c.u64BetaCutoffsOnFirstMove), At(&c, c.u64NullmovesTried), At(&c, c.u64NullmoveCutoffs),
        At(&c, c.u64EvalHashHits),      At(&c, c.u64LazyEvals),         At(&c, c.u64FullEvals),
        At(&c, c.uSplits),              At(&c, c.uSplitsTerminated),    At(&c, c.uPawnPushExtensions),
        At(&c, c.uCheckExtensions),     At(&c, c.uThreatExtensions),    At(&c, c.uRecaptureExtensions),
        At(&c, c.uOneReplyExtensions),  At(&c, c.uNoKingMovesExtensions), At(&c, c.uMultiCheckExtensions),
        At(&c, c.uZugzwangExtensions),  At(&c, c.uSingularExtensions),  At(&c, c.uEndgameExtensions),
        At(&c, c.uBotvinnikMarkoffExtensions), At(&c, c.uQsearchCheckExtensions), At(&c, c.uEgtbProbes),
        At(&c, c.uEgtbHits),
    };
    for (size_t i = 1; i < std::size(counters); i++) EXPECT_LT(counters[i - 1], counters[i]) << i;
    // The 18 wide and 16 narrow counters listed above give 144 + 64 = 208 bytes. With the order
    // check this leaves no room for padding, and an added counter changes the size and stops the
    // build.
    static_assert(sizeof(COUNTERS) == 18 * 8 + 16 * 4);

    SEARCH_STATE s = {};
    const size_t state[] = {At(&s, s.fAfterNullmove), At(&s, s.fVerifyNullmove), At(&s, s.uQsearchDepth),
                            At(&s, s.uQsearchCheckDepth), At(&s, s.fStoodPat)};
    for (size_t i = 1; i < std::size(state); i++) EXPECT_LT(state[i - 1], state[i]) << i;
    // The order check names five fields; the total of 24 bytes also pins whatever else the record
    // holds.
    static_assert(sizeof(SEARCH_STATE) == 6 * 4);
}

// Shared by the full and the lightweight construction. It leaves sPosition out, since that depends
// on the argument, and callers check it themselves.
void ExpectFreshLeadingPart(const LIGHTWEIGHT_SEARCHER_CONTEXT &c) {
    EXPECT_EQ(c.uPly, 0u);
    EXPECT_EQ(c.uPositional, 133u);
    EXPECT_EQ(c.sMoveStack.uCheckLineStamp[0], 1u);
    // Stamps start at 1 and rise by 42949672 per ply, so the last is 1 + 63 * 42949672 =
    // 2705829337, which still fits in 32 bits without wrapping.
    EXPECT_EQ(c.sMoveStack.uCheckLineStamp[63], 2705829337u);
    for (uint32_t u = 1; u < MAX_PLY_PER_SEARCH; u++) {
        EXPECT_EQ(c.sMoveStack.uCheckLineStamp[u], c.sMoveStack.uCheckLineStamp[u - 1] + 42949672u);
    }
    // No starting stamp is 0, so a zeroed check line entry cannot match one of them.
    EXPECT_TRUE(AllBytes(c.sMoveStack.sCheckLine, sizeof(c.sMoveStack.sCheckLine), 0));
    EXPECT_TRUE(AllBytes(c.sMoveStack.rgEntry, sizeof(c.sMoveStack.rgEntry), 0));
    EXPECT_TRUE(AllBytes(&c.sSearchState, sizeof(c.sSearchState), 0));
    EXPECT_TRUE(AllBytes(c.rgPlyInfo, sizeof(c.rgPlyInfo), 0));
}

TEST(SearcherContext, FullConstructionClearsEverything) {
    POSITION pos = Start();
    auto ctx = Dirty<SEARCHER_THREAD_CONTEXT>();
    InitializeSearcherContext(&pos, ctx.get());
    ExpectFreshLeadingPart(*ctx);
    EXPECT_EQ(memcmp(&ctx->sPosition, &pos, sizeof(pos)), 0);
    const char *pAfterPart = reinterpret_cast<const char *>(ctx.get()) + sizeof(LIGHTWEIGHT_SEARCHER_CONTEXT);
    EXPECT_TRUE(AllBytes(pAfterPart, sizeof(SEARCHER_THREAD_CONTEXT) - sizeof(LIGHTWEIGHT_SEARCHER_CONTEXT), 0));
    // These bytes were just found to be zero, so this also requires NULLMOVE_WORD to be 0.
    EXPECT_EQ(ctx->mvRootMove.uMove, NULLMOVE_WORD);
    EXPECT_EQ(ctx->uThreadNumber, 0u);

    // Without a position the whole context, its position included, is zero.
    auto empty = Dirty<SEARCHER_THREAD_CONTEXT>();
    InitializeSearcherContext(nullptr, empty.get());
    EXPECT_TRUE(AllBytes(&empty->sPosition, sizeof(POSITION), 0));
    // Even without a position, uPositional and the stamps get their nonzero starting values.
    ExpectFreshLeadingPart(*empty);
}

TEST(SearcherContext, LightweightConstructionTouchesOnlyTheLeadingPart) {
    POSITION pos = Start();
    // On a full context: the killers, counters and caches behind the leading part stay as they were.
    auto ctx = Dirty<SEARCHER_THREAD_CONTEXT>();
    InitializeLightweightSearcherContext(&pos, ctx.get());
    ExpectFreshLeadingPart(*ctx);
    EXPECT_EQ(memcmp(&ctx->sPosition, &pos, sizeof(pos)), 0);
    const char *pAfterPart = reinterpret_cast<const char *>(ctx.get()) + sizeof(LIGHTWEIGHT_SEARCHER_CONTEXT);
    // One byte written past the leading part, even a zero, breaks this.
    EXPECT_TRUE(AllBytes(pAfterPart, sizeof(SEARCHER_THREAD_CONTEXT) - sizeof(LIGHTWEIGHT_SEARCHER_CONTEXT), DIRT));

    // On storage that is exactly the leading part.
    auto light = Dirty<LIGHTWEIGHT_SEARCHER_CONTEXT>();
    InitializeLightweightSearcherContext(nullptr, light.get());
    ExpectFreshLeadingPart(*light);
    EXPECT_TRUE(AllBytes(&light->sPosition, sizeof(POSITION), 0));
}

TEST(SearcherContext, ReInitializationKeepsKillersAndCaches) {
    POSITION pos = Start();
    auto ctx = Dirty<SEARCHER_THREAD_CONTEXT>();
    // The full construction has to come first: re-initialization leaves many fields alone, and
    // they would otherwise still hold DIRT.
    InitializeSearcherContext(&pos, ctx.get());
    // Each planted value differs from what a fresh context holds, so a reset field and a kept one
    // can be told apart afterwards.
    ctx->uPly = 5;
    ctx->uPositional = 7;
    ctx->mvKiller[3][1] = MakeMoveWord(0x1234);
    ctx->mvKillerEscapes[2][0] = MakeMoveWord(0x4321);
    ctx->uThreadNumber = 3;
    ctx->rgPawnHash[7].u64Key = 99;
    ctx->rgEvalHash[9].iEval = -5;
    ctx->sMoveStack.sCheckLine[4][0x44].uStamp = 17;
    ctx->sCounters.u64Nodes = 1000;
    ctx->sCounters.uEgtbHits = 4;

    POSITION other = {};
    ASSERT_TRUE(FenToPosition(&other, "4k3/8/8/8/8/8/8/4K3 b - - 0 1"));
    ReInitializeSearcherContext(&other, ctx.get());
    EXPECT_EQ(ctx->uPly, 0u);
    EXPECT_EQ(ctx->uPositional, 133u);
    EXPECT_EQ(memcmp(&ctx->sPosition, &other, sizeof(other)), 0);
    // The counters lie behind the leading part like the killers and caches, yet they are cleared.
    EXPECT_TRUE(AllBytes(&ctx->sCounters, sizeof(ctx->sCounters), 0));
    EXPECT_EQ(ctx->mvKiller[3][1].uMove, 0x1234u);
    EXPECT_EQ(ctx->mvKillerEscapes[2][0].uMove, 0x4321u);
    EXPECT_EQ(ctx->uThreadNumber, 3u);
    EXPECT_EQ(ctx->rgPawnHash[7].u64Key, 99u);
    EXPECT_EQ(ctx->rgEvalHash[9].iEval, -5);
    // The old check line entry survives, unlike in the other two constructions, which zero the
    // whole table.
    EXPECT_EQ(ctx->sMoveStack.sCheckLine[4][0x44].uStamp, 17u);
    EXPECT_EQ(ctx->sMoveStack.uCheckLineStamp[63], 2705829337u);

    // Without a position the context keeps the one it has.
    ReInitializeSearcherContext(nullptr, ctx.get());
    EXPECT_EQ(memcmp(&ctx->sPosition, &other, sizeof(other)), 0);

    // The full constructor empties them again.
    InitializeSearcherContext(&pos, ctx.get());
    EXPECT_EQ(ctx->mvKiller[3][1].uMove, 0u);
    EXPECT_EQ(ctx->rgPawnHash[7].u64Key, 0u);
    EXPECT_EQ(ctx->uThreadNumber, 0u);
}

}  // namespace
