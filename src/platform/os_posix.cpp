// The operating system's services on POSIX hosts.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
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

// The programs started and not yet collected.
struct RunningProgram {
    pid_t pid;
    int64_t started_ms;
    int64_t limit_ms;
    int64_t asked_to_end_ms;  // 0 until SIGTERM was sent
};
RunningProgram running[host::kMaxRunningPrograms];
int running_count = 0;

void forget_program(int i) { running[i] = running[--running_count]; }

// SIGTERM at the limit, SIGKILL a grace period after it.
void end_if_overdue(RunningProgram* p, int64_t now) {
    if (p->asked_to_end_ms == 0 && now - p->started_ms >= p->limit_ms) {
        kill(p->pid, SIGTERM);
        p->asked_to_end_ms = now;
    } else if (p->asked_to_end_ms != 0 &&
               now - p->asked_to_end_ms >= host::kProgramKillGraceSeconds * 1000LL) {
        kill(p->pid, SIGKILL);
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
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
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
    running[running_count++] = {child, monotonic_ms(), time_limit_seconds * 1000LL, 0};
    return 1;
}

int tend_programs() {
    const int64_t now = monotonic_ms();
    for (int i = 0; i < running_count;) {
        pid_t done = waitpid(running[i].pid, nullptr, WNOHANG);
        if (done == running[i].pid || (done < 0 && errno == ECHILD)) {
            forget_program(i);
            continue;
        }
        end_if_overdue(&running[i], now);
        ++i;
    }
    return running_count;
}

int hold_follow_lock_in(const char* directory, const char* group_key, long* holder, char* reason,
                        size_t room) {
    *holder = 0;
    char path[4200];
    snprintf(path, sizeof path, "%s/qzadm-follow-%s.lock", directory, group_key);
    // Kept open (and so locked) for the rest of the process; flock locks
    // belong to the open file, which no started program inherits.
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        snprintf(reason, room, "%s: %s", path, strerror(errno));
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        char pid[32];
        int n = snprintf(pid, sizeof pid, "%ld\n", static_cast<long>(getpid()));
        if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, pid, static_cast<size_t>(n), 0);
        return 1;
    }
    // The holder writes its id just after it takes the lock.
    for (int attempt = 0; attempt < 20 && *holder <= 0; ++attempt) {
        char text[32] = "";
        ssize_t got = pread(fd, text, sizeof text - 1, 0);
        if (got > 0) *holder = strtol(text, nullptr, 10);
        if (*holder <= 0) sleep_ms(10);
    }
    close(fd);
    return 0;
}

int hold_follow_lock(const char* group_key, long* holder, char* reason, size_t room) {
    // One place for every user and for the service alike.
    const char* directory = access("/run/lock", W_OK) == 0 ? "/run/lock" : "/tmp";
    return hold_follow_lock_in(directory, group_key, holder, reason, room);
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

bool wait_for(int fd, short events, int timeout_seconds) {
    pollfd p{fd, events, 0};
    int ready;
    do {
        ready = poll(&p, 1, timeout_seconds * 1000);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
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
    if (!wait_for(fd, POLLIN, timeout_seconds)) return host::kTcpFailed;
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
