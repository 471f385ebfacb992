// The glue to the endgame tablebase access code.
#pragma once

#include "system/lock.h"
#include "system/types.h"

struct SEARCHER_THREAD_CONTEXT;

// Size of the cache block handed to the access code.
inline constexpr size_t EGTB_CACHE_BYTES = 8u << 20;

// Held around every probe and every registration of the tablebase path, in both builds.
extern SPINLOCK g_uEgtbLock;

// Registers the directories of the tablebase path and sets up the cache; FALSE when no table was found.
FLAG InitializeEGTB();
// Releases the cache; no probe succeeds afterwards.
void CleanupEGTB();
// The largest men count of the registered tables (0 when none).
uint32_t EgtbMenCount();
// The tablebase score of the context's position for the side to move, mate distances counted
// from this position; FALSE when there is no usable table entry.
FLAG ProbeEGTB(SEARCHER_THREAD_CONTEXT *ctx, int32_t *piScore);
