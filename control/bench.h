// The search benchmark.
#pragma once

#include "control/command.h"

COMMAND(BenchCommand);
