// Position signatures: the key tables and the from-scratch computation.
#pragma once

#include "position/board.h"

// The exclusive-or of every raw draw behind the keys, for the generator's seed.
inline constexpr uint32_t SIG_KEY_DRAWS_CHECKSUM = 0xAC19AB2B;
// The seed the keys are drawn with; book files depend on it.
inline constexpr uint32_t SIG_KEY_SEED = 2222;
// Number of en-passant keys: one per file and one for no en-passant square.
inline constexpr uint32_t EP_SIG_SEEDS = 9;
inline constexpr uint32_t NO_EP_SIG_SEED = 8;

extern uint64_t g_u64SigSeeds[128][14];
extern uint64_t g_u64PawnSigSeeds[128][2];
extern uint64_t g_u64CastleSigSeeds[16];
extern uint64_t g_u64EpSigSeeds[EP_SIG_SEEDS];

// Draws every key in its fixed order and panics when the draws are not the known ones.
void InitializeSigSystem();
// The same with the self-test's expected value given; returns the draws' exclusive-or.
uint32_t DrawSigKeys(uint32_t uExpectedDraws);
uint64_t ComputeSig(const POSITION *pos);
uint64_t ComputePawnSig(const POSITION *pos);
