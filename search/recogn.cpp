// Interior-node recognizers of simple endgames.
#include "search/recogn.h"

void InitializeInteriorNodeRecognizers() {}

// No recognizer is registered yet: every position is left to the search.
uint32_t RecognLookup(SEARCHER_THREAD_CONTEXT *, int32_t *, FLAG) { return RECOGN_UNKNOWN; }
