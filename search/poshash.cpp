// The position cache of en-prise and trapped pieces.
#include "search/poshash.h"

void InitializePositionHashSystem() {}
void CleanupPositionHashSystem() {}
