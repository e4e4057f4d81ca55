// What the simulated controller offers beyond the management library: the
// facts of the simulated host (system volume, driver versions, computer
// name, the RAID driver's event log device) and a record of what the tool
// did to the outside world (mail sessions, started programs), kept in the
// scenario file so tests can see it.
//
// A vendor library has no such export. The tool looks for it by name when
// it binds a library: found, the tool runs on the simulated host; not
// found, on the real one, and the scenario file is never touched.
#pragma once

#include <cstddef>
#include <cstdint>

#define QZSIM_HOST_SYMBOL "QZSIM_HostInterface"

struct QzSimHostInterface {
    // The system-array facts: returns 0 when the scenario says the host's
    // SCSI requests fail. Fills the system array's number (0: none) and the
    // numbers of the arrays the RAID driver presents (hidden ones are not),
    // at most `room`, their count in *count.
    int (*system_array_facts)(int* system_array, int* presented, int room, int* count);
    // The product version of an installed driver file: 1 and the version
    // (cut to the room), or 0 when the driver is not installed.
    int (*driver_version)(const char* file_name, char* version, size_t room);
    // The scenario's computer name: 1 and the name, or 0 when it names none.
    int (*computer_name)(char* name, size_t room);
    // Appends a system event log record as the driver received it: 1, or
    // 0 when the driver's configuration device can't be opened.
    int (*append_event_log)(const uint8_t* record, size_t size);
    // Records a program start: its path and argument vector (null-ended).
    void (*record_program)(const char* path, const char* const* arguments);
    // Records one mail session: the server as given, the port, and every
    // byte the tool sent in it.
    void (*record_mail_session)(const char* server, int port, const char* sent, size_t size);
    // The simulated host's clock (seconds since the epoch): the scenario's
    // fixed time when one is set, else the real one.
    int64_t (*now)();
    // The scenario file's path as the simulator resolves it: 1 and the
    // path (0 when it doesn't fit the room). Host locks that belong to the
    // simulated host sit beside it.
    int (*state_path)(char* path, size_t room);
    // The tool's reading views: the library calls between begin and the
    // matching end only read, and the tool waits on nothing between them,
    // so the simulator may answer them all from one look at its scenario.
    void (*begin_reading_view)();
    void (*end_reading_view)();
    // A call above, or a library call, that failed because the scenario
    // can't be used returns its failure value and leaves the fault here:
    // 1 and its text ("simulator scenario PATH REASON", cut to the room),
    // taken once; 0 when the last call left none. The library never ends
    // the process for it: the tool reports it.
    int (*take_scenario_fault)(char* text, size_t room);
};
