// Every function of the stub vendor library that stub_library.cpp does not
// define refuses: weak definitions, which the hand-written ones replace.
#include "qz_vbdll.h"

#define STUB_REFUSE(ret, name, params, args)                                          \
    extern "C" __attribute__((weak, visibility("default"))) ret name params {         \
        return static_cast<ret>(0);                                                   \
    }
KX_ALL_FUNCTIONS(STUB_REFUSE)
