// The operating system's services on Windows.
#include <winsock2.h>
#include <windows.h>
#include <conio.h>
#include <io.h>
#include <process.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/console.h"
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

int read_file(const char* path, void* buffer, size_t room, size_t* file_size) {
    // Backup semantics: a directory opens too, and reads as empty like
    // everything else that is no disk file.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(file);
        *file_size = 0;
        return 1;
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
    return 1;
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

int start_program(const char* path, const char* const* arguments,
                  const char* const* environment) {
    console_flush();  // the program's output comes after ours
    std::vector<std::string> quoted;
    for (int i = 0; arguments != nullptr && arguments[i] != nullptr; ++i)
        quoted.push_back(quoted_argument(arguments[i]));
    std::vector<const char*> argv;
    for (const std::string& q : quoted) argv.push_back(q.c_str());
    argv.push_back(nullptr);
    std::vector<const char*> env = child_environment(environment);
    intptr_t process = _spawnve(_P_NOWAIT, path, argv.data(), env.data());
    if (process == -1) return 0;
    CloseHandle(reinterpret_cast<HANDLE>(process));  // nothing waits for it
    return 1;
}

// Windows keeps no record of an ended child for its parent to collect.
void reap_programs() {}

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
