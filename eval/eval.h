// The static evaluation: attack words, the evaluation driver and its cheap estimate.
#pragma once

#include "eval/pawnhash.h"
#include "position/board.h"

struct SEARCHER_THREAD_CONTEXT;

// Flags of one attack word (who of one colour attacks one square).
inline constexpr ATTACK_BITV ATTACK_PAWN = 0x80;
inline constexpr ATTACK_BITV ATTACK_MINOR = 0x40;
inline constexpr ATTACK_BITV ATTACK_ROOK = 0x20;
inline constexpr ATTACK_BITV ATTACK_QUEEN = 0x10;
inline constexpr ATTACK_BITV ATTACK_KING = 0x08;
inline constexpr ATTACK_BITV XRAY_MINOR = 0x40000000;
inline constexpr ATTACK_BITV XRAY_ROOK = 0x20000000;
inline constexpr ATTACK_BITV XRAY_QUEEN = 0x10000000;

// Sizes of the exchange table: piece codes by white attacker set by black attacker set.
inline constexpr uint32_t SWAP_TABLE_PIECES = 14;
inline constexpr uint32_t ATTACKER_SETS = 32;

// Who wins an exchange on a square: > 0 white, < 0 black, the gain in pawns.
extern int8_t g_SwapTable[SWAP_TABLE_PIECES][ATTACKER_SETS][ATTACKER_SETS];

// The attack word of one colour on an on-board square (kept in the square's off-board twin cell).
inline ATTACK_BITV *AttackWord(POSITION *pos, COOR c, uint32_t uColor) { return &pos->rgSquare[c | 8].bvAttacks[uColor]; }

// The 5-bit attacker set of a word: 16 pawn, 8 minor, 4 rook, 2 queen, 1 king, x-rays counted alike.
inline uint32_t AttackerSet(ATTACK_BITV bv) { return ((bv & 0xFF) | (bv >> 24)) >> 3; }

// The exchange outcome on an on-board square with its occupant as the piece at stake.
inline int32_t SwapOutcome(POSITION *pos, COOR c) {
    return g_SwapTable[pos->rgSquare[c].pPiece][AttackerSet(*AttackWord(pos, c, WHITE))]
                      [AttackerSet(*AttackWord(pos, c, BLACK))];
}

// Static score of the context's position for the side to move; alpha and beta serve the lazy cut-offs only.
int32_t Eval(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta);

// A cheaper estimate for pruning decisions deep in the tree.
int32_t GetRoughEvalScore(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta, FLAG fAlwaysProbe);

// Quick count of the weaknesses around one colour's king; stored in uKingDefects.
uint32_t CountKingSafetyDefects(POSITION *pos, uint32_t uColor);

// Decides pawn races against a bare king; 1 when a bonus went to the winner's iScore.
uint32_t EvalPasserRaces(POSITION *pos, PAWN_HASH_ENTRY *pHash);
