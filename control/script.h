// Test suites and scripts.
#pragma once

#include "control/command.h"

COMMAND(AvoidCommand);
COMMAND(IdCommand);
COMMAND(SolutionCommand);
COMMAND(ScriptCommand);
