// A stand-in for a vendor management library: the same C interface as the
// simulator, without its host interface, answering one controller group
// with two disks, a mirror (array 1) and a stripe (array 2). qzadm bound to it must run on the native
// host and never read or write a scenario file.
#include <cstdlib>
#include <cstring>

#include "qz_vbdll.h"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char kConfig[] =
    "CO: 0 GE: 0x0 NM: x BN: PCI0 CD: 0 CN: QZ-4400 CSN: 0x1a2b3c BB: ^2.1.0^ MX: 0x0 NP: 4 "
    "VI: 0x1b4b DI: 0x9230 PD: 0 TY: Core ST: NORMAL ID: 0x0 NM: CORE0 PD: 1 TY: Disk ST: NORMAL "
    "ID: 0x101 NM: DISK_1 CD: 0 CH: 1 RT: 0 HD: 1 FE: 0x7 GS: N SI: 0x1dcd65 LS: 0x0 TS: 0x0 "
    "MO: ^Vendor Disk^ SN: ^V1^ FW: ^1.0^ PT: 0x202 LD: 0 ST: NORMAL ID: 0x11 NM: ARRAY_1 OSN: x "
    "RT: 0 HD: 1 SI: 0x3b9aca 1ST: 1 2ND: 1 CA: RW TY: RAID1 GE: 0x0 TPST: x TPSI: x "
    "TPC: 0.000000 TP: 0 TTY: NOT_ACTIVE TST: ^^ DS: 0 PRE: 0 AT: 0x0 RC: 0 CF: 0x0 CT: 0x0 "
    "DP: ^^ LE: 0 RT: 0 HD: 1 ID: 0x101 SO: 0x0 SS: 0x3b9aca DO: 0x0 DS: 0x0 "
    "PD: 2 TY: Disk ST: NORMAL ID: 0x102 NM: DISK_2 CD: 0 CH: 2 RT: 0 HD: 2 FE: 0x7 GS: N "
    "SI: 0x1dcd65 LS: 0x0 TS: 0x0 MO: ^Vendor Disk^ SN: ^V2^ FW: ^1.0^ PT: 0x202 "
    "LD: 1 ST: NORMAL ID: 0x12 NM: ARRAY_2 OSN: x RT: 0 HD: 2 SI: 0x3b9aca 1ST: 1 2ND: 0 CA: RW "
    "TY: RAID0 GE: 0x0 TPST: x TPSI: x TPC: 0.000000 TP: 0 TTY: NOT_ACTIVE TST: ^^ DS: 0 PRE: 0 "
    "AT: 0x0 RC: 0 CF: 0x0 CT: 0x0 DP: ^^ LE: 0 RT: 0 HD: 2 ID: 0x102 SO: 0x0 SS: 0x3b9aca "
    "DO: 0x0 DS: 0x0 Done:";

}  // namespace

extern "C" {
__attribute__((visibility("default"))) KxMessageEntry KX_MessageLookupTable_1[kKxMessageTableEntries];
}

STUB_EXPORT int KX_APIGetCoreInstances(ControllerGroup* table, int, int* group_count, int, int) {
    table[0] = ControllerGroup{1, ".", "Core1"};
    *group_count = 1;
    return kKxSuccess;
}

STUB_EXPORT int KX_ApiGetCoreConfigString(ControllerGroup*, char* buffer, int size, int, int,
                                          int) {
    if (size <= 0) return 0;
    strncpy(buffer, kConfig, static_cast<size_t>(size) - 1);
    buffer[size - 1] = '\0';
    return kKxSuccess;
}

STUB_EXPORT void* KXTL_Alloc(uint32_t size) { return calloc(1, size); }
STUB_EXPORT void KXTL_Free(void* buffer) { free(buffer); }
STUB_EXPORT void kx_w_to_s_copy(char* destination, const void*) { destination[0] = '\0'; }
