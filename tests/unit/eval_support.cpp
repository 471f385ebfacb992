// Test support for the evaluation.
#include "eval_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "eval/evalint.h"
#include "position/data.h"
#include "position/fen.h"
#include "position/sig.h"
#include "search/context.h"
#include "system/unix.h"

// While the position module's start-up tables are placeholders, the tests build the
// geometry the evaluation reads themselves, by the same rules.
static void FillGeometryTables() {
    static const int32_t DELTAS[7][9] = {
        {0},
        {0},
        {-33, -31, -18, -14, 14, 18, 31, 33, 0},
        {-17, -15, 15, 17, 0},
        {-16, -1, 1, 16, 0},
        {-17, -16, -15, -1, 1, 15, 16, 17, 0},
        {-17, -16, -15, -1, 1, 15, 16, 17, 0},
    };
    memset(g_VectorDelta, 0, sizeof(g_VectorDelta));
    for (int32_t i = 0; i < 128; i++) {
        if (i & 0x88) continue;
        for (uint32_t t = KNIGHT; t <= KING; t++) {
            for (const int32_t *d = DELTAS[t]; *d != 0; d++) {
                for (int32_t a = i + *d; !(a & 0x88) && a >= 0; a += *d) {
                    VECTOR_DELTA *e = &g_VectorDelta[i - a + 128];
                    e->bvAttack[0] |= static_cast<uint8_t>(1u << t);
                    e->bvAttack[1] |= static_cast<uint8_t>(1u << t);
                    int8_t iStep = 0;
                    if ((a & 0x0F) == (i & 0x0F)) iStep = 16;
                    else if ((a >> 4) == (i >> 4)) iStep = 1;
                    else if ((a - i) % 15 == 0) iStep = 15;
                    else if ((a - i) % 17 == 0) iStep = 17;
                    if (i >= a) iStep = static_cast<int8_t>(-iStep);
                    e->iStep = iStep;
                    e->iBackStep = static_cast<int8_t>(-iStep);
                    if (t == KNIGHT || t == KING) break;
                }
            }
        }
        g_VectorDelta[15 + 128].bvAttack[WHITE] |= 1u << PAWN;
        g_VectorDelta[17 + 128].bvAttack[WHITE] |= 1u << PAWN;
        g_VectorDelta[-15 + 128].bvAttack[BLACK] |= 1u << PAWN;
        g_VectorDelta[-17 + 128].bvAttack[BLACK] |= 1u << PAWN;
    }
    for (int32_t i = 0; i < 128; i++) {
        for (int32_t j = 0; j < 128; j++) {
            if ((i | j) & 0x88) continue;
            int32_t df = std::abs((i & 15) - (j & 15));
            int32_t dr = std::abs((i >> 4) - (j >> 4));
            g_uDistance[i - j + 128] = static_cast<uint32_t>(df > dr ? df : dr);
        }
        g_fIsWhiteSquare[i] = (i & 0x88) ? 0 : static_cast<FLAG>((((i & 15) - (i >> 4)) + 7) & 1);
    }
}

void EnsureEvalTables() {
    static bool fDone = false;
    if (fDone) return;
    InitializeSigSystem();
    InitializeWhiteSquaresTable();
    InitializeVectorDeltaTable();
    InitializeSwapTable();
    InitializeDistanceTable();
    if (g_pDistance[A1 - H8] == 0) FillGeometryTables();
    fDone = true;
}

// Signature keys of the tests' own placer: distinct per square and piece, bit 0 clear.
static uint64_t TestKey(uint64_t u) {
    u += 0x9E3779B97F4A7C15ull;
    u = (u ^ (u >> 30)) * 0xBF58476D1CE4E5B9ull;
    u = (u ^ (u >> 27)) * 0x94D049BB133111EBull;
    return (u ^ (u >> 31)) & ~1ull;
}

// A minimal placer with the reader's list order, for as long as the engine has no FEN reader.
static bool PlaceFen(POSITION *pos, const std::string &szFen) {
    std::istringstream in(szFen);
    std::string szBoard, szSide, szCastle, szEp;
    if (!(in >> szBoard >> szSide >> szCastle >> szEp)) return false;
    memset(static_cast<void *>(pos), 0, sizeof(*pos));
    for (uint32_t c = 0; c < 2; c++) {
        for (auto &x : pos->cPawnList[c]) x = ILLEGAL_SQUARE;
        for (auto &x : pos->cPieceList[c]) x = ILLEGAL_SQUARE;
    }
    static const char *LETTERS = "pPnNbBrRqQkK";
    uint32_t uNonKing[2] = {0, 0};
    int32_t iRow = 0, iFile = 0;
    for (char ch : szBoard) {
        if (ch == '/') {
            if (iFile != 8) return false;
            iRow++;
            iFile = 0;
        } else if (isdigit(static_cast<unsigned char>(ch))) {
            iFile += ch - '0';
        } else {
            const char *p = strchr(LETTERS, ch);
            if (p == nullptr || iRow > 7 || iFile > 7) return false;
            PIECE pc = static_cast<PIECE>(p - LETTERS) + 2;
            uint32_t uColor = PIECE_COLOR(pc);
            COOR c = static_cast<COOR>(iRow * 16 + iFile);
            pos->rgSquare[c].pPiece = pc;
            if (IS_PAWN(pc)) {
                if (pos->uPawnCount[uColor] == MAX_PAWNS || iRow == 0 || iRow == 7) return false;
                pos->rgSquare[c].uListIndex = pos->uPawnCount[uColor];
                pos->cPawnList[uColor][pos->uPawnCount[uColor]++] = c;
                pos->uPawnMaterial[uColor] += VALUE_PAWN;
                pos->u64PawnSig ^= TestKey(c * 16 + pc);
            } else if (IS_KING(pc)) {
                if (pos->cPieceList[uColor][0] != ILLEGAL_SQUARE) return false;
                pos->cPieceList[uColor][0] = c;
                pos->rgSquare[c].uListIndex = 0;
                pos->uPieceMaterial[uColor] += VALUE_KING;
                pos->u64NonPawnSig ^= TestKey(c * 16 + pc);
            } else {
                if (uNonKing[uColor] == MAX_PIECES - 1) return false;
                uint32_t n = ++uNonKing[uColor];
                pos->cPieceList[uColor][n] = c;
                pos->rgSquare[c].uListIndex = n;
                pos->uPieceMaterial[uColor] += g_PieceData[PIECE_TYPE(pc)].uValue;
                if (IS_BISHOP(pc) && g_fIsWhiteSquare[c]) pos->uLightSqBishopCount[uColor]++;
                pos->u64NonPawnSig ^= TestKey(c * 16 + pc);
            }
            pos->uPieceCount[uColor][PIECE_TYPE(pc)] += IS_PAWN(pc) ? 0 : 1;
            iFile++;
        }
        if (iFile > 8) return false;
    }
    if (iRow != 7 || iFile != 8) return false;
    for (uint32_t c = 0; c < 2; c++) {
        if (pos->cPieceList[c][0] == ILLEGAL_SQUARE) return false;
        pos->uPieceCount[c][0] = uNonKing[c] + 1;
    }
    pos->uToMove = (szSide == "b") ? BLACK : WHITE;
    struct RIGHT {
        char ch;
        uint32_t bv;
        COOR cKing, cRook;
        PIECE pKing, pRook;
    };
    static const RIGHT RIGHTS[4] = {{'K', CASTLE_WHITE_SHORT, E1, H1, WHITE_KING, WHITE_ROOK},
                                    {'Q', CASTLE_WHITE_LONG, E1, A1, WHITE_KING, WHITE_ROOK},
                                    {'k', CASTLE_BLACK_SHORT, E8, H8, BLACK_KING, BLACK_ROOK},
                                    {'q', CASTLE_BLACK_LONG, E8, A8, BLACK_KING, BLACK_ROOK}};
    for (const RIGHT &r : RIGHTS) {
        if (szCastle.find(r.ch) != std::string::npos && pos->rgSquare[r.cKing].pPiece == r.pKing &&
            pos->rgSquare[r.cRook].pPiece == r.pRook) {
            pos->bvCastleRights |= r.bv;
        }
    }
    pos->cEpSquare = ILLEGAL_SQUARE;
    if (szEp.size() == 2 && szEp[0] >= 'a' && szEp[0] <= 'h' && (szEp[1] == '3' || szEp[1] == '6')) {
        pos->cEpSquare = static_cast<COOR>(('8' - szEp[1]) * 16 + (szEp[0] - 'a'));
    }
    pos->u64NonPawnSig ^= TestKey(0x1000 + pos->bvCastleRights) ^ TestKey(0x2000 + (pos->cEpSquare & 0x0F));
    if (pos->uToMove == WHITE) pos->u64NonPawnSig |= 1;
    int32_t iWhite = static_cast<int32_t>(pos->uPawnMaterial[WHITE] + pos->uPieceMaterial[WHITE]);
    int32_t iBlack = static_cast<int32_t>(pos->uPawnMaterial[BLACK] + pos->uPieceMaterial[BLACK]);
    pos->iMaterialBalance[WHITE] = iWhite - iBlack;
    pos->iMaterialBalance[BLACK] = iBlack - iWhite;
    return true;
}

bool PositionFromFen(POSITION *pos, const std::string &szFen) {
    EnsureEvalTables();
    if (FenToPosition(pos, szFen.c_str())) return true;
    return PlaceFen(pos, szFen);
}

std::string MirrorFen(const std::string &szFen) {
    std::istringstream in(szFen);
    std::string szBoard, szSide, szCastle, szEp;
    in >> szBoard >> szSide >> szCastle >> szEp;
    std::vector<std::string> ranks;
    std::stringstream ss(szBoard);
    for (std::string r; std::getline(ss, r, '/');) ranks.push_back(r);
    auto swapCase = [](std::string s) {
        for (char &ch : s) ch = isupper(static_cast<unsigned char>(ch)) ? static_cast<char>(tolower(ch))
                                                                       : static_cast<char>(toupper(ch));
        return s;
    };
    std::string out;
    for (size_t i = ranks.size(); i-- > 0;) {
        out += swapCase(ranks[i]);
        if (i != 0) out += '/';
    }
    out += (szSide == "w") ? " b " : " w ";
    std::string szRights;
    for (char ch : std::string("KQkq")) {
        char chMirror = isupper(static_cast<unsigned char>(ch)) ? static_cast<char>(tolower(ch))
                                                                : static_cast<char>(toupper(ch));
        if (szCastle.find(chMirror) != std::string::npos) szRights += ch;
    }
    out += szRights.empty() ? "-" : szRights;
    out += ' ';
    if (szEp.size() == 2) {
        out += szEp[0];
        out += static_cast<char>('9' - szEp[1] + '0');
    } else {
        out += "-";
    }
    return out;
}

std::string FenFromPieces(const std::vector<std::pair<COOR, char>> &pieces, uint32_t uToMove) {
    char board[8][8];
    memset(board, 0, sizeof(board));
    for (const auto &[c, ch] : pieces) board[c >> 4][c & 7] = ch;
    std::string szFen;
    for (uint32_t r = 0; r < 8; r++) {
        uint32_t uEmpty = 0;
        for (uint32_t f = 0; f < 8; f++) {
            if (board[r][f] == 0) {
                uEmpty++;
                continue;
            }
            if (uEmpty) szFen += static_cast<char>('0' + uEmpty);
            uEmpty = 0;
            szFen += board[r][f];
        }
        if (uEmpty) szFen += static_cast<char>('0' + uEmpty);
        if (r != 7) szFen += '/';
    }
    return szFen + ((uToMove == WHITE) ? " w - -" : " b - -");
}

std::vector<std::string> FixtureFens() {
    const char *szDir = getenv("QUORVEL_TEST_DATA");
    std::string szPath = std::string(szDir ? szDir : QUORVEL_TEST_DATA) + "/perft.epd";
    std::ifstream in(szPath);
    std::vector<std::string> fens;
    for (std::string szLine; std::getline(in, szLine);) {
        std::istringstream words(szLine.substr(0, szLine.find(';')));
        std::string a, b, c, d;
        if (words >> a >> b >> c >> d) fens.push_back(a + " " + b + " " + c + " " + d);
    }
    return fens;
}

EvalContext::EvalContext() {
    EnsureEvalTables();
    m_ctx = static_cast<SEARCHER_THREAD_CONTEXT *>(SystemAllocateMemory(sizeof(SEARCHER_THREAD_CONTEXT)));
    InitializeSearcherContext(nullptr, m_ctx);
}

EvalContext::~EvalContext() { SystemFreeMemory(m_ctx); }

POSITION *EvalContext::pos() { return &m_ctx->sPosition; }

void EvalContext::Load(const std::string &szFen) {
    POSITION pos;
    ASSERT_TRUE(PositionFromFen(&pos, szFen)) << szFen;
    ReInitializeSearcherContext(&pos, m_ctx);
}

void EvalContext::ForgetCachedPosition() {
    PawnSlot()->u64Key = ~m_ctx->sPosition.u64PawnSig;
    m_ctx->rgEvalHash[static_cast<uint32_t>(SIG(&m_ctx->sPosition)) % EVAL_HASH_TABLE_SIZE].u64Key =
        ~SIG(&m_ctx->sPosition);
}

int32_t EvalContext::FreshEval() {
    ForgetCachedPosition();
    return Eval(m_ctx, -INFINITE_SCORE, INFINITE_SCORE);
}

PAWN_HASH_ENTRY *EvalContext::PawnSlot() { return PawnHashLookup(m_ctx); }

void PrepareForPieces(POSITION *pos, PAWN_HASH_ENTRY *pHash) {
    EvalPawns(pos, pHash);
    for (uint32_t c = BLACK; c <= WHITE; c++) {
        pos->iScore[c] = 0;
        pos->iTropism[c] = 0;
        pos->uMinorsAtHome[c] = 0;
        pos->uArmyScaler[c] = ArmyScaler(pos->uPieceMaterial[c]);
        pos->cTrapped[c] = ILLEGAL_SQUARE;
    }
    pos->uClosedScaler = pos->uPawnCount[BLACK] + pos->uPawnCount[WHITE] - pHash->uNumUnmovedPawns[BLACK] -
                         pHash->uNumUnmovedPawns[WHITE] + pHash->uNumRammedPawns;
    CountKingSafetyDefects(pos, WHITE);
    CountKingSafetyDefects(pos, BLACK);
}
