// The operating system's services on Windows.
#include <winsock2.h>
#include <windows.h>
#include <conio.h>
#include <io.h>
#include <process.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "text/console.h"
#include "platform/os.h"

namespace os {

void sleep_ms(unsigned milliseconds) {
    console_flush();  // what was printed before a wait is seen during it
    SleepEx(milliseconds, TRUE);
}

int64_t now() { return static_cast<int64_t>(_time64(nullptr)); }

int local_time(int64_t when, struct tm* out) {
    __time64_t t = static_cast<__time64_t>(when);
    return _localtime64_s(out, &t) == 0 ? 1 : 0;
}

// The key test. A console is read with _kbhit/_getch (no echo, no line
// editing to switch off); a pipe counts as pressed when a byte is waiting,
// which is taken, or when it is closed; a file or the null device is the
// end of input at once.
void key_watch_begin() {}

namespace {

int pipe_key_pressed(HANDLE input) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(input, nullptr, 0, nullptr, &waiting, nullptr)) return 1;
    if (waiting == 0) return 0;
    char key;
    DWORD got = 0;
    (void)ReadFile(input, &key, 1, &got, nullptr);
    return 1;
}

}  // namespace

int key_pressed() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return 1;
    switch (GetFileType(input)) {
        case FILE_TYPE_CHAR:
            if (!GetConsoleMode(input, &mode)) return 1;
            if (!_kbhit()) return 0;
            (void)_getch();
            return 1;
        case FILE_TYPE_PIPE:
            return pipe_key_pressed(input);
        default:
            return 1;
    }
}

void key_watch_end() {}

int64_t monotonic_ms() { return static_cast<int64_t>(GetTickCount64()); }

namespace {

const char* file_kind(HANDLE file, const BY_HANDLE_FILE_INFORMATION* info) {
    switch (GetFileType(file)) {
        case FILE_TYPE_PIPE: return "a pipe";
        case FILE_TYPE_CHAR: return "a character device";
        case FILE_TYPE_DISK: break;
        default: return "no regular file";
    }
    if (info != nullptr && (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return "a directory";
    return "no regular file";
}

}  // namespace

int read_file(const char* path, void* buffer, size_t room, size_t* file_size, const char** kind) {
    // Backup semantics: a directory opens too, and is refused like
    // everything else that is no disk file.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return host::kFileMissing;
    BY_HANDLE_FILE_INFORMATION info;
    bool have_info = GetFileInformationByHandle(file, &info) != 0;
    if (GetFileType(file) != FILE_TYPE_DISK || !have_info ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        if (kind != nullptr) *kind = file_kind(file, have_info ? &info : nullptr);
        CloseHandle(file);
        *file_size = 0;
        return host::kFileNotRegular;
    }
    size_t filled = 0;
    while (filled < room) {
        DWORD chunk = static_cast<DWORD>(room - filled > (1u << 20) ? (1u << 20) : room - filled);
        DWORD got = 0;
        if (!ReadFile(file, static_cast<char*>(buffer) + filled, chunk, &got, nullptr) || got == 0)
            break;
        filled += got;
    }
    CloseHandle(file);
    uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    *file_size = size > filled ? static_cast<size_t>(size) : filled;
    return host::kFileRead;
}

namespace {

// The child's environment: ours with `extra` added (an extra entry
// replaces ours of the same name, compared without case as Windows does).
std::vector<const char*> child_environment(const char* const* extra) {
    std::vector<const char*> entries;
    for (char** e = _environ; e != nullptr && *e != nullptr; ++e) {
        bool replaced = false;
        for (int i = 0; extra != nullptr && extra[i] != nullptr; ++i) {
            const char* eq = strchr(extra[i], '=');
            size_t n = eq ? static_cast<size_t>(eq - extra[i]) + 1 : strlen(extra[i]);
            replaced = replaced || _strnicmp(*e, extra[i], n) == 0;
        }
        if (!replaced) entries.push_back(*e);
    }
    for (int i = 0; extra != nullptr && extra[i] != nullptr; ++i) entries.push_back(extra[i]);
    entries.push_back(nullptr);
    return entries;
}

// The runtime joins the arguments with blanks into one command line that
// the child splits again: an argument with a blank, a tab or a quote goes
// in quotes, with its quotes and the backslashes before them escaped.
std::string quoted_argument(const char* argument) {
    if (argument[0] != '\0' && strpbrk(argument, " \t\"") == nullptr) return argument;
    std::string out = "\"";
    size_t backslashes = 0;
    for (const char* c = argument; *c != '\0'; ++c) {
        if (*c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(*c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += *c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

}  // namespace

namespace {

// The programs started and not yet ended. Windows has no polite request to
// end a process without a window: at the limit it is ended for good.
struct RunningProgram {
    HANDLE process;
    int64_t started_ms;
    int64_t limit_ms;
};
RunningProgram running[host::kMaxRunningPrograms];
int running_count = 0;

}  // namespace

int start_program(const char* path, const char* const* arguments,
                  const char* const* environment, int time_limit_seconds, char* reason,
                  size_t room) {
    if (tend_programs() >= host::kMaxRunningPrograms) {
        snprintf(reason, room, "%s", host::kProgramsAtCap);
        return 0;
    }
    console_flush();  // the program's output comes after ours
    std::vector<std::string> quoted;
    for (int i = 0; arguments != nullptr && arguments[i] != nullptr; ++i)
        quoted.push_back(quoted_argument(arguments[i]));
    std::vector<const char*> argv;
    for (const std::string& q : quoted) argv.push_back(q.c_str());
    argv.push_back(nullptr);
    std::vector<const char*> env = child_environment(environment);
    intptr_t process = _spawnve(_P_NOWAIT, path, argv.data(), env.data());
    if (process == -1) {
        snprintf(reason, room, "%s", strerror(errno));
        return 0;
    }
    running[running_count++] = {reinterpret_cast<HANDLE>(process), monotonic_ms(),
                                time_limit_seconds * 1000LL};
    return 1;
}

int tend_programs() {
    const int64_t now = monotonic_ms();
    for (int i = 0; i < running_count;) {
        RunningProgram& p = running[i];
        if (WaitForSingleObject(p.process, 0) != WAIT_TIMEOUT) {
            CloseHandle(p.process);
            p = running[--running_count];
            continue;
        }
        if (now - p.started_ms >= p.limit_ms) TerminateProcess(p.process, 1);
        ++i;
    }
    return running_count;
}

void end_programs() {
    for (int i = 0; i < running_count; ++i) {
        TerminateProcess(running[i].process, 1);
        WaitForSingleObject(running[i].process, host::kProgramKillGraceSeconds * 1000);
        CloseHandle(running[i].process);
    }
    running_count = 0;
}

int hold_follow_lock_in(const char* directory, const char* group_key, host::FollowLock* lock) {
    lock->holder = 0;
    char path[MAX_PATH + 64];
    snprintf(path, sizeof path, "%s\\qzadm-follow-%s.lock", directory, group_key);
    snprintf(lock->spool, sizeof lock->spool, "%s\\qzadm-follow-%s.spool", directory, group_key);
    // Kept open (and so locked) for the rest of the process; Windows drops
    // the lock when the process ends. The byte locked lies past the id.
    // %TEMP% is the user's own, so no other user plants a file there.
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        snprintf(lock->reason, sizeof lock->reason, "%s: error %lu", path, GetLastError());
        return -1;
    }
    SetHandleInformation(file, HANDLE_FLAG_INHERIT, 0);
    OVERLAPPED at{};
    at.Offset = 0x40000000;
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        char pid[32];
        int n = snprintf(pid, sizeof pid, "%lu\r\n", GetCurrentProcessId());
        DWORD written = 0;
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
        WriteFile(file, pid, static_cast<DWORD>(n), &written, nullptr);
        return 1;
    }
    // The id in the file is named only when that process still runs.
    for (int attempt = 0; attempt < 20 && lock->holder <= 0; ++attempt) {
        char text[32] = "";
        DWORD got = 0;
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        if (ReadFile(file, text, sizeof text - 1, &got, nullptr) && got > 0)
            lock->holder = strtol(text, nullptr, 10);
        if (lock->holder <= 0) Sleep(10);
    }
    CloseHandle(file);
    if (lock->holder > 0) {
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(lock->holder));
        bool running = process != nullptr && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
        if (process != nullptr) CloseHandle(process);
        if (!running) lock->holder = 0;
    }
    return 0;
}

int hold_follow_lock(const char* group_key, host::FollowLock* lock) {
    char directory[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof directory, directory);
    if (n == 0 || n >= sizeof directory) snprintf(directory, sizeof directory, "%s", ".");
    else if (directory[n - 1] == '\\') directory[n - 1] = '\0';
    return hold_follow_lock_in(directory, group_key, lock);
}

namespace {

volatile LONG stop_signal = 0;

BOOL WINAPI note_stop(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT ||
        event == CTRL_SHUTDOWN_EVENT) {
        InterlockedExchange(&stop_signal, 1);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void catch_stop_signals() { SetConsoleCtrlHandler(note_stop, TRUE); }

int stop_requested() { return InterlockedCompareExchange(&stop_signal, 0, 0) != 0 ? 1 : 0; }

int computer_name(char* name, size_t room) {
    char found[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof found;
    if (room == 0 || !GetComputerNameA(found, &size)) return 0;
    snprintf(name, room, "%s", found);
    return 1;
}

// The event's text for a debugger or a log viewer of debug output; Windows
// has no syslog beside the event log device.
void system_log(int priority, const char* text) {
    char line[1100];
    snprintf(line, sizeof line, "qzadm[%d]: %s\n", priority, text);
    OutputDebugStringA(line);
}

}  // namespace os
