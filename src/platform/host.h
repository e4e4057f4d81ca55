// Host services the tool needs beyond the management library, behind one
// table. Command code calls the host only through `host::operations`; the
// binding puts the right host in place:
//
//   - the simulated host (host_simulated.cpp) when the bound library is the
//     simulated controller: the Windows facts (system volume, driver
//     versions, event log device, computer name) come from its scenario,
//     and mail sessions and started programs are recorded there as well as
//     carried out;
//   - the native host otherwise: host_posix.cpp here (the system's disks
//     and driver versions come from /proc and /sys, see linux_host.h; the
//     system directory and the RAID driver device are absent, and syslog
//     stands in for the event log device), host_win32.cpp on Windows.
//
// The OS services that both hosts share (time, files, the console key
// test, program start, TCP) are in os_posix.cpp / os_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace host {

// SCSI address of a volume such as "C:".
struct ScsiAddress {
    uint8_t port_number;
    uint8_t path_id;
    uint8_t target_id;
    uint8_t lun;
};

// The volumes that hold the running system, each named as
// volume_scsi_address takes it: "C:" on Windows, the whole disk's
// "MAJ:MIN" on Linux.
struct SystemVolumes {
    static constexpr int kRoom = 16;
    int count;
    char names[kRoom][16];
};

// An open TCP connection; handle -1 when closed.
struct TcpConnection {
    intptr_t handle = -1;
};

// Results of tcp_receive.
constexpr int kTcpReceived = 1;  // at least one byte
constexpr int kTcpClosed = 0;    // the peer closed the connection
constexpr int kTcpFailed = -1;   // error or time-out
constexpr int kTcpInterrupted = -2;  // a stop signal came before anything else

// What hold_follow_lock found.
struct FollowLock {
    long holder = 0;
    char reason[4608] = "";
    char spool[4200] = "";  // follow mode's spool file, beside the lock
};

struct Operations {
    // The system directory, as GetSystemDirectoryA reports it: the length
    // written into `path`, the length needed when the room is too small, or
    // 0 on failure.
    unsigned (*system_directory)(char* path, unsigned room);
    // The volumes that hold the running system: 1 and the list, or 0 when
    // the host can't tell.
    int (*system_volumes)(SystemVolumes* volumes);
    // Told when an operation that protects the system array can't tell
    // which array that is; the host says so where its rule asks for it.
    void (*system_array_undetermined)();
    // SCSI address of a volume. Returns 1 on success.
    int (*volume_scsi_address)(const char* volume, ScsiAddress* address);
    // Inquiry data of every logical unit on SCSI port `port` in the adapter
    // bus-info layout. Returns 1 and the bytes filled in *returned.
    int (*scsi_port_inquiry_data)(int port, uint8_t* buffer, size_t room, size_t* returned);
    // Product version of the file(s) matching `file_name` in `directory`:
    // 1 and the version, or 0 and "Unknown" (on Linux, 0 and "not loaded"
    // for a driver whose module isn't loaded).
    int (*file_product_version)(const char* directory, const char* file_name, char* version,
                                size_t room);

    // Waits `milliseconds`.
    void (*sleep_ms)(unsigned milliseconds);
    // Seconds since the epoch.
    int64_t (*now)();
    // Milliseconds of a clock that only goes forward (for time limits).
    int64_t (*monotonic_ms)();
    // Local time of `when`; returns 1 on success.
    int (*local_time)(int64_t when, struct tm* out);

    // The key test of a wait that ends at a key: begin before the wait,
    // end after it on every way out. key_pressed is 1 when a key was
    // pressed (and takes it), else 0; at the end of input it is 1.
    void (*key_watch_begin)();
    int (*key_pressed)();
    void (*key_watch_end)();

    // Reads the file at `path` without ever waiting on it (a FIFO or a
    // device is not read): kFileRead with its first `room` bytes in
    // `buffer` and its whole size in *file_size; kFileMissing when it
    // can't be opened; kFileNotRegular when it is no regular file, with
    // *kind naming what it is ("a FIFO", "a directory", ...).
    int (*read_file)(const char* path, void* buffer, size_t room, size_t* file_size,
                     const char** kind);

    // Starts the program `path` (no shell, no search) with `arguments`
    // (null-ended, element 0 the program) and the extra environment entries
    // `environment` (null-ended "NAME=value"), without waiting, and keeps
    // it in the table of running programs, to be ended when it runs longer
    // than `time_limit_seconds`. Returns 1 when it started; 0 with the
    // reason in `reason` when it could not be started, or when
    // kMaxRunningPrograms are running already (reason kProgramsAtCap).
    int (*start_program)(const char* path, const char* const* arguments,
                         const char* const* environment, int time_limit_seconds,
                         char* reason, size_t room);
    // Collects the programs that have ended, so none is left a zombie, and
    // ends those past their time limit: a polite request first (SIGTERM),
    // then, kProgramKillGraceSeconds later, for good (SIGKILL). Each
    // program runs in a process group of its own, which the signals reach
    // whole, and it counts as running while anything of its group does.
    // Returns how many are still running.
    int (*tend_programs)();
    // Ends every program still running, with all it started (SIGTERM to
    // its process group, SIGKILL to what is left kProgramKillGraceSeconds
    // later), and waits for them.
    void (*end_programs)();

    // The computer's name; returns 1 on success.
    int (*computer_name)(char* name, size_t room);

    // Sends a system event log record to the RAID driver's configuration
    // device: 1 when sent, 0 when the device can't be opened. A null record
    // of size 0 only opens (and closes) the device: 1 when it can be opened.
    int (*write_event_log)(const uint8_t* record, size_t size);
    // Hands an event's text to the host's own system log with the event's
    // priority byte (syslog, facility daemon, on POSIX hosts).
    void (*system_log)(int priority, const char* text);

    // TCP: connect to `server` (a dotted address or a host name) within
    // `timeout_seconds`; send all of `data`; receive what arrives within the
    // time-out. Connect and send return 1 on success.
    int (*tcp_connect)(const char* server, int port, int timeout_seconds,
                       TcpConnection* connection);
    // A send waits at most `timeout_seconds` for room (Windows: the
    // socket's own send time-out), and fails when a stop signal comes
    // during that wait; a receive's wait ends then with kTcpInterrupted.
    int (*tcp_send)(TcpConnection* connection, const char* data, size_t size,
                    int timeout_seconds);
    int (*tcp_receive)(TcpConnection* connection, char* buffer, size_t room, size_t* received,
                       int timeout_seconds);
    void (*tcp_close)(TcpConnection* connection);

    // Takes the lock that lets one process only follow the controller
    // group `group_key` on this host; the OS drops it when the process
    // ends, however it ends. The lock lives where only the user who runs
    // follow mode may make files; a lock file of another user, or no
    // regular file, is refused. Returns 1 when held, with the spool's path
    // in lock->spool; 0 when another process holds it, with that process's
    // id in lock->holder as the OS tells it (0 when it can't be told); -1
    // when the lock can't be had (the reason in lock->reason).
    int (*hold_follow_lock)(const char* group_key, FollowLock* lock);

    // From now on SIGTERM and SIGINT (Ctrl+C, Ctrl+Break, a console close
    // on Windows) set a flag instead of ending the process.
    void (*catch_stop_signals)();
    // 1 once such a signal came.
    int (*stop_requested)();

    // Opens and closes a reading view: the library calls in between only
    // read, and the tool waits on nothing between them (no pause, prompt
    // or program). The simulated controller then answers them from one
    // look at its scenario; the native hosts have nothing to do.
    void (*begin_reading_view)();
    void (*end_reading_view)();
};

// Results of read_file.
constexpr int kFileRead = 1;
constexpr int kFileMissing = 0;
constexpr int kFileNotRegular = -1;

// Programs started for events: at most this many run at once, and one
// asked to end is ended for good this long after.
constexpr int kMaxRunningPrograms = 8;
constexpr int kProgramKillGraceSeconds = 5;
// start_program's reason when the table of running programs is full.
extern const char kProgramsAtCap[];

// The host in use. Starts out as the native host; the binding switches to
// the simulated host when it binds the simulated controller. Tests put a
// fake in place through tests/support (and put the saved table back).
extern Operations operations;

// The native host of this platform.
extern const Operations kNativeHost;

// system_volumes of the Windows and simulated hosts: the drive of the
// system directory (operations.system_directory), as "C:".
int system_directory_volume(SystemVolumes* volumes);
// system_array_undetermined of the hosts that say nothing.
void stay_silent();
// begin_reading_view and end_reading_view of the native hosts.
void no_reading_view();

}  // namespace host
