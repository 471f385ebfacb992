// Perft: counting the move generator's tree.
#pragma once

#include "control/command.h"

COMMAND(PerftCommand);
