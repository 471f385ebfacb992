// Interior-node recognizers of simple endgames.
#pragma once

#include "system/types.h"

struct SEARCHER_THREAD_CONTEXT;

// What a recognizer claims about the node's value (side to move's view);
// the searches read RECOGN_EXACT_EGTB like RECOGN_EXACT.
inline constexpr uint32_t RECOGN_UNKNOWN = 0;
inline constexpr uint32_t RECOGN_EXACT = 1;
inline constexpr uint32_t RECOGN_UPPER_BOUND = 2;
inline constexpr uint32_t RECOGN_LOWER_BOUND = 3;
inline constexpr uint32_t RECOGN_EXACT_EGTB = 4;

void InitializeInteriorNodeRecognizers();
// The recognizer's claim for the context's position; *piScore is written only with a claim.
uint32_t RecognLookup(SEARCHER_THREAD_CONTEXT *ctx, int32_t *piScore, FLAG fProbeEGTB);
