// Check prediction from the open-line marks of the move stack, and the
// replies to check: safe king steps and, against a single checker, the
// captures of it and the interpositions on its line.
#include "position/escape.h"

#include "position/data.h"
#include "position/piece.h"
#include "position/see.h"
#include "search/context.h"
#include "system/util.h"

static constexpr uint32_t GIVES_CHECK = MOVE_FLAG_CHECKING;
// A king's code less this is its rook's code.
static constexpr PIECE KING_TO_ROOK = BLACK_KING - BLACK_ROOK;
// Where the pawn taken en passant stands, from the capture's destination, by the capturer's colour.
static const int32_t g_iBehind[2] = {-1, 1};
static constexpr int32_t ONE_ROW = 16;

// On the board, also for an index that walked off either end.
static inline bool OnBoard(int32_t c) { return (c & ~0x77) == 0; }

// The square-relation entry of a pair of squares.
static inline const VECTOR_DELTA *Relation(int32_t iFirst, int32_t iSecond) { return &g_pVectorDelta[iFirst - iSecond]; }

// The check of a slider behind f, on the open line from the king through f.
uint32_t DiscoveredCheck(const CHECK_PREDICTION &c, int32_t f) {
    return IS_ON_BOARD(FasterExposesCheck(c.pos, static_cast<COOR>(f), static_cast<COOR>(c.iKing))) ? GIVES_CHECK : 0;
}

// A piece leaving a line to the king may uncover one of its own sliders.
static inline bool UncoversCheck(const CHECK_PREDICTION &c, int32_t f, int32_t t) {
    return c.pMarks[f].uStamp == c.uStamp && Relation(t, c.iKing)->iStep != c.pMarks[f].iTowardKing &&
           IS_ON_BOARD(FasterExposesCheck(c.pos, static_cast<COOR>(f), static_cast<COOR>(c.iKing)));
}

// Castling, promotions, en passant and any other move with the special flag:
// back-rank checks of the castling rook, checks of the promoted piece,
// through the square the pawn left, and lines that en passant opens.
uint32_t SpecialMoveGivesCheck(const CHECK_PREDICTION &c, MOVE mv) {
    const CHECK_LINE_MARK *pMarks = c.pMarks;
    const int32_t k = c.iKing;
    auto marked = [&](int32_t x) { return pMarks[x].uStamp == c.uStamp; };
    const int32_t f = static_cast<int32_t>(mv.cFrom);
    int32_t t = static_cast<int32_t>(mv.cTo);
    PIECE p = mv.pMoved;
    const uint32_t uColor = PIECE_COLOR(p);

    bool fDirect = true;
    if (IS_KING(p)) {
        if ((mv.bvFlags & MOVE_FLAG_SPECIAL) == 0) {
            fDirect = false;
        } else {
            // Castling: the rook checks, also along the back rank through the square the king leaves.
            p -= KING_TO_ROOK;
            int32_t iHome = E1, iToward = -1;
            switch (t) {
            case G8: t = F8, iHome = E8, iToward = -1; break;
            case C8: t = D8, iHome = E8, iToward = 1; break;
            case G1: t = F1, iHome = E1, iToward = -1; break;
            default: t = D1, iHome = E1, iToward = 1; break;
            }
            if (marked(iHome) && pMarks[iHome].iTowardKing == iToward) return GIVES_CHECK;
        }
    }

    if (fDirect) {
        const PIECE q = (mv.pPromoted != 0) ? static_cast<PIECE>(mv.pPromoted) : p;
        const int32_t iThrough = (mv.pPromoted != 0) ? f - t : 0;
        if (Relation(t, k)->bvAttack[PIECE_COLOR(q)] & (1u << PIECE_TYPE(q))) {
            if (marked(t) || IS_KNIGHT(q)) return GIVES_CHECK;
            if (marked(f) && pMarks[f].iTowardKing == iThrough) return GIVES_CHECK;
        }
    }

    if (UncoversCheck(c, f, t)) return GIVES_CHECK;

    // En passant empties two squares at once.
    if ((mv.bvFlags & MOVE_FLAG_SPECIAL) && mv.pCaptured != 0 && mv.pPromoted == 0) {
        const int32_t x = t + ONE_ROW * g_iBehind[uColor];
        if ((marked(x) || marked(f)) &&
            IS_ON_BOARD(ExposesCheckEp(c.pos, static_cast<COOR>(x), static_cast<COOR>(f), static_cast<COOR>(t),
                                       static_cast<COOR>(k)))) {
            return GIVES_CHECK;
        }
    }
    return 0;
}

CHECK_PREDICTION PrepareCheckPrediction(const LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, uint32_t uMover) {
    const uint32_t uPly = ctx->uPly;
    return {&ctx->sPosition, ctx->sMoveStack.sCheckLine[uPly], ctx->sMoveStack.uCheckLineStamp[uPly],
            static_cast<int32_t>(ctx->sPosition.cPieceList[FLIP(uMover)][0])};
}

// A move's own side is the mover's colour.
uint32_t WouldGiveCheck(const LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, MOVE mv) {
    return PredictCheck(PrepareCheckPrediction(ctx, PIECE_COLOR(mv.pMoved)), mv);
}

// What the escape routines need to know about the check they answer.
struct CHECK {
    int32_t iKing;
    int32_t iChecker;
    // The step from the checker toward the king; 0 for a knight or pawn next to it.
    int32_t iStep;
};

// TRUE when c lies strictly between the checker and the king.
static inline bool Interposes(const CHECK &chk, int32_t c) {
    if (chk.iStep == 0 || Relation(chk.iChecker, c)->iStep != chk.iStep) return false;
    return (c > chk.iKing && chk.iChecker > chk.iKing) || (c < chk.iKing && chk.iChecker < chk.iKing);
}

// A move onto c answers the check by capturing the checker or interposing.
static inline bool Answers(const CHECK &chk, int32_t c) { return c == chk.iChecker || Interposes(chk, c); }

// Appends a move to the list of the stack's current ply.
static inline void AddMove(MOVE_STACK *pStack, uint32_t uWord) {
    pStack->rgEntry[pStack->uEnd[pStack->uPly]++].mvEntry.uMove = uWord;
}

// A piece that would uncover a check by leaving its square may move only onto the piece that pins it.
static inline bool PinAllows(COOR cPinner, int32_t c) { return !IS_ON_BOARD(cPinner) || static_cast<int32_t>(cPinner) == c; }

typedef void (*ESCAPE_ROUTINE)(MOVE_STACK *, const POSITION *, COOR, const CHECK &);

// Reached only through a corrupt board, or a king passed where only its army belongs.
static void InvalidSaveMe(MOVE_STACK *, const POSITION *, COOR, const CHECK &) {
    UtilPanic(SHOULD_NOT_GET_HERE, nullptr, nullptr, nullptr, nullptr, __FILE__, __LINE__);
}

// A knight jumps onto the checker or the line of check.
static void SaveMeKnight(MOVE_STACK *pStack, const POSITION *pos, COOR cFrom, const CHECK &chk) {
    const COOR cPinner = ExposesCheck(pos, cFrom, static_cast<COOR>(chk.iKing));
    const uint32_t uBase = MoveWord(cFrom, 0, pos->rgSquare[cFrom].pPiece, 0, 0, 0);
    for (const int32_t iStep : KNIGHT_STEPS) {
        const int32_t c = static_cast<int32_t>(cFrom) + iStep;
        if (!OnBoard(c) || !Answers(chk, c) || !PinAllows(cPinner, c)) continue;
        AddMove(pStack, uBase | (c << 8) | (pos->rgSquare[c].pPiece << 20));
    }
}

// Along each ray, the one square where it crosses the check, if the path there is clear.
template <size_t N>
static inline void SaveMeSlider(MOVE_STACK *pStack, const POSITION *pos, COOR cFrom, const CHECK &chk,
                                const int32_t (&rgSteps)[N]) {
    const COOR cPinner = ExposesCheck(pos, cFrom, static_cast<COOR>(chk.iKing));
    const uint32_t uBase = MoveWord(cFrom, 0, pos->rgSquare[cFrom].pPiece, 0, 0, 0);
    for (const int32_t iStep : rgSteps) {
        for (int32_t c = static_cast<int32_t>(cFrom) + iStep; OnBoard(c); c += iStep) {
            const PIECE p = pos->rgSquare[c].pPiece;
            if (Answers(chk, c) && PinAllows(cPinner, c)) {
                AddMove(pStack, uBase | (c << 8) | (p << 20));
                break;
            }
            if (IS_OCCUPIED(p)) break;
        }
    }
}

// The sliders, each along its own step list.
static void SaveMeBishop(MOVE_STACK *pStack, const POSITION *pos, COOR cFrom, const CHECK &chk) {
    SaveMeSlider(pStack, pos, cFrom, chk, BISHOP_STEPS);
}

static void SaveMeRook(MOVE_STACK *pStack, const POSITION *pos, COOR cFrom, const CHECK &chk) {
    SaveMeSlider(pStack, pos, cFrom, chk, ROOK_STEPS);
}

static void SaveMeQueen(MOVE_STACK *pStack, const POSITION *pos, COOR cFrom, const CHECK &chk) {
    SaveMeSlider(pStack, pos, cFrom, chk, KING_STEPS);
}

// The four promotions of one pawn move: queen, rook, bishop, knight.
static inline void AddPromotions(MOVE_STACK *pStack, uint32_t uWord, uint32_t uColor) {
    for (PIECE pTarget : g_pPromotionTargets) AddMove(pStack, uWord | ((pTarget | uColor) << 24));
}

// A pawn's replies: pushes onto the check line, captures of the checker and
// en passant, against a checking pawn that has just made a double step or onto the check line.
// iForward is -16 for white; iSide is +1 for white (its first capture is f - 15) and -1 for black.
static inline void SaveMePawn(MOVE_STACK *pStack, const POSITION *pos, COOR cFrom, const CHECK &chk, uint32_t uColor,
                              int32_t iForward, int32_t iSide, uint32_t uPromotionRow, uint32_t uDoubleStepRow) {
    const SQUARE *b = pos->rgSquare;
    const int32_t f = static_cast<int32_t>(cFrom);
    const int32_t iAhead = f + iForward;
    const uint32_t uBase = MoveWord(cFrom, 0, RELATIVE_PIECE(PAWN, uColor), 0, 0, 0);
    const COOR cPinner = ExposesCheck(pos, cFrom, static_cast<COOR>(chk.iKing));
    const int32_t rgCapture[2] = {iAhead + iSide, iAhead - iSide};
    if ((cFrom >> 4) == uPromotionRow) {
        const uint32_t uSpecial = uBase | (MOVE_FLAG_SPECIAL << 28);
        // Promotions are made without the pin test: the move maker tests every reply in full.
        if (Interposes(chk, iAhead) && IS_EMPTY(b[iAhead].pPiece)) AddPromotions(pStack, uSpecial | (iAhead << 8), uColor);
        for (int32_t c : rgCapture) {
            if (c == chk.iChecker && PinAllows(cPinner, c)) {
                AddPromotions(pStack, uSpecial | (c << 8) | (b[c].pPiece << 20), uColor);
            }
        }
        return;
    }
    if (IS_EMPTY(b[iAhead].pPiece)) {
        if (Interposes(chk, iAhead) && !IS_ON_BOARD(cPinner)) AddMove(pStack, uBase | (iAhead << 8));
        const int32_t iTwoAhead = iAhead + iForward;
        if ((cFrom >> 4) == uDoubleStepRow && IS_EMPTY(b[iTwoAhead].pPiece) && Interposes(chk, iTwoAhead) &&
            !IS_ON_BOARD(cPinner)) {
            AddMove(pStack, uBase | (iTwoAhead << 8) | (MOVE_FLAG_SPECIAL << 28));
        }
    }
    const PIECE pEnemyPawn = RELATIVE_PIECE(PAWN, FLIP(uColor));
    for (int32_t u = 0; u < 2; u++) {
        const int32_t c = rgCapture[u];
        if (c == chk.iChecker && PinAllows(cPinner, c)) AddMove(pStack, uBase | (c << 8) | (b[c].pPiece << 20));
        // En passant takes a checking pawn that has just passed c, or blocks a check through c.
        const int32_t iBeside = f + ((u == 0) ? iSide : -iSide);
        if (static_cast<int32_t>(pos->cEpSquare) == c && (chk.iChecker == iBeside || Interposes(chk, c))) {
            AddMove(pStack, uBase | (c << 8) | (pEnemyPawn << 20) | (MOVE_FLAG_SPECIAL << 28));
        }
    }
}

static constexpr uint32_t ROW_OF_RANK_7 = 1;
static constexpr uint32_t ROW_OF_RANK_2 = 6;

// Pawns by colour: white moves toward rank 8, black toward rank 1.
static void SaveMeWhitePawn(MOVE_STACK *pStack, const POSITION *pos, COOR cFrom, const CHECK &chk) {
    SaveMePawn(pStack, pos, cFrom, chk, WHITE, -16, 1, ROW_OF_RANK_7, ROW_OF_RANK_2);
}

static void SaveMeBlackPawn(MOVE_STACK *pStack, const POSITION *pos, COOR cFrom, const CHECK &chk) {
    SaveMePawn(pStack, pos, cFrom, chk, BLACK, 16, -1, ROW_OF_RANK_2, ROW_OF_RANK_7);
}

// The escape routine of each piece code; kings step by themselves.
static const ESCAPE_ROUTINE JumpTable[14] = {
    InvalidSaveMe, InvalidSaveMe, SaveMeBlackPawn, SaveMeWhitePawn, SaveMeKnight, SaveMeKnight, SaveMeBishop,
    SaveMeBishop,  SaveMeRook,    SaveMeRook,      SaveMeQueen,     SaveMeQueen,  InvalidSaveMe, InvalidSaveMe,
};

// Safe king steps first; against a single checker every other piece and pawn then answers.
uint32_t GenerateEscapes(MOVE_STACK *pStack, const POSITION *pos) {
    const uint32_t uSide = pos->uToMove;
    const uint32_t uOther = FLIP(uSide);
    const COOR cKing = pos->cPieceList[uSide][0];
    SEE_LIST sCheckers;
    GetAttacks(&sCheckers, pos, cKing, uOther);
    uint32_t uResult = sCheckers.uCount;

    // The king may not step along a slider's line of check: it hides the square behind itself from IsAttacked.
    const uint32_t uKingBase = MoveWord(cKing, 0, RELATIVE_PIECE(KING, uSide), 0, 0, 0);
    for (const int32_t iStep : KING_STEPS) {
        const int32_t t = static_cast<int32_t>(cKing) + iStep;
        if (!OnBoard(t)) continue;
        const PIECE p = pos->rgSquare[t].pPiece;
        if (IS_OCCUPIED(p) && PIECE_COLOR(p) == uSide) continue;
        if (IsAttacked(static_cast<COOR>(t), pos, uOther)) continue;
        bool fOnCheckLine = false;
        for (uint32_t u = 0; u < sCheckers.uCount; u++) {
            const SEE_LIST_ENTRY &e = sCheckers.rgEntry[u];
            if (IS_PAWN(e.pPiece) || IS_KNIGHT(e.pPiece)) continue;
            const int32_t a = static_cast<int32_t>(e.cSquare);
            if (Relation(a, t)->iStep == Relation(a, static_cast<int32_t>(cKing))->iStep) fOnCheckLine = true;
        }
        if (fOnCheckLine) continue;
        AddMove(pStack, uKingBase | (t << 8) | (p << 20));
        uResult += EVASION_KING_MOVE;
    }
    if (sCheckers.uCount != 1) return uResult;

    CHECK chk;
    chk.iKing = static_cast<int32_t>(cKing);
    chk.iChecker = static_cast<int32_t>(sCheckers.rgEntry[0].cSquare);
    chk.iStep = Relation(chk.iChecker, chk.iKing)->iStep;
    for (uint32_t u = 1; u < pos->uPieceCount[uSide][0]; u++) {
        const COOR c = pos->cPieceList[uSide][u];
        JumpTable[pos->rgSquare[c].pPiece](pStack, pos, c, chk);
    }
    for (uint32_t u = 0; u < pos->uPawnCount[uSide]; u++) {
        const COOR c = pos->cPawnList[uSide][u];
        JumpTable[pos->rgSquare[c].pPiece](pStack, pos, c, chk);
    }
    return uResult;
}
