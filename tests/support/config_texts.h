// Test helper: well-formed records of the configuration text with the
// values that the parser's tests look at.
#pragma once

#include <string>

// Each record ends in a space so records can be joined by plain concatenation; e.g.
// controller_record(2, "0x1") gives "CD: 2 … MX: 0x1 NP: 8 …".
inline std::string controller_record(int number, const std::string& mx = "0x0") {
    return "CD: " + std::to_string(number) +
           " CN: QZ-8 CSN: 0x1234abcd BB: ^BIOS 1.2^ MX: " + mx +
           " NP: 8 VI: 0x11b4b DI: 0x9230 ";
}

inline std::string disk_record(int pd, int number, const std::string& type = "Disk",
                               const std::string& name = "DISK") {
    // ID is "0x10" followed by pd in decimal, so pd 3 gives 0x103; HD carries number.
    return "PD: " + std::to_string(pd) + " TY: " + type + " ST: NORMAL ID: 0x10" +
           std::to_string(pd) + " NM: " + name + " CD: 1 CH: 2 RT: 3 HD: " + std::to_string(number) +
           " FE: 0x5 GS: Y SI: 0x1000 LS: 0x800 TS: 0x900 MO: ^WD Blue^ SN: S123 FW: 01.0 PT: 0x21 ";
}

// Only the PD, TY, ST, ID and NM fields, with ID fixed at 0x77.
inline std::string short_disk_record(int pd, const std::string& name) {
    return "PD: " + std::to_string(pd) + " TY: Disk ST: NORMAL ID: 0x77 NM: " + name + " ";
}

inline std::string array_record(int ld, int number, const std::string& name = "ARRAY",
                                const std::string& state = "NORMAL",
                                const std::string& dims = "1ST: 1 2ND: 2") {
    // dims goes in verbatim between SI and CA, so a test can drop or change the 1ST/2ND pair.
    return "LD: " + std::to_string(ld) + " ST: " + state + " ID: 0xa" + std::to_string(number) +
           " NM: " + name + " OSN: 7 RT: 4 HD: " + std::to_string(number) + " SI: 0x2000 " + dims +
           " CA: WB TY: RAID1 GE: 0x3 TPST: IDLE TPSI: NONE TPC: 12.5 TP: 50 TTY: NOT_ACTIVE"
           " TST: ^Not active^ DS: 1 PRE: 2 AT: 0x200 RC: 3 CF: 0xc1 CT: 0xc2 DP: ^My data^ ";
}

inline std::string element_record(int le, int disk, const std::string& error = "") {
    std::string text = "LE: " + std::to_string(le) + " RT: 5 HD: " + std::to_string(disk) +
                       " ID: 0xd" + std::to_string(disk) + " SO: 0x40 SS: 0x1000 DO: 0x80 DS: 0x9 ";
    // ER appears only for a non-empty error; element_record(0, 4) gives ID 0xd4 and no ER.
    if (!error.empty()) text += "ER: " + error + " ";
    return text;
}

inline std::string spare_record(int disk) {
    // SP is always 0; ID is "0xe" followed by disk.
    return "SP: 0 RT: 6 HD: " + std::to_string(disk) + " ID: 0xe" + std::to_string(disk) + " ";
}
