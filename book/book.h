// The opening book: probing, weighted choice, building and the book command.
#pragma once

#include "control/command.h"

void InitializeOpeningBook();
void ResetOpeningBook();
void CleanupOpeningBook();
COMMAND(BookCommand);
