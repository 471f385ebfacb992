// Constant and start-up tables of the board's geometry.
#pragma once

#include "position/board.h"

// What the square-relation table's weighted sum must come to.
inline constexpr uint32_t VECTOR_DELTA_CHECKSUM = 727896;

extern const PIECE_DATA g_PieceData[8];
extern VECTOR_DELTA g_VectorDelta[256];
extern uint32_t g_uDistance[256];
// The middles of the two tables, indexed by a difference of squares; known
// addresses, so that every use folds them into its instructions.
inline VECTOR_DELTA *const g_pVectorDelta = &g_VectorDelta[128];
inline uint32_t *const g_pDistance = &g_uDistance[128];
// By square difference and colour: the piece types that, from the first
// square, reach the second square or either of its neighbours on its row on
// an empty board; right beside the second square on the row, every type.
// Built with the square-relation table.
extern uint8_t g_KingRowReach[256][2];
inline uint8_t (*const g_pKingRowReach)[2] = &g_KingRowReach[128];
extern FLAG g_fIsWhiteSquare[128];

// Builds the square-relation table and panics when its checksum is wrong.
void InitializeVectorDeltaTable();
// Repeats the square-relation self-test on the built table; returns the sum.
uint32_t VerifyVectorDelta();
// The self-test itself: panics unless the table's sum is uExpectedSum; returns the sum.
uint32_t CheckVectorDeltaTable(uint32_t uExpectedSum);
void InitializeDistanceTable();
void InitializeWhiteSquaresTable();
void InitializeSwapTable();
