// Placeholder exports until the simulator lands.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "sim/exports.h"

KxMessageEntry KX_MessageLookupTable_1[kKxMessageTableEntries];

#define QZSIM_STUB(ret, name, params, args) \
    ret name params { return (ret)0; }
KX_ALL_FUNCTIONS(QZSIM_STUB)
