// The glue to the endgame tablebase access code.
#pragma once

#include "system/types.h"

void InitializeEGTB();
void CleanupEGTB();
