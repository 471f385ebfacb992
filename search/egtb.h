// The tablebase access layer: the six operations the probe glue calls.
#pragma once

#include "system/types.h"

// Material counters: pawns, knights, bishops, rooks, queens of white, then of black.
inline constexpr uint32_t EGTB_NUM_COUNTERS = 10;
// Square list of one colour: three slots per type from pawn to queen, the king in the last.
inline constexpr uint32_t EGTB_SQUARE_SLOTS = 16;
inline constexpr uint32_t EGTB_SLOTS_PER_TYPE = 3;
inline constexpr uint32_t EGTB_KING_SLOT = 15;
// The en-passant number handed to an index routine when there is no en-passant square.
inline constexpr uint32_t EGTB_NO_EP_SQUARE = 127;
// Side to move as a table sees it.
inline constexpr uint32_t EGTB_WHITE_TO_MOVE = 0;
inline constexpr uint32_t EGTB_BLACK_TO_MOVE = 1;
// Stored values: an entry that cannot be read, and a win with mate on the next move.
inline constexpr int32_t EGTB_VALUE_UNKNOWN = 0x7FFF;
inline constexpr int32_t EGTB_VALUE_MATE_IN_ONE = 32766;

typedef uint64_t EGTB_INDEX;
// Index of a position in a table: (first list, second list, en-passant number, invert flag).
typedef EGTB_INDEX (*EGTB_INDEX_FUN)(const uint32_t *puFirstList, const uint32_t *puSecondList, uint32_t uEpSquare,
                                     uint32_t fInvert);

// Forgets the tables and the cache it had, then registers the sound table files of the
// ';'-separated directories; the largest men count of them, 0 for none.
int32_t IInitializeTb(const char *szPath);
// TRUE when the block (which the engine keeps owning) was accepted as the cache; nullptr, or a
// refused block, leaves the code without one.
FLAG FTbSetCacheSize(void *pCache, size_t uBytes);
// The table of a material; 0 for none, negative when it exists with the colours reversed.
int32_t IDescFindFromCounters(const uint32_t *puCounters);
// TRUE when table iTable is there for that side to move.
FLAG FRegisteredFun(int32_t iTable, uint32_t uSide);
// The index routine of a table and side to move, or nullptr.
EGTB_INDEX_FUN PfnIndCalcFun(int32_t iTable, uint32_t uSide);
// The stored value: EGTB_VALUE_UNKNOWN, 0 a draw, > 0 the side to move wins, < 0 it loses.
int32_t L_TbtProbeTable(int32_t iTable, uint32_t uSide, EGTB_INDEX index);

// The operations the glue calls, as a table so that another access layer can stand in.
struct EGTB_ACCESS {
    int32_t (*pfnInitializeTb)(const char *szPath);
    FLAG (*pfnTbSetCacheSize)(void *pCache, size_t uBytes);
    int32_t (*pfnDescFindFromCounters)(const uint32_t *puCounters);
    FLAG (*pfnRegistered)(int32_t iTable, uint32_t uSide);
    EGTB_INDEX_FUN (*pfnIndCalc)(int32_t iTable, uint32_t uSide);
    int32_t (*pfnProbeTable)(int32_t iTable, uint32_t uSide, EGTB_INDEX index);
};

// The operations above.
extern const EGTB_ACCESS g_EgtbAccessLayer;
// The table the glue calls through; change it only while no search runs.
extern const EGTB_ACCESS *g_pEgtbAccess;
