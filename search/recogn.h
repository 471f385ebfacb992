// Interior-node recognizers of simple endgames.
#pragma once

#include "system/types.h"

void InitializeInteriorNodeRecognizers();
