// What the simulated host answers for the host services that are not part
// of the management library: the system volume's array, failing SCSI
// requests, installed driver versions, the computer name and the RAID
// driver's event log device. Read from the scenario file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qzsim {

struct HostFacts {
    bool platform_fails = false;
    int system_array = 0;                        // 0: no array holds the system volume
    std::vector<int> array_numbers;              // arrays the RAID driver presents
    std::map<std::string, std::string> drivers;  // file name -> product version
    std::string computer_name;                   // empty: use the real host name
    bool event_log_device = true;                // false: the driver's device can't be opened
};

// Reads the facts from the scenario file (creating it from the default
// scenario when missing). A scenario that is not valid throws a
// ScenarioFault, as in every library call; returns true otherwise.
bool read_host_facts(HostFacts* facts);
// The same, returned.
HostFacts host_facts();

// The simulated host's clock, read from the scenario (see sim_now). A
// clock never fails: when the scenario can't be read, the clock without
// its offset; nothing is written either way.
int64_t host_now();

// Appends one system event log record, as the RAID driver received it, to
// the scenario's event_log (lower-case hex of its bytes). Returns false
// when the scenario says the driver's device can't be opened. A null
// record only asks whether it can.
bool append_event_log_record(const uint8_t* record, size_t size);

// Appends a started program (path and arguments) to the scenario's
// "programs" list.
void record_program(const char* path, const char* const* arguments);

// Appends a mail session (server, port, what was sent) to the scenario's
// "mail_sessions" list.
void record_mail_session(const char* server, int port, const char* sent, size_t size);

}  // namespace qzsim
