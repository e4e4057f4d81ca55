// The simulator's exported C interface: the same names and signatures as
// the vendor management library.
#pragma once

#include "qz_simhost.h"
#include "qz_vbdll.h"

// Marks what the loadable simulator exports: the library's functions and
// its message table, nothing else.
#if defined(_WIN32)
#define QZSIM_EXPORT __declspec(dllexport)
#else
#define QZSIM_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
#define QZSIM_DECLARE_EXPORT(ret, name, params, args) QZSIM_EXPORT ret name params;
KX_ALL_FUNCTIONS(QZSIM_DECLARE_EXPORT)
#undef QZSIM_DECLARE_EXPORT
// Filled from the scenario's message_table (or the built-in table) when the
// scenario is first read.
QZSIM_EXPORT extern KxMessageEntry KX_MessageLookupTable_1[kKxMessageTableEntries];
// The simulated host's facts and records (qz_simhost.h).
QZSIM_EXPORT extern const QzSimHostInterface QZSIM_HostInterface;
}
