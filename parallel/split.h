// Parallel search: helper threads and split records (multiprocessor build only).
#pragma once

#include "system/types.h"

#if QUORVEL_MP
extern uint32_t g_uNumHelperThreads;
extern uint32_t g_uNumHelpersAvailable;

FLAG InitializeParallelSearch();
FLAG CleanupParallelSearch();
#endif
