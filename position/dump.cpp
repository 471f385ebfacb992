// The board as text, the position dump, and the check of a position against
// every invariant that the reader and the move maker keep.
#include "position/dump.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "control/main.h"
#include "position/data.h"
#include "position/fen.h"
#include "position/sig.h"
#include "system/unix.h"
#include "system/util.h"

// Turns a position into readable text and cross-checks the redundant data that a position stores.
// The check first compares stored signatures and balances, then walks the piece and pawn lists
// while adding up a tally, and finally walks the board while subtracting from that same tally, so
// lists and board must cancel out. It stops at the first failure and passes back a message, which
// the public check turns into a flag or a panic. The equivalence test ends with that same check on
// both positions, in its fatal form.
static constexpr size_t BOARD_TEXT_CHARS = 2048;

// Rank 8 first; light squares blank, dark ones dotted; each rank ends with its 0x88 index.
const char *DrawTextBoardFromPosition(const POSITION *pos) {
    // A rank line takes 50 characters when piece names have at most two, so the whole diagram
    // fills well under half of the buffer.
    static char s_szBoard[BOARD_TEXT_CHARS];
    static const char *FRAME = "   +---------------------------------------+\n";
    memset(s_szBoard, 0, sizeof(s_szBoard));
    size_t n = 0;
    auto put = [&](const char *szFormat, auto... args) {
        const int i = snprintf(s_szBoard + n, sizeof(s_szBoard) - n, szFormat, args...);
        // snprintf returns the length it wanted to write, which can exceed the room left. Capping
        // n at the last byte keeps the remaining size at 1 or more, so later calls cannot run past
        // the end.
        if (i > 0) n = std::min(n + static_cast<size_t>(i), sizeof(s_szBoard) - 1);
    };
    put("    ");
    // These column numbers add to the index at the end of each rank line: column 0x04 on the line
    // ending in 0x60 is square 0x64, which is e2.
    for (uint32_t u = 0; u < 8; u++) put((u < 7) ? "0x%02x " : "0x%02x\n", u);
    put("%s", FRAME);
    for (uint32_t uRow = 0; uRow < 8; uRow++) {
        put(" %u |", 8 - uRow);
        for (uint32_t uFile = 0; uFile < 8; uFile++) {
            const PIECE p = pos->rgSquare[uRow * 16 + uFile].pPiece;
            const bool fLight = ((uRow + uFile) & 1) == 0;
            if (IS_EMPTY(p)) {
                put("%s", fLight ? "    |" : "::::|");
            } else {
                put(fLight ? " %2s |" : ":%2s:|", PieceAbbrev(p));
            }
        }
        put(" 0x%x0\n", uRow);
    }
    put("%s", FRAME);
    put("     A    B    C    D    E    F    G    H\n\n");
    return s_szBoard;
}

// Under xboard only a comment line, which the interface ignores.
void DumpPosition(const POSITION *pos) {
    // The string belongs to this function, which must release it after either branch has printed
    // it.
    char *szFen = PositionToFen(pos);
    if (g_Options.fXboard) {
        Trace("; PositionToFen(pos): %s\n", szFen);
    } else {
        Trace("FEN: %s\n\n", szFen);
        Trace("\n%s\n", DrawTextBoardFromPosition(pos));
    }
    SystemFreeMemory(szFen);
}

// The counts the check keeps while it walks the lists and the board.
struct TALLY {
    uint32_t uPawnMaterial[2];
    uint32_t uPawns[2];
    uint32_t uPieceMaterial[2];
    // Indexed by piece type. Slot 0 is not a total here, unlike slot 0 of the position's
    // uPieceCount.
    uint32_t uPieces[2][7];
};

// A list entry that names a square of the board (lists of a damaged position may hold anything).
static inline bool NamesSquare(COOR c) { return c < 128 && IS_ON_BOARD(c); }

static constexpr PIECE HIGHEST_PIECE_CODE = WHITE_KING;
static constexpr const char *STRANGE_BITS = "Strange bits flipped in board square";

// The first failing check's message, or nullptr when the position is sound.
static const char *FindInconsistency(const POSITION *pos) {
    // The signatures have keys only for real piece codes.
    for (COOR s = 0; s < 128; s++) {
        if (IS_ON_BOARD(s) && pos->rgSquare[s].pPiece > HIGHEST_PIECE_CODE) return STRANGE_BITS;
    }
    if (ComputeSig(pos) != pos->u64NonPawnSig) return "Main signature mismatch";
    if (ComputePawnSig(pos) != pos->u64PawnSig) return "Pawn signature mismatch";
    const COOR cEp = pos->cEpSquare;
    // Row 2 is rank 6 and row 5 is rank 3, the ranks a double pawn step passes over: 0x54 (e3)
    // gives row 5 and is accepted. Both ILLEGAL_SQUARE and 0 count as no square.
    if (cEp != ILLEGAL_SQUARE && cEp != 0 && (cEp >> 4) != 2 && (cEp >> 4) != 5) return "Invalid enpassant square";
    // The sum on the right may wrap below zero; the cast restores the sign, so 500 for white
    // against 800 for black gives -300.
    if (pos->iMaterialBalance[BLACK] + pos->iMaterialBalance[WHITE] != 0 ||
        pos->iMaterialBalance[WHITE] != static_cast<int32_t>(pos->uPieceMaterial[WHITE] + pos->uPawnMaterial[WHITE] -
                                                              pos->uPawnMaterial[BLACK] - pos->uPieceMaterial[BLACK])) {
        return "Material balance for white != -Material balance for black";
    }

    TALLY t = {};
    for (uint32_t c = BLACK; c <= WHITE; c++) {
        const uint32_t uRights = pos->bvCastleRights & ((c == WHITE) ? CASTLE_WHITE : CASTLE_BLACK);
        if (pos->fCastled[c] == TRUE && uRights != 0) {
            return (c == WHITE) ? "White castled already and can still castle"
                                : "Black castled already and can still castle";
        }
        // A damaged count must not lead the loop past the end of the list. A count above the cap
        // still fails later, because the tally cannot reach it.
        const uint32_t uPawnEntries = std::min(pos->uPawnCount[c], MAX_PAWNS);
        for (uint32_t u = 0; u < uPawnEntries; u++) {
            const COOR s = pos->cPawnList[c][u];
            // A skipped entry is not tallied, so the pawn count comparison below reports it.
            if (!NamesSquare(s)) continue;
            if (pos->rgSquare[s].pPiece != RELATIVE_PIECE(PAWN, c)) return "Pawn list points to non-pawn square on board";
            // The back index also rules out duplicates: one square listed at entries 2 and 5 can
            // match only one of them.
            if (pos->rgSquare[s].uListIndex != u) return "Square pointed to by pawn list doesn't point back";
            t.uPawns[c]++;
            t.uPawnMaterial[c] += VALUE_PAWN;
        }
        const uint32_t uPieceEntries = std::min(pos->uPieceCount[c][0], MAX_PIECES);
        for (uint32_t u = 0; u < uPieceEntries; u++) {
            const COOR s = pos->cPieceList[c][u];
            if (!NamesSquare(s)) return "Piece list points to non-piece square on board";
            const PIECE p = pos->rgSquare[s].pPiece;
            if (pos->rgSquare[s].uListIndex != u) return "Square pointed to by the non-piece list doesn't point back";
            // Other code reads entry 0 as the king's square without searching for it.
            if (u == 0 && !IS_KING(p)) return "Non-king piece in 0th position of list";
            if (PIECE_TYPE(p) < PAWN || PIECE_TYPE(p) > KING || PIECE_COLOR(p) != c) {
                return "Invalid piece sitting in non-pawn list entry";
            }
            t.uPieces[c][PIECE_TYPE(p)]++;
            t.uPieceMaterial[c] += g_PieceData[PIECE_TYPE(p)].uValue;
        }
    }

    for (uint32_t c = BLACK; c <= WHITE; c++) {
        // Material and count must match the tally and also each other.
        if (pos->uPawnMaterial[c] != t.uPawnMaterial[c] || pos->uPawnCount[c] != t.uPawns[c] ||
            pos->uPawnMaterial[c] != VALUE_PAWN * pos->uPawnCount[c]) {
            return "Counted pawn material != expected material sum";
        }
        uint32_t uSum = 0;
        for (PIECE p = KNIGHT; p <= KING; p++) {
            if (pos->uPieceCount[c][p] != t.uPieces[c][p]) return "Counted piece material != expected material sum";
            uSum += pos->uPieceCount[c][p];
        }
        // Slot 0 holds the total of knights through kings, the king included and pawns excluded.
        if (uSum != pos->uPieceCount[c][0]) return "Total army material != expected material sum";
        if (pos->uLightSqBishopCount[c] > pos->uPieceCount[c][BISHOP]) {
            return "More white square bishops than total bishop count";
        }
    }

    // Each listed piece was added once above, so taking off each piece found on the board should
    // bring the sums back to zero.
    for (COOR s = 0; s < 128; s++) {
        if (!IS_ON_BOARD(s)) continue;
        const PIECE p = pos->rgSquare[s].pPiece;
        if (IS_EMPTY(p)) continue;
        if (p & ~0xFu) return STRANGE_BITS;
        const uint32_t c = PIECE_COLOR(p);
        if (IS_PAWN(p)) {
            t.uPawnMaterial[c] -= VALUE_PAWN;
            // An unlisted pawn may carry an index beyond the list and is caught here; one with a
            // plausible index is left to the final sum.
            if (pos->rgSquare[s].uListIndex >= pos->uPawnCount[c]) {
                return "More pawns on board than accounted for in pawn material";
            }
        } else {
            t.uPieceMaterial[c] -= g_PieceData[PIECE_TYPE(p)].uValue;
            if (pos->rgSquare[s].uListIndex >= pos->uPieceCount[c][0]) {
                return "More pieces on board than accounted for in piece material";
            }
        }
    }
    // The sums are unsigned, so an unlisted knight wraps 0 - 300 to a huge value, which is still
    // not zero.
    if (t.uPawnMaterial[BLACK] + t.uPawnMaterial[WHITE] + t.uPieceMaterial[BLACK] + t.uPieceMaterial[WHITE] != 0) {
        return "Extra pieces on board that are not accounted for";
    }
    return nullptr;
}

// The non-quiet form treats any failure as fatal.
FLAG VerifyPositionConsistency(const POSITION *pos, FLAG fQuiet) {
    const char *szProblem = FindInconsistency(pos);
    if (szProblem == nullptr) return TRUE;
    if (!fQuiet) UtilPanic(INCONSISTENT_POSITION, pos, szProblem, nullptr, nullptr, __FILE__, __LINE__);
    return FALSE;
}

// List order may differ between equivalent positions; the board and state may not.
FLAG PositionsAreEquivalent(const POSITION *pos1, const POSITION *pos2) {
    if (pos1->u64NonPawnSig != pos2->u64NonPawnSig || pos1->u64PawnSig != pos2->u64PawnSig ||
        pos1->uToMove != pos2->uToMove || pos1->uFiftyMoveCount != pos2->uFiftyMoveCount ||
        pos1->bvCastleRights != pos2->bvCastleRights || pos1->cEpSquare != pos2->cEpSquare) {
        return FALSE;
    }
    for (uint32_t c = BLACK; c <= WHITE; c++) {
        if (pos1->fCastled[c] != pos2->fCastled[c]) return FALSE;
        if (pos1->uLightSqBishopCount[c] != pos2->uLightSqBishopCount[c]) return FALSE;
    }
    // Equal signatures do not prove equal boards, since two different positions can share a hash
    // value.
    for (COOR s = 0; s < 128; s++) {
        if (IS_ON_BOARD(s) && pos1->rgSquare[s].pPiece != pos2->rgSquare[s].pPiece) return FALSE;
    }
    // Reached only when everything compared has matched; a difference returns FALSE without this
    // full check.
    VerifyPositionConsistency(pos1, FALSE);
    VerifyPositionConsistency(pos2, FALSE);
    return TRUE;
}
