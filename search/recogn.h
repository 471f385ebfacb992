// Interior-node recognizers of simple endgames.
#pragma once

#include "system/types.h"

struct POSITION;
struct SEARCHER_THREAD_CONTEXT;

// What a recognizer knows about the value of a position, from the side to move's view.
inline constexpr uint32_t RECOGN_UNKNOWN = 0;
inline constexpr uint32_t RECOGN_EXACT = 1;
inline constexpr uint32_t RECOGN_UPPER_BOUND = 2;
inline constexpr uint32_t RECOGN_LOWER_BOUND = 3;
// No recognizer returns it; the searches read it like RECOGN_EXACT.
inline constexpr uint32_t RECOGN_EXACT_EGTB = 4;

// Signature bits of one side's material (presence only).
inline constexpr uint32_t RECOGN_SIG_PAWNS = 1;
inline constexpr uint32_t RECOGN_SIG_KNIGHTS = 2;
inline constexpr uint32_t RECOGN_SIG_BISHOPS = 4;
inline constexpr uint32_t RECOGN_SIG_ROOKS = 8;
inline constexpr uint32_t RECOGN_SIG_QUEENS = 16;

inline constexpr uint32_t NUM_SIDE_SIGNATURES = 32;
inline constexpr uint32_t NUM_RECOGNIZERS = 64;
// Index offset of the recognizers for material on both sides.
inline constexpr uint32_t RECOGN_BOTH_SIDES = 32;

// A recognizer writes the score only when it returns a non-zero result.
typedef uint32_t (*RECOGNIZER)(SEARCHER_THREAD_CONTEXT *ctx, int32_t *piScore);

// Recognizers by (white signature OR black signature), + 32 when both sides have material.
extern RECOGNIZER g_pRecognizers[NUM_RECOGNIZERS];
// By white signature: bit b set when the pair (white, black signature b) has a recognizer.
extern uint32_t g_bvRecognizerAvailable[NUM_SIDE_SIGNATURES];

// The 5-bit material signature of one colour of a position.
uint32_t RecognizerSignature(const POSITION *pos, uint32_t uColor);

// Fills both tables; called once at start-up.
void InitializeInteriorNodeRecognizers();

// A score or bound for the context's position, from a recognizer or (when fProbeTablebases
// is set and at most five men are left) from the tablebases; RECOGN_UNKNOWN when neither knows.
uint32_t RecognLookup(SEARCHER_THREAD_CONTEXT *ctx, int32_t *piScore, FLAG fProbeTablebases);
