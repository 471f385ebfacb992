// FEN and EPD positions.
#include "position/fen.h"

FLAG LooksLikeFen(const char *) { return FALSE; }
FLAG FenToPosition(POSITION *, const char *) { return FALSE; }
char *PositionToFen(const POSITION *) { return nullptr; }
