// Retrograde analysis: every position of a material is classified from its mates outwards, by
// the number of plies to mate, going backwards through unmoves from each decided position.
#include "tbgen/retro.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "position/board.h"

namespace {

constexpr uint32_t SQUARES = 64;
constexpr uint32_t NO_SQUARE = SQUARES;
constexpr int8_t EMPTY_SQUARE = -1;
constexpr uint32_t RANK_FLIP = 56;
// Sides as a table orders them: the first is white.
constexpr uint32_t FIRST = 0, SECOND = 1;

// Values: the side to move is mated now; 32767 - n mates in n moves.
constexpr int32_t VALUE_MATED = -EGTB_VALUE_MATE_IN_ONE;
constexpr int32_t VALUE_WIN_BASE = EGTB_VALUE_MATE_IN_ONE + 1;
// No move leaves the material.
constexpr int32_t NO_EXIT = INT16_MIN;
// More moves or unmoves than any position of at most four men has.
constexpr uint32_t MAX_MOVES = 128;

// What the solver knows of a position: still open, decided (FINAL) and then passed on to its
// predecessors (DONE), or no position at all.
enum : uint8_t { OPEN, FINAL, DONE, ILLEGAL };

// Plies from a position of a non-zero value to the mate.
int32_t Plies(int32_t v) { return (v > 0) ? 2 * (VALUE_WIN_BASE - v) - 1 : 2 * (v - VALUE_MATED); }
// The value, for the side that moved, of moving into a position of value v.
int32_t ValueBefore(int32_t v) { return (v < 0) ? -v : (v > 0) ? 1 - v : 0; }

struct DELTA {
    int iFile, iRank;
};
constexpr DELTA KING_DELTAS[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr DELTA KNIGHT_DELTAS[] = {{1, 2}, {2, 1}, {-1, 2}, {-2, 1}, {1, -2}, {2, -1}, {-1, -2}, {-2, -1}};
// The rook's lines are the first four king steps, the bishop's the last four.
constexpr uint32_t ROOK_LINES_BEGIN = 0, BISHOP_LINES_BEGIN = 4, LINES_END = 8;
constexpr PIECE PROMOTIONS[] = {QUEEN, ROOK, BISHOP, KNIGHT};

int FileOf(uint32_t s) { return static_cast<int>(s & 7); }
int RankOf(uint32_t s) { return static_cast<int>(s >> 3); }
// The square one step away, or -1 off the board.
int Step(uint32_t s, DELTA d) {
    const int f = FileOf(s) + d.iFile, r = RankOf(s) + d.iRank;
    return (f < 0 || f > 7 || r < 0 || r > 7) ? -1 : r * 8 + f;
}
int PawnStep(uint32_t uSide) { return (uSide == FIRST) ? 8 : -8; }
int LastRank(uint32_t uSide) { return (uSide == FIRST) ? 7 : 0; }
int PawnStartRank(uint32_t uSide) { return (uSide == FIRST) ? 1 : 6; }

// A position: its men in table order and the man on each square.
struct BOARD {
    uint32_t uMen;
    uint32_t rgSide[EGTB_MAX_MEN];
    uint32_t rgType[EGTB_MAX_MEN];
    uint32_t rgSquare[EGTB_MAX_MEN];  // NO_SQUARE once captured
    uint32_t rgKing[2];
    int8_t rgAt[SQUARES];
};

bool LineIsClear(const BOARD &b, uint32_t uFrom, uint32_t uTo) {
    const int df = FileOf(uTo) - FileOf(uFrom), dr = RankOf(uTo) - RankOf(uFrom);
    const DELTA d = {(df > 0) - (df < 0), (dr > 0) - (dr < 0)};
    for (int s = Step(uFrom, d); s != static_cast<int>(uTo); s = Step(static_cast<uint32_t>(s), d)) {
        if (b.rgAt[s] != EMPTY_SQUARE) return false;
    }
    return true;
}

bool Attacks(const BOARD &b, uint32_t m, uint32_t uTarget) {
    const uint32_t s = b.rgSquare[m];
    if (s == NO_SQUARE) return false;
    const int df = abs(FileOf(uTarget) - FileOf(s)), dr = RankOf(uTarget) - RankOf(s);
    const int adr = abs(dr);
    const bool fDiagonal = df == adr && df != 0, fStraight = (df == 0) != (dr == 0);
    switch (b.rgType[m]) {
    case PAWN: return df == 1 && dr == PawnStep(b.rgSide[m]) / 8;
    case KNIGHT: return (df == 1 && adr == 2) || (df == 2 && adr == 1);
    case BISHOP: return fDiagonal && LineIsClear(b, s, uTarget);
    case ROOK: return fStraight && LineIsClear(b, s, uTarget);
    case QUEEN: return (fDiagonal || fStraight) && LineIsClear(b, s, uTarget);
    default: return std::max(df, adr) == 1;
    }
}

bool IsAttacked(const BOARD &b, uint32_t uSquare, uint32_t uBySide) {
    for (uint32_t m = 0; m < b.uMen; m++) {
        if (b.rgSide[m] == uBySide && Attacks(b, m, uSquare)) return true;
    }
    return false;
}

bool InCheck(const BOARD &b, uint32_t uSide) { return IsAttacked(b, b.rgSquare[b.rgKing[uSide]], 1 - uSide); }

// The position of an index; false when the index is not its own position's or no position.
bool Decode(const EGTB_LAYOUT &L, EGTB_INDEX index, BOARD *pb) {
    uint32_t rgSquares[EGTB_MAX_MEN];
    EgtbSquaresOfIndex(&L, index, rgSquares);
    memset(pb->rgAt, EMPTY_SQUARE, sizeof(pb->rgAt));
    pb->uMen = L.uMen;
    for (uint32_t m = 0; m < L.uMen; m++) {
        const uint32_t s = rgSquares[m];
        if (pb->rgAt[s] != EMPTY_SQUARE) return false;
        if (L.rgType[m] == PAWN && (RankOf(s) == 0 || RankOf(s) == 7)) return false;
        pb->rgAt[s] = static_cast<int8_t>(m);
        pb->rgSide[m] = L.rgSide[m];
        pb->rgType[m] = L.rgType[m];
        pb->rgSquare[m] = s;
        if (L.rgType[m] == KING) pb->rgKing[L.rgSide[m]] = m;
    }
    return EgtbIndexOfSquares(&L, rgSquares) == index;
}

// Calls f(child, fLeavesMaterial) for every legal move of a side.
template <typename F> void ForEachMove(const BOARD &b, uint32_t uSide, F &&f) {
    for (uint32_t m = 0; m < b.uMen; m++) {
        if (b.rgSide[m] != uSide || b.rgSquare[m] == NO_SQUARE) continue;
        const uint32_t uFrom = b.rgSquare[m];
        auto tryTo = [&](uint32_t uTo, uint32_t uPromoted) {
            const int iVictim = b.rgAt[uTo];
            if (iVictim != EMPTY_SQUARE && b.rgSide[iVictim] == uSide) return;
            BOARD c = b;
            if (iVictim != EMPTY_SQUARE) c.rgSquare[iVictim] = NO_SQUARE;
            c.rgAt[uFrom] = EMPTY_SQUARE;
            c.rgAt[uTo] = static_cast<int8_t>(m);
            c.rgSquare[m] = uTo;
            if (uPromoted != 0) c.rgType[m] = uPromoted;
            if (InCheck(c, uSide)) return;
            f(c, iVictim != EMPTY_SQUARE || uPromoted != 0);
        };
        auto pawnTo = [&](uint32_t uTo) {
            if (RankOf(uTo) != LastRank(uSide)) return tryTo(uTo, 0);
            for (PIECE p : PROMOTIONS) tryTo(uTo, p);
        };
        switch (b.rgType[m]) {
        case PAWN: {
            const uint32_t uOne = static_cast<uint32_t>(static_cast<int>(uFrom) + PawnStep(uSide));
            if (b.rgAt[uOne] == EMPTY_SQUARE) {
                pawnTo(uOne);
                const uint32_t uTwo = static_cast<uint32_t>(static_cast<int>(uOne) + PawnStep(uSide));
                if (RankOf(uFrom) == PawnStartRank(uSide) && b.rgAt[uTwo] == EMPTY_SQUARE) tryTo(uTwo, 0);
            }
            for (int df : {-1, 1}) {
                const int t = Step(uFrom, {df, PawnStep(uSide) / 8});
                if (t >= 0 && b.rgAt[t] != EMPTY_SQUARE) pawnTo(static_cast<uint32_t>(t));
            }
            break;
        }
        case KNIGHT:
        case KING:
            for (DELTA d : (b.rgType[m] == KING) ? KING_DELTAS : KNIGHT_DELTAS) {
                const int t = Step(uFrom, d);
                if (t >= 0) tryTo(static_cast<uint32_t>(t), 0);
            }
            break;
        default: {
            const uint32_t uBegin = (b.rgType[m] == ROOK) ? ROOK_LINES_BEGIN : (b.rgType[m] == BISHOP) ? BISHOP_LINES_BEGIN : 0;
            const uint32_t uEnd = (b.rgType[m] == ROOK) ? BISHOP_LINES_BEGIN : LINES_END;
            for (uint32_t l = uBegin; l < uEnd; l++) {
                for (int t = Step(uFrom, KING_DELTAS[l]); t >= 0; t = Step(static_cast<uint32_t>(t), KING_DELTAS[l])) {
                    tryTo(static_cast<uint32_t>(t), 0);
                    if (b.rgAt[t] != EMPTY_SQUARE) break;
                }
            }
        }
        }
    }
}

// Calls f(squares in table order) for every position from which a move of the side that just
// moved, neither a capture nor a promotion, leads to this one.
template <typename F> void ForEachUnmove(const BOARD &b, uint32_t uSide, F &&f) {
    uint32_t rgSquares[EGTB_MAX_MEN];
    memcpy(rgSquares, b.rgSquare, sizeof(rgSquares));
    for (uint32_t m = 0; m < b.uMen; m++) {
        if (b.rgSide[m] != uSide) continue;
        const uint32_t uTo = b.rgSquare[m];
        auto from = [&](int s) {
            rgSquares[m] = static_cast<uint32_t>(s);
            f(rgSquares);
            rgSquares[m] = uTo;
        };
        switch (b.rgType[m]) {
        case PAWN: {
            const int iOne = static_cast<int>(uTo) - PawnStep(uSide);
            if (RankOf(static_cast<uint32_t>(iOne)) == LastRank(1 - uSide) || b.rgAt[iOne] != EMPTY_SQUARE) break;
            from(iOne);
            // A double step came from the pawn's first rank over an empty square.
            const int iTwo = iOne - PawnStep(uSide);
            if (RankOf(static_cast<uint32_t>(uTo)) == PawnStartRank(uSide) + 2 * PawnStep(uSide) / 8 &&
                b.rgAt[iTwo] == EMPTY_SQUARE) {
                from(iTwo);
            }
            break;
        }
        case KNIGHT:
        case KING:
            for (DELTA d : (b.rgType[m] == KING) ? KING_DELTAS : KNIGHT_DELTAS) {
                const int s = Step(uTo, d);
                if (s >= 0 && b.rgAt[s] == EMPTY_SQUARE) from(s);
            }
            break;
        default: {
            const uint32_t uBegin = (b.rgType[m] == ROOK) ? ROOK_LINES_BEGIN : (b.rgType[m] == BISHOP) ? BISHOP_LINES_BEGIN : 0;
            const uint32_t uEnd = (b.rgType[m] == ROOK) ? BISHOP_LINES_BEGIN : LINES_END;
            for (uint32_t l = uBegin; l < uEnd; l++) {
                for (int s = Step(uTo, KING_DELTAS[l]); s >= 0 && b.rgAt[s] == EMPTY_SQUARE;
                     s = Step(static_cast<uint32_t>(s), KING_DELTAS[l])) {
                    from(s);
                }
            }
        }
        }
    }
}

// Sorts a short list of indices and drops repeats: a position reached by two moves counts once.
uint32_t Distinct(EGTB_INDEX *pIndices, uint32_t n) {
    std::sort(pIndices, pIndices + n);
    return static_cast<uint32_t>(std::unique(pIndices, pIndices + n) - pIndices);
}

// The value of a position after a capture or a promotion, from the generator's other tables.
int32_t ValueElsewhere(TablebaseGenerator &gen, const BOARD &c, uint32_t uSideToMove) {
    TB_MAN rgMen[EGTB_MAX_MEN];
    uint32_t n = 0;
    for (uint32_t m = 0; m < c.uMen; m++) {
        if (c.rgSquare[m] == NO_SQUARE) continue;
        rgMen[n++] = TB_MAN{(c.rgSide[m] == FIRST) ? WHITE : BLACK, c.rgType[m], c.rgSquare[m]};
    }
    return gen.Value(rgMen, n, (uSideToMove == FIRST) ? WHITE : BLACK);
}

void Solve(TablebaseGenerator &gen, SOLVED_TABLE *pTable) {
    const EGTB_LAYOUT &L = pTable->sLayout;
    const size_t N = static_cast<size_t>(L.uEntries);
    std::vector<uint8_t> rgState[2], rgOpenChildren[2];
    std::vector<int16_t> rgExit[2];
    std::vector<int16_t> *pValues = pTable->rgValues;
    // Decided positions by plies to mate, as (index << 1) | side.
    std::vector<std::vector<uint32_t>> buckets;
    auto decide = [&](uint32_t uSide, EGTB_INDEX index, int32_t v) {
        pValues[uSide][index] = static_cast<int16_t>(v);
        rgState[uSide][index] = FINAL;
    };
    auto queue = [&](uint32_t uSide, EGTB_INDEX index, int32_t v) {
        const size_t uPlies = static_cast<size_t>(Plies(v));
        if (buckets.size() <= uPlies) buckets.resize(uPlies + 1);
        buckets[uPlies].push_back(static_cast<uint32_t>(index << 1) | uSide);
    };
    for (uint32_t s = FIRST; s <= SECOND; s++) {
        pValues[s].assign(N, 0);
        rgState[s].assign(N, OPEN);
        rgOpenChildren[s].assign(N, 0);
        rgExit[s].assign(N, NO_EXIT);
    }

    // Step 1. Each position's moves: mates, stalemates, the best way out of the material, and
    // how many positions of this material it can move to.
    for (uint32_t s = FIRST; s <= SECOND; s++) {
        for (EGTB_INDEX index = 0; index < N; index++) {
            BOARD b;
            if (!Decode(L, index, &b) || InCheck(b, 1 - s)) {
                pValues[s][index] = EGTB_VALUE_UNKNOWN;
                rgState[s][index] = ILLEGAL;
                continue;
            }
            EGTB_INDEX rgChildren[MAX_MOVES];
            uint32_t uChildren = 0, uMoves = 0;
            int32_t iExit = NO_EXIT;
            ForEachMove(b, s, [&](const BOARD &c, bool fLeaves) {
                uMoves++;
                if (fLeaves) {
                    iExit = std::max(iExit, ValueBefore(ValueElsewhere(gen, c, 1 - s)));
                } else {
                    rgChildren[uChildren++] = EgtbIndexOfSquares(&L, c.rgSquare);
                }
            });
            uChildren = Distinct(rgChildren, uChildren);
            if (uMoves == 0) {
                decide(s, index, InCheck(b, s) ? VALUE_MATED : 0);
            } else if (uChildren == 0) {
                decide(s, index, iExit);
            } else {
                rgOpenChildren[s][index] = static_cast<uint8_t>(uChildren);
                rgExit[s][index] = static_cast<int16_t>(iExit);
                // A win by leaving the material, unless a faster one turns up first.
                if (iExit > 0) queue(s, index, iExit);
                continue;
            }
            if (pValues[s][index] != 0) queue(s, index, pValues[s][index]);
        }
    }

    // Step 2. By rising plies to mate: a lost position makes each predecessor a win; a won one
    // takes one open child from each predecessor, which is lost once none is left.
    for (size_t p = 0; p < buckets.size(); p++) {
        for (size_t k = 0; k < buckets[p].size(); k++) {
            const uint32_t s = buckets[p][k] & 1;
            const EGTB_INDEX index = buckets[p][k] >> 1;
            uint8_t &state = rgState[s][index];
            if (state == OPEN) {
                pValues[s][index] = rgExit[s][index];
            } else if (state != FINAL || static_cast<size_t>(Plies(pValues[s][index])) != p) {
                continue;
            }
            state = DONE;
            const int32_t v = pValues[s][index];
            BOARD b;
            (void)Decode(L, index, &b);
            const uint32_t u = 1 - s;
            EGTB_INDEX rgParents[MAX_MOVES];
            uint32_t uParents = 0;
            ForEachUnmove(b, u, [&](const uint32_t *puSquares) { rgParents[uParents++] = EgtbIndexOfSquares(&L, puSquares); });
            uParents = Distinct(rgParents, uParents);
            for (uint32_t i = 0; i < uParents; i++) {
                const EGTB_INDEX j = rgParents[i];
                if (rgState[u][j] != OPEN) continue;
                if (v < 0) {
                    decide(u, j, ValueBefore(v));
                    queue(u, j, ValueBefore(v));
                } else if (--rgOpenChildren[u][j] == 0) {
                    const int32_t iExit = rgExit[u][j];
                    if (iExit >= 0) continue;
                    const int32_t iLoss = std::max(ValueBefore(v), iExit);
                    decide(u, j, iLoss);
                    queue(u, j, iLoss);
                }
            }
        }
    }
    // Step 3. What is still open can neither win nor be forced to lose: a draw (already 0).
}

}  // namespace

uint32_t MateMoves(int32_t iValue) {
    if (iValue == 0 || iValue == EGTB_VALUE_UNKNOWN) return 0;
    return static_cast<uint32_t>((iValue > 0) ? VALUE_WIN_BASE - iValue : iValue - VALUE_MATED);
}

bool EndingFromName(const std::string &sName, MATERIAL *pMaterial, std::string *psWhy) {
    static constexpr char LETTERS[] = "pnbrq";
    pMaterial->fill(0);
    const size_t uSecondKing = sName.find('k', 1);
    if (sName.empty() || sName[0] != 'k' || uSecondKing == std::string::npos) {
        *psWhy = "not an ending name (such as krk or kqkr)";
        return false;
    }
    uint32_t uMen = 2;
    for (size_t i = 1; i < sName.size(); i++) {
        if (i == uSecondKing) continue;
        const char *p = (sName[i] != '\0') ? strchr(LETTERS, sName[i]) : nullptr;
        if (p == nullptr) {
            *psWhy = "not an ending name (such as krk or kqkr)";
            return false;
        }
        (*pMaterial)[(i > uSecondKing ? EGTB_NUM_COUNTERS / 2 : 0) + static_cast<size_t>(p - LETTERS)]++;
        uMen++;
    }
    if (uMen < EGTB_MIN_MEN || uMen > TB_MAX_GENERATED_MEN) {
        *psWhy = "the generator makes endings of three or four men";
        return false;
    }
    if ((*pMaterial)[PAWN - 1] != 0 && (*pMaterial)[EGTB_NUM_COUNTERS / 2 + PAWN - 1] != 0) {
        *psWhy = "pawns on both sides need en-passant positions, which the tables do not hold";
        return false;
    }
    return true;
}

// A side's strength for ordering the colours: its men, then its queens, rooks, bishops, knights.
static std::array<uint32_t, 6> SideStrength(const MATERIAL &m, size_t uOffset) {
    std::array<uint32_t, 6> a{};
    for (PIECE t = PAWN; t <= QUEEN; t++) a[0] += m[uOffset + t - 1];
    for (PIECE t = QUEEN; t >= PAWN; t--) a[1 + QUEEN - t] = m[uOffset + t - 1];
    return a;
}

MATERIAL CanonicalMaterial(const MATERIAL &m) {
    if (SideStrength(m, 0) >= SideStrength(m, EGTB_NUM_COUNTERS / 2)) return m;
    MATERIAL r;
    for (size_t i = 0; i < EGTB_NUM_COUNTERS; i++) r[i] = m[(i + EGTB_NUM_COUNTERS / 2) % EGTB_NUM_COUNTERS];
    return r;
}

std::string TableFileName(const MATERIAL &m, uint32_t uSide) {
    char szName[EGTB_NAME_CHARS];
    EgtbTableName(m.data(), uSide, szName, sizeof(szName));
    return szName;
}

const SOLVED_TABLE &TablebaseGenerator::Table(const MATERIAL &m) {
    auto it = m_tables.find(m);
    if (it != m_tables.end()) return *it->second;
    auto pTable = std::make_unique<SOLVED_TABLE>();
    (void)EgtbMakeLayout(m.data(), &pTable->sLayout);
    Solve(*this, pTable.get());
    return *(m_tables[m] = std::move(pTable));
}

int32_t TablebaseGenerator::Value(const TB_MAN *pMen, uint32_t uMen, uint32_t uColorToMove) {
    MATERIAL m{};
    for (uint32_t i = 0; i < uMen; i++) {
        if (pMen[i].uType != KING) m[((pMen[i].uColor == WHITE) ? 0 : EGTB_NUM_COUNTERS / 2) + pMen[i].uType - 1]++;
    }
    if (m == MATERIAL{}) return 0;
    const MATERIAL c = CanonicalMaterial(m);
    // The other way round, black plays white's part on a board seen from black's side.
    const bool fReversed = c != m;
    const SOLVED_TABLE &t = Table(c);
    uint32_t rgSquares[EGTB_MAX_MEN];
    bool rgTaken[EGTB_MAX_MEN] = {};
    for (uint32_t i = 0; i < t.sLayout.uMen; i++) {
        const uint32_t uColor = ((t.sLayout.rgSide[i] == FIRST) != fReversed) ? WHITE : BLACK;
        for (uint32_t k = 0; k < uMen; k++) {
            if (rgTaken[k] || pMen[k].uColor != uColor || pMen[k].uType != t.sLayout.rgType[i]) continue;
            rgTaken[k] = true;
            rgSquares[i] = fReversed ? (pMen[k].uSquare ^ RANK_FLIP) : pMen[k].uSquare;
            break;
        }
    }
    const uint32_t uSide = ((uColorToMove == WHITE) != fReversed) ? EGTB_WHITE_TO_MOVE : EGTB_BLACK_TO_MOVE;
    return t.rgValues[uSide][EgtbIndexOfSquares(&t.sLayout, rgSquares)];
}
