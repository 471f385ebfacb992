// The main transposition table.
#include "search/hash.h"

void InitializeHashSystem() {}
void ClearHashTable() {}
void CleanupHashSystem() {}
