// Constant and start-up tables of the board's geometry.
#pragma once

#include "position/board.h"

extern const PIECE_DATA g_PieceData[8];
extern VECTOR_DELTA g_VectorDelta[256];
extern VECTOR_DELTA *const g_pVectorDelta;
extern uint32_t g_uDistance[256];
extern uint32_t *const g_pDistance;
extern FLAG g_fIsWhiteSquare[128];

void InitializeVectorDeltaTable();
uint32_t VerifyVectorDelta();
void InitializeDistanceTable();
void InitializeWhiteSquaresTable();
void InitializeSwapTable();
