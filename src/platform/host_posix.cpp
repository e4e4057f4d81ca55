// The host services on hosts other than Windows, answered from the simulated
// host of the scenario file. The system looks like a Windows host whose
// system volume C: sits on SCSI port 2, and that port's inquiry reply is a
// real adapter bus-info buffer, so the same decoding runs as on Windows:
//
//   bus 0: a plain disk at path 0, target 0, then one "VELMONTA" unit per
//          presented array at path 0, target = array number
//   bus 1: a plain disk at path 1, target 0
//
// The system volume's address is the system array's unit when the scenario
// names one, else bus 0's plain disk (so no array holds the system). A
// system array that the driver doesn't present leaves the volume at an
// address where no unit answers, so no array holds the system either.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host.h"
#include "platform/inquiry.h"
#include "sim/host_facts.h"

namespace host {

namespace {

constexpr char kSystemDirectory[] = "C:\\Windows\\System32";
constexpr int kSystemPort = 2;
constexpr uint8_t kArrayPath = 0;

// Array numbers that two decimal characters can carry; others can't be
// presented and are left out.
bool presentable(int array_number) { return array_number >= 1 && array_number <= 99; }

bool read_facts(qzsim::HostFacts* facts) {
    return qzsim::read_host_facts(facts) && !facts->platform_fails;
}

bool is_system_volume(const char* volume) {
    return volume != nullptr && toupper(static_cast<unsigned char>(volume[0])) == 'C' &&
           volume[1] == ':' && volume[2] == '\0';
}

// The arrays the RAID driver presents (hidden ones are not among them),
// each number once, in the order first met.
std::vector<int> presented_arrays(const qzsim::HostFacts& facts) {
    std::vector<int> numbers;
    for (int n : facts.array_numbers) {
        if (presentable(n) && std::find(numbers.begin(), numbers.end(), n) == numbers.end())
            numbers.push_back(n);
    }
    return numbers;
}

}  // namespace

unsigned system_directory(char* path, unsigned room) {
    // As GetSystemDirectoryA: the length written, or the room needed
    // (with the terminator) when it doesn't fit, writing nothing then.
    constexpr unsigned length = sizeof kSystemDirectory - 1;
    if (path == nullptr || room <= length) return length + 1;
    memcpy(path, kSystemDirectory, length + 1);
    return length;
}

int volume_scsi_address(const char* volume, ScsiAddress* address) {
    qzsim::HostFacts facts;
    if (address == nullptr || !read_facts(&facts)) return 0;
    // The simulated host has no other volume: opening one fails.
    if (!is_system_volume(volume)) return 0;
    address->port_number = kSystemPort;
    address->path_id = kArrayPath;
    address->target_id =
        presentable(facts.system_array) ? static_cast<uint8_t>(facts.system_array) : 0;
    address->lun = 0;
    return 1;
}

int scsi_port_inquiry_data(int port, uint8_t* buffer, size_t room, size_t* returned) {
    qzsim::HostFacts facts;
    if (buffer == nullptr || returned == nullptr || !read_facts(&facts)) return 0;
    if (port != kSystemPort) return 0;  // no such adapter

    std::vector<int> arrays = presented_arrays(facts);
    std::vector<std::array<char, 17>> products(arrays.size());
    std::vector<InquiryUnit> units;
    units.push_back({0, kArrayPath, 0, 0, "ATA", "Plain Disk 0"});
    for (size_t i = 0; i < arrays.size(); ++i) {
        snprintf(products[i].data(), products[i].size(), "Array %02d", arrays[i]);
        units.push_back({0, kArrayPath, static_cast<uint8_t>(arrays[i]), 0, "VELMONTA",
                         products[i].data()});
    }
    units.push_back({1, 1, 0, 0, "ATA", "Plain Disk 1"});

    // A reply larger than the room fails the request, as on Windows.
    size_t used = build_inquiry_data(2, units.data(), static_cast<int>(units.size()), buffer, room);
    if (used == 0) return 0;
    *returned = used;
    return 1;
}

int file_product_version(const char* directory, const char* file_name, char* version,
                         size_t room) {
    (void)directory;  // the simulated host has one drivers directory
    if (version != nullptr && room > 0) snprintf(version, room, "%s", "Unknown");
    if (file_name == nullptr || version == nullptr || room == 0) return 0;
    qzsim::HostFacts facts;
    if (!qzsim::read_host_facts(&facts)) return 0;
    auto found = facts.drivers.find(file_name);
    // An empty product version counts as none, as an empty version string
    // does on Windows. A longer one than the room is cut to fit.
    if (found == facts.drivers.end() || found->second.empty()) return 0;
    snprintf(version, room, "%s", found->second.c_str());
    return 1;
}

}  // namespace host
