// Parallel search: helper threads and split records.
#include "parallel/split.h"

uint32_t g_uNumHelperThreads = 0;
uint32_t g_uNumHelpersAvailable = 0;

FLAG InitializeParallelSearch() { return TRUE; }
FLAG CleanupParallelSearch() { return TRUE; }

// No helper keeps a busy-time count yet.
void ClearHelperThreadIdleness() {}

// No split record is handed out yet: the node searches its moves itself.
int32_t StartParallelSearch(SEARCHER_THREAD_CONTEXT *, int32_t *, int32_t, int32_t *, MOVE *, uint32_t, int32_t,
                            uint32_t) {
    return INVALID_SCORE;
}
