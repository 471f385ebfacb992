// The exchange table of the evaluation, built once at start-up.
#include "position/data.h"

void InitializeSwapTable() {}
