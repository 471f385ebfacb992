// Shared helpers of the move tests.
#include "moves_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "position/fen.h"
#include "position/generate.h"
#include "position/move.h"
#include "position/piece.h"
#include "position_support.h"

// Turns fixture lines and FEN text into positions and search contexts, then reads, filters, names
// and compares what the move generator and move maker do to them. Both context builders go through
// PositionFromFen, which sets up the position tables before parsing. The list readers only copy
// what the last GenerateMoves left at the context's current ply, so generation has to come first;
// FindMove does that step itself. An environment variable overrides the compiled-in data
// directory.
static std::string DataPath(const char *szName) {
    const char *szDir = getenv("QUORVEL_TEST_DATA");
    std::string s = (szDir != nullptr) ? szDir : QUORVEL_TEST_DATA;
    return s + "/" + szName;
}

// An unopened file yields an empty vector, not an error, and lines without a semicolon are
// skipped.
std::vector<PERFT_CASE> PerftCases() {
    std::ifstream in(DataPath("perft.epd"));
    std::vector<PERFT_CASE> v;
    std::string sLine;
    while (std::getline(in, sLine)) {
        const size_t uSemi = sLine.find(';');
        if (uSemi == std::string::npos) continue;
        PERFT_CASE c;
        c.sFen = sLine.substr(0, uSemi);
        // The substring keeps its leading semicolon, so the first field is empty and is skipped by
        // the parse check below.
        std::istringstream fields(sLine.substr(uSemi));
        std::string sField;
        while (std::getline(fields, sField, ';')) {
            std::istringstream words(sField);
            std::string sDepth;
            uint64_t u = 0;
            if (!(words >> sDepth >> u) || sDepth.size() < 2 || sDepth[0] != 'D') continue;
            // Counts must run D1, D2, D3 without a gap, because rgCounts[d - 1] is read as depth
            // d. With D1 and D3 only, D3 meets size 1 + 1 = 2 and parsing stops with one count.
            if (std::stoul(sDepth.substr(1)) != c.rgCounts.size() + 1) break;
            c.rgCounts.push_back(u);
        }
        v.push_back(c);
    }
    return v;
}

POSITION PositionFromFen(const std::string &sFen) {
    InitializePositionTables();
    POSITION pos = {};
    // A rejected FEN records a test failure but does not stop the caller, which still receives
    // pos.
    CaptureTrace([&] { EXPECT_TRUE(FenToPosition(&pos, sFen.c_str())) << sFen; });
    return pos;
}

std::unique_ptr<LIGHTWEIGHT_SEARCHER_CONTEXT> LightContext(const std::string &sFen) {
    POSITION pos = PositionFromFen(sFen);
    auto ctx = std::make_unique<LIGHTWEIGHT_SEARCHER_CONTEXT>();
    InitializeLightweightSearcherContext(&pos, ctx.get());
    return ctx;
}

std::unique_ptr<SEARCHER_THREAD_CONTEXT> FullContext(const std::string &sFen) {
    POSITION pos = PositionFromFen(sFen);
    auto ctx = std::make_unique<SEARCHER_THREAD_CONTEXT>();
    InitializeSearcherContext(&pos, ctx.get());
    return ctx;
}

std::vector<MOVE_STACK_ENTRY> CurrentList(const LIGHTWEIGHT_SEARCHER_CONTEXT *ctx) {
    const MOVE_STACK &s = ctx->sMoveStack;
    // The range is half-open, and the copy survives a later GenerateMoves at the same ply.
    return std::vector<MOVE_STACK_ENTRY>(s.rgEntry + s.uBegin[ctx->uPly], s.rgEntry + s.uEnd[ctx->uPly]);
}

std::vector<MOVE> CurrentMoves(const LIGHTWEIGHT_SEARCHER_CONTEXT *ctx) {
    std::vector<MOVE> v;
    for (const MOVE_STACK_ENTRY &e : CurrentList(ctx)) v.push_back(e.mvEntry);
    return v;
}

std::vector<MOVE> LegalAmong(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, const std::vector<MOVE> &moves) {
    std::vector<MOVE> v;
    for (MOVE mv : moves) {
        // A refused move needs no UnmakeMove; only accepted ones are taken back, so the context
        // ends where it began.
        if (!MakeMove(ctx, mv)) continue;
        UnmakeMove(ctx, mv);
        v.push_back(mv);
    }
    return v;
}

// A multiset ignores order but still exposes a move generated twice; masking the flags lets
// differently flagged copies of a move match.
std::multiset<uint32_t> MoveSet(const std::vector<MOVE> &moves) {
    std::multiset<uint32_t> s;
    for (MOVE mv : moves) s.insert(mv.uMove & MOVE_MASK_NO_FLAGS);
    return s;
}

std::string MoveText(MOVE mv) {
    std::string s = CoorToString(mv.cFrom);
    s += CoorToString(mv.cTo);
    // The piece type indexes the string, with the underscore filling slot 0: type 5 gives 'q', as
    // in "e7e8q".
    if (mv.pPromoted != 0) s += "_pnbrqk"[PIECE_TYPE(mv.pPromoted)];
    return s;
}

MOVE FindMove(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, const std::string &sText) {
    // This replaces the current ply's list, and a match may still be a move that MakeMove refuses.
    GenerateMoves(ctx, NULLMOVE, GENERATE_UNSCORED);
    for (MOVE mv : CurrentMoves(ctx)) {
        if (MoveText(mv) == sText) return mv;
    }
    return NULLMOVE;
}

template <typename T> static std::set<T> ListSet(const T *p, uint32_t uCount) { return std::set<T>(p, p + uCount); }

std::string PositionDifference(const POSITION &a, const POSITION &b) {
    std::ostringstream out;
    for (COOR c = 0; c < 128; c++) {
        if (!IS_ON_BOARD(c)) continue;
        if (a.rgSquare[c].pPiece != b.rgSquare[c].pPiece) out << "piece on " << CoorToString(c) << "; ";
    }
    auto field = [&](const char *szName, uint64_t x, uint64_t y) {
        if (x != y) out << szName << " " << x << " != " << y << "; ";
    };
    field("non-pawn signature", a.u64NonPawnSig, b.u64NonPawnSig);
    field("pawn signature", a.u64PawnSig, b.u64PawnSig);
    field("side to move", a.uToMove, b.uToMove);
    field("fifty-move count", a.uFiftyMoveCount, b.uFiftyMoveCount);
    field("castling rights", a.bvCastleRights, b.bvCastleRights);
    field("en-passant square", a.cEpSquare, b.cEpSquare);
    // The loop relies on BLACK and WHITE being consecutive, in that order.
    for (uint32_t u = BLACK; u <= WHITE; u++) {
        field("castled", a.fCastled[u], b.fCastled[u]);
        field("pawn material", a.uPawnMaterial[u], b.uPawnMaterial[u]);
        field("pawn count", a.uPawnCount[u], b.uPawnCount[u]);
        field("piece material", a.uPieceMaterial[u], b.uPieceMaterial[u]);
        for (uint32_t t = 0; t < 8; t++) field("piece count", a.uPieceCount[u][t], b.uPieceCount[u][t]);
        field("light-square bishops", a.uLightSqBishopCount[u], b.uLightSqBishopCount[u]);
        // Negative balances wrap to huge unsigned values; equality stays exact, though the printed
        // numbers look odd.
        field("material balance", static_cast<uint64_t>(a.iMaterialBalance[u]), static_cast<uint64_t>(b.iMaterialBalance[u]));
        // Slot 0 is compared by itself because the set comparison below would not notice the king
        // moving to another slot.
        field("king square", a.cPieceList[u][0], b.cPieceList[u][0]);
        // Unequal counts are already reported above, and the upper bound keeps ListSet from
        // reading past the array.
        if (a.uPawnCount[u] == b.uPawnCount[u] && a.uPawnCount[u] <= MAX_PAWNS &&
            ListSet(a.cPawnList[u], a.uPawnCount[u]) != ListSet(b.cPawnList[u], b.uPawnCount[u])) {
            out << "pawn list of colour " << u << "; ";
        }
        if (a.uPieceCount[u][0] == b.uPieceCount[u][0] && a.uPieceCount[u][0] <= MAX_PIECES &&
            ListSet(a.cPieceList[u], a.uPieceCount[u][0]) != ListSet(b.cPieceList[u], b.uPieceCount[u][0])) {
            out << "piece list of colour " << u << "; ";
        }
    }
    return out.str();
}
