// Engine variables and the set command.
#pragma once

#include "control/command.h"

COMMAND(SetCommand);
