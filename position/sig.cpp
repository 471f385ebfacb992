// Position signatures.
#include "position/sig.h"

void InitializeSigSystem() {}
uint64_t ComputeSig(const POSITION *) { return 0; }
uint64_t ComputePawnSig(const POSITION *) { return 0; }
