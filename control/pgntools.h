// Tools that turn PGN files into a best-move suite and a piece-square table.
#pragma once

#include "control/command.h"

COMMAND(GeneratePositionAndBestMoveSuite);
COMMAND(LearnPsqtFromPgn);
