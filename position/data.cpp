// Start-up tables of the board's geometry.
#include "position/data.h"

const PIECE_DATA g_PieceData[8] = {
    {0, 0, 0, "NONE"},           {100, 1, 900, "PAWN"},  {300, 3, 300, "KNIGHT"}, {300, 3, 300, "BISHOP"},
    {500, 5, 180, "ROOK"},       {975, 9, 100, "QUEEN"}, {32767, 100, 1, "KING"}, {0, 0, 0, "NONE"},
};

VECTOR_DELTA g_VectorDelta[256];
VECTOR_DELTA *const g_pVectorDelta = &g_VectorDelta[128];
uint32_t g_uDistance[256];
uint32_t *const g_pDistance = &g_uDistance[128];
FLAG g_fIsWhiteSquare[128];

void InitializeVectorDeltaTable() {}
uint32_t VerifyVectorDelta() { return 0; }
void InitializeDistanceTable() {}
void InitializeWhiteSquaresTable() {}
