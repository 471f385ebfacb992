// The tablebase access layer.
#include "search/egtb.h"

// This build reads no tablebase files: it registers no tables, so the glue refuses every probe.
int32_t IInitializeTb(const char *) { return 0; }

// No table code here wants a cache.
FLAG FTbSetCacheSize(void *, size_t) { return FALSE; }

// No material has a table.
int32_t IDescFindFromCounters(const uint32_t *) { return 0; }

// No table is registered for either side.
FLAG FRegisteredFun(int32_t, uint32_t) { return FALSE; }

// No table has an index routine.
EGTB_INDEX_FUN PfnIndCalcFun(int32_t, uint32_t) { return nullptr; }

// No entry can be read.
int32_t L_TbtProbeTable(int32_t, uint32_t, EGTB_INDEX) { return EGTB_VALUE_UNKNOWN; }

const EGTB_ACCESS g_EgtbAccessLayer = {IInitializeTb,  FTbSetCacheSize, IDescFindFromCounters,
                                       FRegisteredFun, PfnIndCalcFun,   L_TbtProbeTable};

const EGTB_ACCESS *g_pEgtbAccess = &g_EgtbAccessLayer;
