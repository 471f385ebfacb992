// MT19937 (n = 624, m = 397) seeded by repeated multiplication with 69069.
// The signature keys, and through them every book file, depend on this
// exact sequence.
#include "system/mersenne.h"

// Produces a repeatable stream of 32-bit numbers from one shared state array. randomMT hands out
// tempered words until g_iLeft runs out, then reloadMT regenerates the whole array in place and
// returns its first word.
static constexpr int MT_N = 624;
static constexpr int MT_M = 397;
static constexpr uint32_t MT_UPPER_MASK = 0x80000000u;
static constexpr uint32_t MT_LOWER_MASK = 0x7FFFFFFFu;
static constexpr uint32_t MT_TWIST = 0x9908B0DFu;
static constexpr uint32_t MT_DEFAULT_SEED = 4357;

static uint32_t g_rgState[MT_N + 1];
static int g_iNext = 0;
static int g_iLeft = -1;

void seedMT(uint32_t uSeed) {
    // Forcing the seed odd keeps each product odd and so nonzero; seeds 4 and 5 give the same
    // sequence.
    uint32_t x = uSeed | 1u;
    g_rgState[0] = x;
    for (int j = 1; j < MT_N; j++) g_rgState[j] = g_rgState[j - 1] * 69069u;
    g_iLeft = 0;
}

static uint32_t Temper(uint32_t y) {
    y ^= (y >> 11);
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    return y ^ (y >> 18);
}

uint32_t reloadMT() {
    // Only an unseeded first call arrives with -2; after seedMT the count is -1 here and the seed
    // is kept.
    if (g_iLeft < -1) seedMT(MT_DEFAULT_SEED);
    g_iLeft = MT_N - 1;
    g_iNext = 1;
    for (int i = 0; i < MT_N; i++) {
        uint32_t y = (g_rgState[i] & MT_UPPER_MASK) | (g_rgState[(i + 1) % MT_N] & MT_LOWER_MASK);
        // From i = 227 on, the word 397 ahead wraps round to one already renewed in this pass, so
        // the loop must run upwards in place.
        g_rgState[i] = g_rgState[(i + MT_M) % MT_N] ^ (y >> 1) ^ ((y & 1u) ? MT_TWIST : 0u);
    }
    return Temper(g_rgState[0]);
}

uint32_t randomMT() {
    if (--g_iLeft < 0) return reloadMT();
    return Temper(g_rgState[g_iNext++]);
}
