// The root driver.
#include "search/root.h"

MOVE_TIMER g_MoveTimer;
uint32_t g_uIterateDepth;

uint32_t Think(POSITION *) { return 0; }
uint32_t Ponder(POSITION *) { return 0; }
void SetMoveTimerForSearch(FLAG, uint32_t) {}
void InitializeSearchDepthArray() {}
