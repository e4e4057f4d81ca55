// The operating system's services on POSIX hosts.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "text/console.h"
#include "platform/os.h"

extern char** environ;

namespace os {

void sleep_ms(unsigned milliseconds) {
    console_flush();  // what was printed before a wait is seen during it
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

int64_t now() { return static_cast<int64_t>(time(nullptr)); }

int local_time(int64_t when, struct tm* out) {
    time_t t = static_cast<time_t>(when);
    return localtime_r(&t, out) != nullptr ? 1 : 0;
}

// The key test. On a terminal the key is read as it is typed, without echo;
// the terminal's settings come back at the end of the wait, at exit and on
// the signals that end the process.
namespace {

termios saved_terminal;
volatile sig_atomic_t terminal_changed = 0;

void restore_terminal() {
    if (terminal_changed) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
        terminal_changed = 0;
    }
}

void restore_and_reraise(int signal_number) {
    restore_terminal();
    ::signal(signal_number, SIG_DFL);
    raise(signal_number);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

void key_watch_begin() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
    static bool exit_hook = false;
    if (!exit_hook) exit_hook = atexit(restore_terminal) == 0;
    for (int s : kEndingSignals) ::signal(s, restore_and_reraise);
    termios raw = saved_terminal;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) terminal_changed = 1;
}

int key_pressed() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&input, 1, 0);
    if (ready < 0) return errno == EINTR ? 0 : 1;
    if (ready == 0) return 0;
    // A byte, the end of the input or a broken input all end the wait.
    char key;
    (void)!read(STDIN_FILENO, &key, 1);
    return 1;
}

void key_watch_end() {
    restore_terminal();
    for (int s : kEndingSignals) ::signal(s, SIG_DFL);
}

int64_t monotonic_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

namespace {

const char* file_kind(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "no regular file";
}

}  // namespace

int read_file(const char* path, void* buffer, size_t room, size_t* file_size, const char** kind) {
    // Opened without waiting: a FIFO with no writer would block the open.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return host::kFileMissing;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (kind != nullptr) *kind = fstat(fd, &info) == 0 ? file_kind(info.st_mode) : "unknown";
        close(fd);
        *file_size = 0;
        return host::kFileNotRegular;
    }
    size_t filled = 0;
    while (filled < room) {
        ssize_t got = read(fd, static_cast<char*>(buffer) + filled, room - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        filled += static_cast<size_t>(got);
    }
    close(fd);
    *file_size = static_cast<size_t>(info.st_size) > filled ? static_cast<size_t>(info.st_size)
                                                            : filled;
    return host::kFileRead;
}

namespace {

// The child's environment: ours with `extra` added (an extra entry
// replaces ours of the same name).
std::vector<char*> child_environment(const char* const* extra) {
    std::vector<char*> entries;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        bool replaced = false;
        for (int i = 0; extra != nullptr && extra[i] != nullptr; ++i) {
            const char* eq = strchr(extra[i], '=');
            size_t n = eq ? static_cast<size_t>(eq - extra[i]) + 1 : strlen(extra[i]);
            replaced = replaced || strncmp(*e, extra[i], n) == 0;
        }
        if (!replaced) entries.push_back(*e);
    }
    for (int i = 0; extra != nullptr && extra[i] != nullptr; ++i)
        entries.push_back(const_cast<char*>(extra[i]));
    entries.push_back(nullptr);
    return entries;
}

}  // namespace

namespace {

// The programs started and not yet gone. Each leads a process group of
// its own: the signals reach what it started too, and it counts as
// running until the whole group is gone.
struct RunningProgram {
    pid_t pid;  // also its process group's id
    int64_t started_ms;
    int64_t limit_ms;
    int64_t asked_to_end_ms;  // 0 until SIGTERM was sent
    bool collected;           // the program itself has ended and was collected
};
RunningProgram running[host::kMaxRunningPrograms];
int running_count = 0;

void forget_program(int i) { running[i] = running[--running_count]; }

// While a process of the group lives, no other process gets its id, so
// the group is never mistaken for another.
bool group_alive(const RunningProgram& p) { return kill(-p.pid, 0) == 0 || errno == EPERM; }

void signal_group(const RunningProgram& p, int signal_number) { kill(-p.pid, signal_number); }

// SIGTERM at the limit, SIGKILL a grace period after it.
void end_if_overdue(RunningProgram* p, int64_t now) {
    if (p->asked_to_end_ms == 0 && now - p->started_ms >= p->limit_ms) {
        signal_group(*p, SIGTERM);
        p->asked_to_end_ms = now;
    } else if (p->asked_to_end_ms != 0 &&
               now - p->asked_to_end_ms >= host::kProgramKillGraceSeconds * 1000LL) {
        signal_group(*p, SIGKILL);
    }
}

}  // namespace

int start_program(const char* path, const char* const* arguments,
                  const char* const* environment, int time_limit_seconds, char* reason,
                  size_t room) {
    if (tend_programs() >= host::kMaxRunningPrograms) {
        snprintf(reason, room, "%s", host::kProgramsAtCap);
        return 0;
    }
    console_flush();  // the program's output comes after ours
    // What a program leaves running when it ends comes to us, so that it
    // can be ended and collected with the program's group.
    static const bool subreaper = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    (void)subreaper;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    // Standard input from /dev/null; no other descriptor of ours reaches
    // the program, close-on-exec or not.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);  // a group of its own
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    std::vector<char*> env = child_environment(environment);
    pid_t child;
    int failed = posix_spawn(&child, path, &actions, &attributes,
                             const_cast<char* const*>(arguments), env.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        snprintf(reason, room, "%s", strerror(failed));
        return 0;
    }
    running[running_count++] = {child, monotonic_ms(), time_limit_seconds * 1000LL, 0, false};
    return 1;
}

int tend_programs() {
    const int64_t now = monotonic_ms();
    for (int i = 0; i < running_count;) {
        RunningProgram& p = running[i];
        if (!p.collected) {
            pid_t done = waitpid(p.pid, nullptr, WNOHANG);
            p.collected = done == p.pid || (done < 0 && errno == ECHILD);
        }
        // What the program started and left behind comes to us (we are
        // its subreaper): collected too, so no zombie of it stays.
        while (waitpid(-p.pid, nullptr, WNOHANG) > 0) {
        }
        if (p.collected && !group_alive(p)) {
            forget_program(i);
            continue;
        }
        end_if_overdue(&p, now);
        ++i;
    }
    return running_count;
}

void end_programs() {
    for (int i = 0; i < running_count; ++i) {
        signal_group(running[i], SIGTERM);
        running[i].asked_to_end_ms = monotonic_ms();
        running[i].limit_ms = 0;
    }
    constexpr unsigned kStepMs = 50;
    const int64_t until = monotonic_ms() + (host::kProgramKillGraceSeconds + 1) * 1000LL;
    while (tend_programs() > 0 && monotonic_ms() < until) sleep_ms(kStepMs);
}

namespace {

volatile sig_atomic_t stop_signal = 0;

void note_stop(int) { stop_signal = 1; }

}  // namespace

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = note_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // library calls in progress go on
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int stop_requested() { return stop_signal ? 1 : 0; }

int computer_name(char* name, size_t room) {
    if (room == 0 || gethostname(name, room) != 0) return 0;
    name[room - 1] = '\0';
    return 1;
}

namespace {

// Waits for `events` on `fd`: 1 when they came, 0 at the time-out, -1
// when a stop signal came first (the caller decides how long it may still
// wait). Other signals don't end the wait.
int wait_ready(int fd, short events, int timeout_seconds) {
    pollfd p{fd, events, 0};
    const int64_t until = monotonic_ms() + timeout_seconds * 1000LL;
    for (;;) {
        const int64_t left = until - monotonic_ms();
        int ready = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready >= 0) return ready > 0 ? 1 : 0;
        if (errno != EINTR) return 0;
        if (stop_requested()) return -1;
    }
}

bool wait_for(int fd, short events, int timeout_seconds) {
    return wait_ready(fd, events, timeout_seconds) == 1;
}

// Connects one resolved address within the time-out; returns the socket or -1.
int connect_address(const addrinfo* address, int timeout_seconds) {
    int fd = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                    address->ai_protocol);
    if (fd < 0) return -1;
    int done = connect(fd, address->ai_addr, address->ai_addrlen);
    if (done != 0 && errno == EINPROGRESS && wait_for(fd, POLLOUT, timeout_seconds)) {
        int error = 0;
        socklen_t length = sizeof error;
        done = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 ? 0 : -1;
    }
    if (done != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int tcp_connect(const char* server, int port, int timeout_seconds,
                host::TcpConnection* connection) {
    connection->handle = -1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    char service[16];
    snprintf(service, sizeof service, "%d", port);
    addrinfo* found = nullptr;
    if (getaddrinfo(server, service, &hints, &found) != 0) return 0;
    for (addrinfo* a = found; a != nullptr && connection->handle < 0; a = a->ai_next)
        connection->handle = connect_address(a, timeout_seconds);
    freeaddrinfo(found);
    return connection->handle >= 0 ? 1 : 0;
}

int tcp_send(host::TcpConnection* connection, const char* data, size_t size, int timeout_seconds) {
    int fd = static_cast<int>(connection->handle);
    while (size > 0) {
        ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && errno == EAGAIN && wait_for(fd, POLLOUT, timeout_seconds)) continue;
        if (sent <= 0) return 0;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return 1;
}

int tcp_receive(host::TcpConnection* connection, char* buffer, size_t room, size_t* received,
                int timeout_seconds) {
    int fd = static_cast<int>(connection->handle);
    *received = 0;
    const int ready = wait_ready(fd, POLLIN, timeout_seconds);
    if (ready < 0) return host::kTcpInterrupted;
    if (ready == 0) return host::kTcpFailed;
    ssize_t got;
    do {
        got = recv(fd, buffer, room, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return host::kTcpFailed;
    if (got == 0) return host::kTcpClosed;
    *received = static_cast<size_t>(got);
    return host::kTcpReceived;
}

void tcp_close(host::TcpConnection* connection) {
    if (connection->handle >= 0) close(static_cast<int>(connection->handle));
    connection->handle = -1;
}

}  // namespace os

#include <syslog.h>

namespace os {

// The library's event priority byte (1 information .. 4 fatal, as its
// message table numbers them) as a syslog priority.
void system_log(int priority, const char* text) {
    int level = LOG_INFO;
    if (priority >= 4) {
        level = LOG_CRIT;
    } else if (priority == 3) {
        level = LOG_ERR;
    } else if (priority == 2) {
        level = LOG_WARNING;
    }
    openlog("qzadm", LOG_PID | LOG_NDELAY, LOG_DAEMON);
    syslog(level, "%s", text);
}

}  // namespace os
