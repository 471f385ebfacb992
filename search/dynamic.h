// Dynamic move ordering: history, killers and fail-high statistics.
#pragma once

#include "system/types.h"

void InitializeDynamicMoveOrdering();
void ClearDynamicMoveOrdering();
void CleanupDynamicMoveOrdering();
