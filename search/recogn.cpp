// Interior-node recognizers of simple endgames.
#include "search/recogn.h"

#include <cstring>

#include "eval/eval.h"
#include "eval/pawnhash.h"
#include "position/board.h"
#include "position/data.h"
#include "position/generate.h"
#include "position/piece.h"
#include "search/context.h"
#include "search/probe.h"

RECOGNIZER g_pRecognizers[NUM_RECOGNIZERS];
uint32_t g_bvRecognizerAvailable[NUM_SIDE_SIGNATURES];

// Recognizers look only at sides with at most this many pieces, the king included.
static constexpr uint32_t MAX_RECOGNIZED_PIECES = 3;
// Tablebases are asked about positions of at most this many men.
static constexpr uint32_t MAX_PROBED_MEN = 5;
// Tablebase scores beyond this are mate distances, counted from the probed node.
static constexpr int32_t TABLEBASE_MATE_THRESHOLD = MIN_MATE_SCORE - 1;

// Terms of the claimed scores in won endings.
static constexpr int32_t BISHOPS_WIN_BONUS = 975;
static constexpr int32_t BISHOP_KNIGHT_WIN_BONUS = 700;
static constexpr int32_t PAWN_WIN_BONUS = 1175;
static constexpr int32_t RACE_WIN_BONUS = 200;
static constexpr int32_t KING_DISTANCE_WEIGHT = 16;
static constexpr int32_t CORNER_DISTANCE_WEIGHT = 32;
static constexpr int32_t MATING_CORNER_WEIGHT = 32;
static constexpr int32_t RANKS_TO_QUEEN_WEIGHT = 32;

// Short of standing on a key square already, the pawn's king must reach one two moves before
// the lone king: one move ahead still lets the lone king take the opposition or be stalemated.
static constexpr int32_t KEY_SQUARE_LEAD = 2;

// Board steps toward promotion, by colour.
static constexpr int32_t PAWN_STEP_AHEAD[2] = {16, -16};

// Promotion squares by colour and file.
static constexpr COOR QUEENING_SQUARE_BY_COLOR_FILE[2][8] = {
    {A1, B1, C1, D1, E1, F1, G1, H1},
    {A8, B8, C8, D8, E8, F8, G8, H8},
};

// The key square of a king-and-pawn ending by pawn colour and pawn square.
struct CRITICAL_SQUARES {
    COOR v[2][128];
    constexpr const COOR *operator[](uint32_t uColor) const { return v[uColor]; }
};

static constexpr CRITICAL_SQUARES BuildCriticalSquares() {
    CRITICAL_SQUARES t{};
    constexpr COOR ROOK_PAWN_KEY[2][2] = {{B2, G2}, {B7, G7}};  // [colour][a-file, h-file]
    for (uint32_t c = BLACK; c <= WHITE; c++) {
        for (COOR sq = 0; sq < 128; sq++) {
            if (!IS_ON_BOARD(sq)) continue;
            uint32_t uRelRank = (c == WHITE) ? RANK_OF(sq) : 9 - RANK_OF(sq);
            if (uRelRank == 1 || uRelRank == 8) {
                t.v[c][sq] = ILLEGAL_SQUARE;
            } else if (FILE_OF(sq) == 0) {
                t.v[c][sq] = ROOK_PAWN_KEY[c][0];
            } else if (FILE_OF(sq) == 7) {
                t.v[c][sq] = ROOK_PAWN_KEY[c][1];
            } else {
                int32_t iRanksAhead = (uRelRank <= 4) ? 2 : 1;
                t.v[c][sq] = static_cast<COOR>(static_cast<int32_t>(sq) + iRanksAhead * PAWN_STEP_AHEAD[c]);
            }
        }
    }
    return t;
}

static constexpr CRITICAL_SQUARES cCriticalSquare = BuildCriticalSquares();

// King distance of two on-board squares.
static inline int32_t Distance(COOR a, COOR b) {
    return static_cast<int32_t>(g_pDistance[static_cast<int32_t>(a) - static_cast<int32_t>(b)]);
}

// On rank 1 or 8 or on file a or h.
static inline bool IsOnEdge(COOR c) {
    return FILE_OF(c) == 0 || FILE_OF(c) == 7 || RANK_OF(c) == 1 || RANK_OF(c) == 8;
}

// The larger of a square's distances from the nearer edge file and the nearer edge rank: 0 only in a corner.
static inline int32_t CornerDistance(COOR c) {
    int32_t iFile = static_cast<int32_t>(FILE_OF(c));
    int32_t iRank = static_cast<int32_t>(RANK_OF(c));
    int32_t iFromFileEdge = (iFile < 7 - iFile) ? iFile : 7 - iFile;
    int32_t iFromRankEdge = (iRank - 1 < 8 - iRank) ? iRank - 1 : 8 - iRank;
    return (iFromFileEdge > iFromRankEdge) ? iFromFileEdge : iFromRankEdge;
}

// The king is always first in its piece list.
static inline COOR KingSquare(const POSITION *pos, uint32_t uColor) { return pos->cPieceList[uColor][0]; }

// Nothing but the king.
static inline bool IsBareKing(const POSITION *pos, uint32_t uColor) {
    return pos->uPieceCount[uColor][0] == 1 && pos->uPawnCount[uColor] == 0;
}

// The value is exactly iScore.
static inline uint32_t Exact(int32_t *piScore, int32_t iScore) {
    *piScore = iScore;
    return RECOGN_EXACT;
}

// The value is at least v for uStrong: a lower bound when it is to move, else an upper bound.
static inline uint32_t ClaimAtLeast(const POSITION *pos, uint32_t uStrong, int32_t v, int32_t *piScore) {
    if (pos->uToMove == uStrong) {
        *piScore = v;
        return RECOGN_LOWER_BOUND;
    }
    *piScore = -v;
    return RECOGN_UPPER_BOUND;
}

// The number of uColor's non-king pieces next to the square c.
static uint32_t PiecesNextTo(const POSITION *pos, uint32_t uColor, COOR c) {
    uint32_t n = 0;
    for (uint32_t u = 1; u < pos->uPieceCount[uColor][0]; u++) {
        if (Distance(pos->cPieceList[uColor][u], c) == 1) n++;
    }
    return n;
}

// A mating attempt is not trusted when the lone king may take a piece or be stalemated at once.
static bool LoneKingMayEscape(const POSITION *pos, uint32_t uStrong) {
    COOR cWeak = KingSquare(pos, FLIP(uStrong));
    uint32_t n = PiecesNextTo(pos, uStrong, cWeak);
    if (n > 1) return true;
    if (pos->uToMove == FLIP(uStrong)) {
        if (n == 1) return true;
        if (Distance(KingSquare(pos, uStrong), cWeak) == 2 && IsOnEdge(cWeak)) return true;
    }
    return false;
}

// Which kinds of men a side has, one bit per kind.
uint32_t RecognizerSignature(const POSITION *pos, uint32_t uColor) {
    uint32_t uSig = 0;
    if (pos->uPawnCount[uColor] != 0) uSig |= RECOGN_SIG_PAWNS;
    if (pos->uPieceCount[uColor][KNIGHT] != 0) uSig |= RECOGN_SIG_KNIGHTS;
    if (pos->uPieceCount[uColor][BISHOP] != 0) uSig |= RECOGN_SIG_BISHOPS;
    if (pos->uPieceCount[uColor][ROOK] != 0) uSig |= RECOGN_SIG_ROOKS;
    if (pos->uPieceCount[uColor][QUEEN] != 0) uSig |= RECOGN_SIG_QUEENS;
    return uSig;
}

// Bare kings.
static uint32_t RecognizeKK(SEARCHER_THREAD_CONTEXT *, int32_t *piScore) { return Exact(piScore, 0); }

// Bishops only, against a bare king or against bishops.
static uint32_t RecognizeKBK(SEARCHER_THREAD_CONTEXT *ctx, int32_t *piScore) {
    const POSITION *pos = &ctx->sPosition;
    if (pos->uPieceCount[BLACK][0] == 2 && pos->uPieceCount[WHITE][0] == 2) {
        // One bishop each: only a king in the corner can be mated, helped by its own bishop.
        if (CornerDistance(KingSquare(pos, BLACK)) != 0 && CornerDistance(KingSquare(pos, WHITE)) != 0) {
            return Exact(piScore, 0);
        }
        return RECOGN_UNKNOWN;
    }
    if (pos->uPieceCount[BLACK][0] > 1 && pos->uPieceCount[WHITE][0] > 1) return RECOGN_UNKNOWN;

    uint32_t uStrong = (pos->uPieceCount[WHITE][0] > 1) ? WHITE : BLACK;
    uint32_t uBishops = pos->uPieceCount[uStrong][BISHOP];
    uint32_t uLight = pos->uLightSqBishopCount[uStrong];
    if (uBishops == 1 || uLight == 0 || uLight == uBishops) return Exact(piScore, 0);

    if (LoneKingMayEscape(pos, uStrong)) return RECOGN_UNKNOWN;
    COOR cWeak = KingSquare(pos, FLIP(uStrong));
    int32_t v = pos->iMaterialBalance[uStrong] - KING_DISTANCE_WEIGHT * Distance(KingSquare(pos, uStrong), cWeak) -
                CORNER_DISTANCE_WEIGHT * CornerDistance(cWeak) + BISHOPS_WIN_BONUS;
    return ClaimAtLeast(pos, uStrong, v, piScore);
}

// Knights only. One knight alone can never mate, so it is a draw against a bare king.
static uint32_t RecognizeKNK(SEARCHER_THREAD_CONTEXT *ctx, int32_t *piScore) {
    const POSITION *pos = &ctx->sPosition;
    if (pos->uPieceCount[BLACK][0] == 2 && pos->uPieceCount[WHITE][0] == 2) {
        if (CornerDistance(KingSquare(pos, BLACK)) != 0 && CornerDistance(KingSquare(pos, WHITE)) != 0) {
            return Exact(piScore, 0);
        }
        return RECOGN_UNKNOWN;
    }
    if (pos->uPieceCount[BLACK][0] + pos->uPieceCount[WHITE][0] == 3) return Exact(piScore, 0);
    return RECOGN_UNKNOWN;
}

// Bishop and knight against a bare king, or knights against bishops.
static uint32_t RecognizeKBNK(SEARCHER_THREAD_CONTEXT *ctx, int32_t *piScore) {
    const POSITION *pos = &ctx->sPosition;
    if (pos->uPieceCount[BLACK][0] > 1 && pos->uPieceCount[WHITE][0] > 1) {
        if (pos->uPieceCount[BLACK][0] + pos->uPieceCount[WHITE][0] > 4) return RECOGN_UNKNOWN;
        // King and knight against king and bishop: mates need a king on the edge.
        if (IsOnEdge(KingSquare(pos, BLACK)) || IsOnEdge(KingSquare(pos, WHITE))) return RECOGN_UNKNOWN;
        return Exact(piScore, 0);
    }

    uint32_t uStrong = (pos->uPieceCount[WHITE][0] > 1) ? WHITE : BLACK;
    COOR cWeak = KingSquare(pos, FLIP(uStrong));
    // A piece in a corner beside the lone king may be trapped there, whichever list slot it has.
    for (uint32_t u = 1; u < pos->uPieceCount[uStrong][0]; u++) {
        COOR c = pos->cPieceList[uStrong][u];
        if (CornerDistance(c) == 0 && Distance(c, cWeak) == 1) return RECOGN_UNKNOWN;
    }
    if (LoneKingMayEscape(pos, uStrong)) return RECOGN_UNKNOWN;

    // The mate is forced in a corner of the bishop's colour.
    int32_t m;
    if (pos->uLightSqBishopCount[uStrong] != 0) {
        m = (Distance(cWeak, A8) < Distance(cWeak, H1)) ? Distance(cWeak, A8) : Distance(cWeak, H1);
    } else {
        m = (Distance(cWeak, A1) < Distance(cWeak, H8)) ? Distance(cWeak, A1) : Distance(cWeak, H8);
    }
    int32_t v = pos->iMaterialBalance[uStrong] - MATING_CORNER_WEIGHT * m -
                KING_DISTANCE_WEIGHT * Distance(KingSquare(pos, uStrong), cWeak) + BISHOP_KNIGHT_WIN_BONUS;
    return ClaimAtLeast(pos, uStrong, v, piScore);
}

// A knight against pawns cannot win unless the pawns' king is on the edge; two knights can.
static uint32_t RecognizeKNKP(SEARCHER_THREAD_CONTEXT *ctx, int32_t *piScore) {
    const POSITION *pos = &ctx->sPosition;
    uint32_t uKnights = (pos->uPieceCount[BLACK][0] == 1) ? WHITE : BLACK;
    uint32_t uPawns = FLIP(uKnights);
    if (IsOnEdge(KingSquare(pos, uPawns))) return RECOGN_UNKNOWN;
    if (pos->uPieceCount[uKnights][KNIGHT] > 1) return RECOGN_UNKNOWN;
    return ClaimAtLeast(pos, uPawns, 0, piScore);
}

// Rook pawns with a bishop that does not control the queening square, the lone king near it.
static bool IsWrongBishop(const POSITION *pos, uint32_t uStrong) {
    struct WRONG_BISHOP_ROW {
        uint32_t uFile;
        bool fLightBishops;
        COOR cCorner;
    };
    // [colour][a-file row, h-file row]
    static constexpr WRONG_BISHOP_ROW ROWS[2][2] = {
        {{0, true, A1}, {7, false, H1}},
        {{0, false, A8}, {7, true, H8}},
    };
    if (pos->uPawnCount[uStrong] == 0) return false;
    uint32_t uBishops = pos->uPieceCount[uStrong][BISHOP];
    uint32_t uLight = pos->uLightSqBishopCount[uStrong];
    COOR cWeak = KingSquare(pos, FLIP(uStrong));
    for (const WRONG_BISHOP_ROW &row : ROWS[uStrong]) {
        bool fPawnsOnFile = true;
        for (uint32_t u = 0; u < pos->uPawnCount[uStrong]; u++) {
            if (FILE_OF(pos->cPawnList[uStrong][u]) != row.uFile) fPawnsOnFile = false;
        }
        bool fBishopsOnColour = row.fLightBishops ? uLight == uBishops : uLight == 0;
        if (fPawnsOnFile && fBishopsOnColour && Distance(cWeak, row.cCorner) <= 1) return true;
    }
    return false;
}

// A bishop with pawns against a bare king, or a bishop (with or without pawns) against pawns.
static uint32_t RecognizeKBKP(SEARCHER_THREAD_CONTEXT *ctx, int32_t *piScore) {
    const POSITION *pos = &ctx->sPosition;
    uint32_t uStrong = (pos->uPieceCount[BLACK][BISHOP] == 0) ? WHITE : BLACK;
    uint32_t uOther = FLIP(uStrong);
    if (IsBareKing(pos, uOther)) return IsWrongBishop(pos, uStrong) ? Exact(piScore, 0) : RECOGN_UNKNOWN;
    if (pos->uPawnCount[uStrong] == 0) {
        // A bishop alone against pawns mates only a king stuck in a corner.
        if (pos->uPieceCount[uStrong][BISHOP] > 1 || CornerDistance(KingSquare(pos, uOther)) == 0) {
            return RECOGN_UNKNOWN;
        }
        return ClaimAtLeast(pos, uOther, 0, piScore);
    }
    if (pos->uToMove == uStrong) return RECOGN_UNKNOWN;
    if (IsWrongBishop(pos, uStrong)) {
        *piScore = 0;
        return RECOGN_LOWER_BOUND;
    }
    return RECOGN_UNKNOWN;
}

// A king standing ahead of one of its own pawns on that pawn's file holds the pawn up.
static bool KingBlocksOwnPawn(const POSITION *pos, uint32_t uColor) {
    COOR cKing = KingSquare(pos, uColor);
    for (uint32_t u = 0; u < pos->uPawnCount[uColor]; u++) {
        COOR cPawn = pos->cPawnList[uColor][u];
        if (FILE_OF(cPawn) != FILE_OF(cKing)) continue;
        if ((uColor == WHITE) ? cKing < cPawn : cKing > cPawn) return true;
    }
    return false;
}

// The king of uColor has no square to go to (its pawns are not asked).
static bool KingHasNoMove(const POSITION *pos, uint32_t uColor) {
    COOR cKing = KingSquare(pos, uColor);
    for (int32_t iStep : KING_STEPS) {
        COOR c = static_cast<COOR>(static_cast<int32_t>(cKing) + iStep);
        if (!IS_ON_BOARD(c)) continue;
        PIECE p = pos->rgSquare[c].pPiece;
        if (IS_OCCUPIED(p) && PIECE_COLOR(p) == uColor) continue;
        if (!IsAttacked(c, pos, FLIP(uColor))) return false;
    }
    return true;
}

// Pawns only: decided races, then one pawn against a bare king by its key squares.
static uint32_t RecognizeKPK(SEARCHER_THREAD_CONTEXT *ctx, int32_t *piScore) {
    POSITION *pos = &ctx->sPosition;
    PAWN_HASH_ENTRY *pHash = PawnHashLookup(ctx);
    if (pHash->u64Key == pos->u64PawnSig) {
        pos->iScore[BLACK] = pos->iScore[WHITE] = 0;
        if (EvalPasserRaces(pos, pHash) == 1) {
            // The race count knows neither a king in its own pawn's way nor a stalemated loser.
            uint32_t uWinner = (pos->iScore[BLACK] > 0) ? BLACK : WHITE;
            uint32_t uLoser = FLIP(uWinner);
            if (!KingBlocksOwnPawn(pos, uWinner) && !(pos->uToMove == uLoser && KingHasNoMove(pos, uLoser))) {
                int32_t v = pos->iScore[uWinner] + pos->iMaterialBalance[uWinner] + RACE_WIN_BONUS;
                return ClaimAtLeast(pos, uWinner, v, piScore);
            }
        }
    }
    if (pos->uPawnCount[BLACK] != 0 && pos->uPawnCount[WHITE] != 0) return RECOGN_UNKNOWN;

    // Pawns against a bare king never lose.
    uint32_t uStrong = (pos->uPawnCount[WHITE] != 0) ? WHITE : BLACK;
    uint32_t uWeak = FLIP(uStrong);
    if (pos->uPawnCount[uStrong] > 1) return ClaimAtLeast(pos, uStrong, 0, piScore);

    COOR cPawn = pos->cPawnList[uStrong][0];
    COOR cStrongKing = KingSquare(pos, uStrong);
    COOR cWeakKing = KingSquare(pos, uWeak);
    if (Distance(cStrongKing, cPawn) > Distance(cWeakKing, cPawn)) return ClaimAtLeast(pos, uStrong, 0, piScore);

    COOR cKey = cCriticalSquare[uStrong][cPawn];
    if (!IS_ON_BOARD(cKey)) return ClaimAtLeast(pos, uStrong, 0, piScore);
    bool fRookPawn = FILE_OF(cPawn) == 0 || FILE_OF(cPawn) == 7;
    COOR cFirst = fRookPawn ? cKey : cKey - 1;
    COOR cLast = fRookPawn ? cKey : cKey + 1;
    for (COOR c = cFirst; c <= cLast; c++) {
        int32_t ds = Distance(cStrongKing, c);
        int32_t dw = Distance(cWeakKing, c);
        if (pos->uToMove == uWeak) {
            if (dw != 0) dw--;
            if (ds != 0) ds += 2;
        }
        // On the key square the pawn wins unless the lone king, to move, is stalemated.
        bool fOnKey = ds == 0 && dw > 0 && !(pos->uToMove == uWeak && KingHasNoMove(pos, uWeak));
        if (fOnKey || ds + KEY_SQUARE_LEAD <= dw) {
            COOR cQueen = QUEENING_SQUARE_BY_COLOR_FILE[uStrong][FILE_OF(cPawn)];
            int32_t r = static_cast<int32_t>(cPawn >> 4) - static_cast<int32_t>(cQueen >> 4);
            if (r < 0) r = -r;
            int32_t v = pos->iMaterialBalance[uStrong] - RANKS_TO_QUEEN_WEIGHT * r + PAWN_WIN_BONUS;
            return ClaimAtLeast(pos, uStrong, v, piScore);
        }
    }
    return ClaimAtLeast(pos, uStrong, 0, piScore);
}

// Which recognizer answers for which pairs of (white, black) signatures.
struct RECOGNIZER_ROW {
    uint32_t uIndex;
    RECOGNIZER pfn;
    uint32_t uPairs;
    uint32_t rgPair[4][2];
};

// clang-format off
static const RECOGNIZER_ROW RECOGNIZER_TABLE[] = {
    { 0, RecognizeKK,   1, {{0, 0}}},
    { 1, RecognizeKPK,  2, {{1, 0}, {0, 1}}},
    { 2, RecognizeKNK,  2, {{2, 0}, {0, 2}}},
    { 4, RecognizeKBK,  2, {{4, 0}, {0, 4}}},
    { 5, RecognizeKBKP, 2, {{5, 0}, {0, 5}}},
    { 6, RecognizeKBNK, 2, {{6, 0}, {0, 6}}},
    {33, RecognizeKPK,  1, {{1, 1}}},
    {34, RecognizeKNK,  1, {{2, 2}}},
    {35, RecognizeKNKP, 2, {{2, 1}, {1, 2}}},
    {36, RecognizeKBK,  1, {{4, 4}}},
    {37, RecognizeKBKP, 4, {{4, 1}, {1, 4}, {5, 1}, {1, 5}}},
    {38, RecognizeKBNK, 2, {{2, 4}, {4, 2}}},
};
// clang-format on

// Clears both tables and fills them from the rows above.
void InitializeInteriorNodeRecognizers() {
    memset(g_pRecognizers, 0, sizeof(g_pRecognizers));
    memset(g_bvRecognizerAvailable, 0, sizeof(g_bvRecognizerAvailable));
    for (const RECOGNIZER_ROW &row : RECOGNIZER_TABLE) {
        g_pRecognizers[row.uIndex] = row.pfn;
        for (uint32_t u = 0; u < row.uPairs; u++) {
            g_bvRecognizerAvailable[row.rgPair[u][0]] |= 1u << row.rgPair[u][1];
        }
    }
}

// The recognizer of the material first, then (when allowed) the tablebases.
uint32_t RecognLookup(SEARCHER_THREAD_CONTEXT *ctx, int32_t *piScore, FLAG fProbeTablebases) {
    const POSITION *pos = &ctx->sPosition;
    if (pos->uPieceCount[BLACK][0] <= MAX_RECOGNIZED_PIECES && pos->uPieceCount[WHITE][0] <= MAX_RECOGNIZED_PIECES) {
        uint32_t uWhite = RecognizerSignature(pos, WHITE);
        uint32_t uBlack = RecognizerSignature(pos, BLACK);
        uint32_t uIndex = uWhite | uBlack;
        if (uWhite != 0 && uBlack != 0) uIndex += RECOGN_BOTH_SIDES;
        RECOGNIZER pfn = g_pRecognizers[uIndex];
        if (pfn != nullptr && (g_bvRecognizerAvailable[uWhite] & (1u << uBlack)) != 0) {
            int32_t iScore = 0;
            uint32_t uResult = pfn(ctx, &iScore);
            if (uResult != RECOGN_UNKNOWN) {
                *piScore = iScore;
                return uResult;
            }
        }
    }

    uint32_t uMen = pos->uPieceCount[BLACK][0] + pos->uPieceCount[WHITE][0] + pos->uPawnCount[BLACK] +
                    pos->uPawnCount[WHITE];
    if (fProbeTablebases && uMen <= MAX_PROBED_MEN) {
        int32_t iScore = 0;
        if (ProbeEGTB(ctx, &iScore)) {
            // A mate distance from this node becomes a mate score relative to the root.
            int32_t iPly = static_cast<int32_t>(ctx->uPly);
            if (iScore > TABLEBASE_MATE_THRESHOLD) {
                iScore -= iPly;
            } else if (iScore < -TABLEBASE_MATE_THRESHOLD) {
                iScore += iPly;
            }
            *piScore = iScore;
            return RECOGN_EXACT;
        }
    }
    return RECOGN_UNKNOWN;
}
