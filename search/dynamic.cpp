// Dynamic move ordering: history, killers and fail-high statistics.
#include "search/dynamic.h"

void InitializeDynamicMoveOrdering() {}
void ClearDynamicMoveOrdering() {}
void CleanupDynamicMoveOrdering() {}
