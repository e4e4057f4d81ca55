// What the simulated host answers for the host services that are not part
// of the management library: the system volume's array, failing SCSI
// requests, and installed driver versions. Read from the scenario file.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qzsim {

struct HostFacts {
    bool platform_fails = false;
    int system_array = 0;                        // 0: no array holds the system volume
    std::vector<int> array_numbers;              // arrays the RAID driver presents
    std::map<std::string, std::string> drivers;  // file name -> product version
};

// Reads the facts from the scenario file (creating it from the default
// scenario when missing). Returns false when the scenario can't be read.
bool read_host_facts(HostFacts* facts);

}  // namespace qzsim
