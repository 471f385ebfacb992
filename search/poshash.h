// The position cache of en-prise and trapped pieces.
#pragma once

#include "system/types.h"

void InitializePositionHashSystem();
void CleanupPositionHashSystem();
