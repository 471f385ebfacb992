// Test support for the evaluation: positions from FEN, their colour mirror, and a searcher context.
#pragma once

#include <string>
#include <vector>

#include "eval/pawnhash.h"
#include "position/board.h"

struct SEARCHER_THREAD_CONTEXT;

// Builds the start-up tables the evaluation reads (once per process).
void EnsureEvalTables();

// Sets up pos from a FEN; FALSE for a text the placer refuses.
bool PositionFromFen(POSITION *pos, const std::string &szFen);

// The same position with ranks flipped, colours swapped and the other side to move.
std::string MirrorFen(const std::string &szFen);

// A FEN of the given pieces (square, FEN letter) with the side to move and no castling or en passant.
std::string FenFromPieces(const std::vector<std::pair<COOR, char>> &pieces, uint32_t uToMove);

// The FEN positions of the perft fixture (board, side, castling, en passant).
std::vector<std::string> FixtureFens();

// A heap searcher context whose caches can be forced to miss.
class EvalContext {
  public:
    EvalContext();
    ~EvalContext();
    EvalContext(const EvalContext &) = delete;
    EvalContext &operator=(const EvalContext &) = delete;

    SEARCHER_THREAD_CONTEXT *ctx() { return m_ctx; }
    POSITION *pos();
    // Loads a FEN as a re-initialised root (caches kept); fails the test on a refused text.
    void Load(const std::string &szFen);
    // Makes the next evaluation miss both caches for the loaded position.
    void ForgetCachedPosition();
    // A full evaluation of the loaded position from fresh caches.
    int32_t FreshEval();
    // The pawn-hash slot of the loaded position.
    PAWN_HASH_ENTRY *PawnSlot();

  private:
    SEARCHER_THREAD_CONTEXT *m_ctx;
};

// Does what the driver does before the piece evaluators run, with a pawn slot of the caller's.
void PrepareForPieces(POSITION *pos, PAWN_HASH_ENTRY *pHash);
