// The Mersenne Twister MT19937 with the engine's multiplicative seeding.
#pragma once

#include "system/types.h"

void seedMT(uint32_t uSeed);
uint32_t randomMT();
uint32_t reloadMT();
