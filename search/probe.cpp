// The glue to the endgame tablebase access code.
#include "search/probe.h"

void InitializeEGTB() {}
void CleanupEGTB() {}
