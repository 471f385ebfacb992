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

// Builds positions, FEN texts and a searcher context for the evaluation tests. The start-up tables
// must exist before a FEN is parsed or a context initialised, so PositionFromFen and the
// EvalContext constructor both call in here first, and a static flag makes repeated calls cheap.
// EvalContext owns one heap context whose caches survive a Load; ForgetCachedPosition spoils the
// two entries of the loaded position, and FreshEval does so before evaluating. PrepareForPieces
// serves tests that call the piece evaluators directly.
void EnsureEvalTables() {
    static bool fDone = false;
    if (fDone) return;
    InitializeSigSystem();
    InitializeWhiteSquaresTable();
    InitializeVectorDeltaTable();
    InitializeSwapTable();
    InitializeDistanceTable();
    fDone = true;
}

bool PositionFromFen(POSITION *pos, const std::string &szFen) {
    EnsureEvalTables();
    return FenToPosition(pos, szFen.c_str()) == TRUE;
}

// Reads the first four FEN fields, so move counters are dropped from the result.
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
    // Walks the ranks from last to first; the slash follows each but the final one written.
    for (size_t i = ranks.size(); i-- > 0;) {
        out += swapCase(ranks[i]);
        if (i != 0) out += '/';
    }
    out += (szSide == "w") ? " b " : " w ";
    std::string szRights;
    // Going through the letters in FEN order keeps the rights in standard order after the swap: K
    // is written when the source had k, so "Kk" stays "Kk".
    for (char ch : std::string("KQkq")) {
        char chMirror = isupper(static_cast<unsigned char>(ch)) ? static_cast<char>(tolower(ch))
                                                                : static_cast<char>(toupper(ch));
        if (szCastle.find(chMirror) != std::string::npos) szRights += ch;
    }
    out += szRights.empty() ? "-" : szRights;
    out += ' ';
    if (szEp.size() == 2) {
        out += szEp[0];
        // Reflects the rank digit about the middle of the board: '9' - '6' + '0' is '3', so d6
        // becomes d3.
        out += static_cast<char>('9' - szEp[1] + '0');
    } else {
        out += "-";
    }
    return out;
}

std::string FenFromPieces(const std::vector<std::pair<COOR, char>> &pieces, uint32_t uToMove) {
    char board[8][8];
    memset(board, 0, sizeof(board));
    // The high nibble of the square is the FEN row, 0 being rank 8, and the low three bits are the
    // file. A second piece on one square replaces the first.
    for (const auto &[c, ch] : pieces) board[c >> 4][c & 7] = ch;
    std::string szFen;
    for (uint32_t r = 0; r < 8; r++) {
        uint32_t uEmpty = 0;
        for (uint32_t f = 0; f < 8; f++) {
            if (board[r][f] == 0) {
                uEmpty++;
                continue;
            }
            // Writes the pending run of empty squares before the piece: a lone piece on the d-file
            // gives 3, the letter, then 4.
            if (uEmpty) szFen += static_cast<char>('0' + uEmpty);
            uEmpty = 0;
            szFen += board[r][f];
        }
        // Flushes the run at the end of the rank; an empty rank comes out as 8.
        if (uEmpty) szFen += static_cast<char>('0' + uEmpty);
        if (r != 7) szFen += '/';
    }
    return szFen + ((uToMove == WHITE) ? " w - -" : " b - -");
}

std::vector<std::string> FixtureFens() {
    // The environment variable takes precedence over the directory compiled in. If the file cannot
    // be opened the list is empty.
    const char *szDir = getenv("QUORVEL_TEST_DATA");
    std::string szPath = std::string(szDir ? szDir : QUORVEL_TEST_DATA) + "/perft.epd";
    std::ifstream in(szPath);
    std::vector<std::string> fens;
    for (std::string szLine; std::getline(in, szLine);) {
        // Cuts off what follows the first semicolon; without one, find returns npos and the whole
        // line is kept.
        std::istringstream words(szLine.substr(0, szLine.find(';')));
        std::string a, b, c, d;
        // Lines with fewer than four fields, such as blank ones, are skipped.
        if (words >> a >> b >> c >> d) fens.push_back(a + " " + b + " " + c + " " + d);
    }
    return fens;
}

EvalContext::EvalContext() {
    EnsureEvalTables();
    m_ctx = static_cast<SEARCHER_THREAD_CONTEXT *>(SystemAllocateMemory(sizeof(SEARCHER_THREAD_CONTEXT)));
    InitializeSearcherContext(nullptr, m_ctx);
}

// Pairs with the SystemAllocateMemory call in the constructor.
EvalContext::~EvalContext() { SystemFreeMemory(m_ctx); }

POSITION *EvalContext::pos() { return &m_ctx->sPosition; }

void EvalContext::Load(const std::string &szFen) {
    POSITION pos;
    // On a refused text this returns before the context is touched, so the previous position stays
    // loaded.
    ASSERT_TRUE(PositionFromFen(&pos, szFen)) << szFen;
    ReInitializeSearcherContext(&pos, m_ctx);
}

void EvalContext::ForgetCachedPosition() {
    // A value never equals its own complement, so the lookup must miss. Both slots are found from
    // the loaded position's signatures, so Load has to come first.
    PawnSlot()->u64Key = ~m_ctx->sPosition.u64PawnSig;
    m_ctx->rgEvalHash[static_cast<uint32_t>(SIG(&m_ctx->sPosition)) % EVAL_HASH_TABLE_SIZE].u64Key =
        ~SIG(&m_ctx->sPosition);
}

int32_t EvalContext::FreshEval() {
    ForgetCachedPosition();
    // The full window keeps a lazy cutoff from ending the evaluation early.
    return Eval(m_ctx, -INFINITE_SCORE, INFINITE_SCORE);
}

PAWN_HASH_ENTRY *EvalContext::PawnSlot() { return PawnHashLookup(m_ctx); }

void PrepareForPieces(POSITION *pos, PAWN_HASH_ENTRY *pHash) {
    // Comes first because the closed scaler below reads the counts it stores.
    EvalPawns(pos, pHash);
    for (uint32_t c = BLACK; c <= WHITE; c++) {
        pos->iScore[c] = 0;
        pos->iTropism[c] = 0;
        pos->uMinorsAtHome[c] = 0;
        pos->uArmyScaler[c] = ArmyScaler(pos->uPieceMaterial[c]);
        pos->cTrapped[c] = ILLEGAL_SQUARE;
    }
    // Pawns that have left their home squares, plus rammed pairs. White d4 and e3 against black
    // d5: 3 - 0 - 0 + 1 = 4.
    pos->uClosedScaler = pos->uPawnCount[BLACK] + pos->uPawnCount[WHITE] - pHash->uNumUnmovedPawns[BLACK] -
                         pHash->uNumUnmovedPawns[WHITE] + pHash->uNumRammedPawns;
    CountKingSafetyDefects(pos, WHITE);
    CountKingSafetyDefects(pos, BLACK);
}
