// The main transposition table.
#pragma once

#include "system/types.h"

void InitializeHashSystem();
void ClearHashTable();
void CleanupHashSystem();
