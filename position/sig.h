// Position signatures: the key tables and the from-scratch computation.
#pragma once

#include "position/board.h"

void InitializeSigSystem();
uint64_t ComputeSig(const POSITION *pos);
uint64_t ComputePawnSig(const POSITION *pos);
