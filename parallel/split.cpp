// Parallel search: helper threads and split records.
#include "parallel/split.h"

uint32_t g_uNumHelperThreads = 0;
uint32_t g_uNumHelpersAvailable = 0;

FLAG InitializeParallelSearch() { return TRUE; }
FLAG CleanupParallelSearch() { return TRUE; }
