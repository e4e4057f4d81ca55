// The simulated host: the host that goes with the simulated controller.
// Its Windows facts come from the simulator's scenario through the
// simulator's host interface; the OS services are the real ones, and mail
// sessions and started programs are also recorded in the scenario. The system looks like a Windows host whose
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
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/host_select.h"
#include "platform/inquiry.h"
#include "platform/kx_api.h"
#include "platform/os.h"
#include "platform/text_format.h"

namespace host {

namespace {

const QzSimHostInterface* simulator = nullptr;

constexpr char kSystemDirectory[] = "C:\\Windows\\System32";
constexpr int kSystemPort = 2;
constexpr uint8_t kArrayPath = 0;
constexpr int kMaxPresented = 256;

// The simulated host's system-array facts; false when its SCSI requests fail.
struct SystemFacts {
    int system_array = 0;
    int presented[kMaxPresented] = {};
    int count = 0;
};

bool read_facts(SystemFacts* facts) {
    const kx::ScenarioFaultCheck check;
    return simulator->system_array_facts(&facts->system_array, facts->presented, kMaxPresented,
                                         &facts->count) != 0;
}

// Array numbers that two decimal characters can carry; others can't be
// presented and are left out.
bool presentable(int array_number) { return array_number >= 1 && array_number <= 99; }

bool is_system_volume(const char* volume) {
    return volume != nullptr && toupper(static_cast<unsigned char>(volume[0])) == 'C' &&
           volume[1] == ':' && volume[2] == '\0';
}

// The arrays the RAID driver presents (hidden ones are not among them),
// each number once, in the order first met.
std::vector<int> presented_arrays(const SystemFacts& facts) {
    std::vector<int> numbers;
    for (int i = 0; i < facts.count; ++i) {
        int n = facts.presented[i];
        if (presentable(n) && std::find(numbers.begin(), numbers.end(), n) == numbers.end())
            numbers.push_back(n);
    }
    return numbers;
}

unsigned system_directory(char* path, unsigned room) {
    // As GetSystemDirectoryA: the length written, or the room needed
    // (with the terminator) when it doesn't fit, writing nothing then.
    constexpr unsigned length = sizeof kSystemDirectory - 1;
    if (path == nullptr || room <= length) return length + 1;
    memcpy(path, kSystemDirectory, length + 1);
    return length;
}

int volume_scsi_address(const char* volume, ScsiAddress* address) {
    SystemFacts facts;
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
    SystemFacts facts;
    if (buffer == nullptr || returned == nullptr || !read_facts(&facts)) return 0;
    if (port != kSystemPort) return 0;  // no such adapter

    std::vector<int> arrays = presented_arrays(facts);
    std::vector<std::array<char, 17>> products(arrays.size());
    std::vector<InquiryUnit> units;
    units.push_back({0, kArrayPath, 0, 0, "ATA", "Plain Disk 0"});
    for (size_t i = 0; i < arrays.size(); ++i) {
        qz_snprintf(products[i].data(), products[i].size(), "Array %02d", arrays[i]);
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
    if (version != nullptr && room > 0) qz_snprintf(version, room, "%s", "Unknown");
    if (file_name == nullptr || version == nullptr || room == 0) return 0;
    char found[256];
    const kx::ScenarioFaultCheck check;
    if (!simulator->driver_version(file_name, found, sizeof found)) return 0;
    qz_snprintf(version, room, "%s", found);
    return 1;
}

int64_t now() { return simulator->now(); }

int computer_name(char* name, size_t room) {
    const kx::ScenarioFaultCheck check;
    if (simulator->computer_name(name, room)) return 1;
    return os::computer_name(name, room);  // the scenario names none: the real one
}

int write_event_log(const uint8_t* record, size_t size) {
    const kx::ScenarioFaultCheck check;
    return simulator->append_event_log(record, size);
}

int start_program(const char* path, const char* const* arguments,
                  const char* const* environment, int time_limit_seconds, char* reason,
                  size_t room) {
    {
        const kx::ScenarioFaultCheck check;
        simulator->record_program(path, arguments);
    }
    return os::start_program(path, arguments, environment, time_limit_seconds, reason, room);
}

// The simulated controller belongs to its scenario: its follow lock sits
// beside the scenario file, named after it.
int hold_follow_lock(const char* group_key, long* holder, char* reason, size_t room) {
    char path[4096];
    if (!simulator->state_path(path, sizeof path))
        return os::hold_follow_lock(group_key, holder, reason, room);
    char* slash = strrchr(path, '/');
    if (char* back = strrchr(path, '\\'); back != nullptr && (slash == nullptr || back > slash))
        slash = back;
    char key[4200];
    snprintf(key, sizeof key, "%s-%s", slash != nullptr ? slash + 1 : path, group_key);
    if (slash == path) return os::hold_follow_lock_in("/", key, holder, reason, room);
    if (slash != nullptr) *slash = '\0';
    return os::hold_follow_lock_in(slash != nullptr ? path : ".", key, holder, reason, room);
}

// What the tool sent on each open connection, recorded when it closes.
struct MailSession {
    intptr_t handle = -1;
    std::string server;
    int port = 0;
    std::string sent;
};
std::vector<MailSession> sessions;

MailSession* session_of(const TcpConnection* connection) {
    for (MailSession& s : sessions)
        if (s.handle == connection->handle) return &s;
    return nullptr;
}

int tcp_connect(const char* server, int port, int timeout_seconds, TcpConnection* connection) {
    int connected = os::tcp_connect(server, port, timeout_seconds, connection);
    if (connected) sessions.push_back({connection->handle, server, port, {}});
    return connected;
}

int tcp_send(TcpConnection* connection, const char* data, size_t size, int timeout_seconds) {
    if (MailSession* s = session_of(connection)) s->sent.append(data, size);
    return os::tcp_send(connection, data, size, timeout_seconds);
}

void tcp_close(TcpConnection* connection) {
    if (MailSession* s = session_of(connection)) {
        const kx::ScenarioFaultCheck check;
        simulator->record_mail_session(s->server.c_str(), s->port, s->sent.data(), s->sent.size());
        sessions.erase(sessions.begin() + (s - sessions.data()));
    }
    os::tcp_close(connection);
}

void begin_reading_view() { simulator->begin_reading_view(); }
void end_reading_view() { simulator->end_reading_view(); }

const Operations kSimulatedHost = {
    system_directory,    system_directory_volume, stay_silent,
    volume_scsi_address, scsi_port_inquiry_data,
    file_product_version,
    os::sleep_ms,        now,                 os::monotonic_ms,    os::local_time,
    os::key_watch_begin, os::key_pressed,     os::key_watch_end,
    os::read_file,       start_program,       os::tend_programs,
    computer_name,       write_event_log,     os::system_log,
    tcp_connect,         tcp_send,            os::tcp_receive,
    tcp_close,
    hold_follow_lock,    os::catch_stop_signals, os::stop_requested,
    begin_reading_view,  end_reading_view,
};

}  // namespace

void use_simulated_host(const QzSimHostInterface* host_interface) {
    simulator = host_interface;
    operations = kSimulatedHost;
}

}  // namespace host
