// The scenario file on Windows: LockFileEx on "PATH.lock", reads that take
// only disk files (no pipe, console or other device), and an atomic replace
// by MoveFileExA from a fresh temporary beside the file. A replaced file
// takes the access rights its directory hands down, as any new file there;
// links are followed by the file system itself.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "sim/state/state_file.h"

namespace qzsim {

namespace {

std::string error_text(DWORD code) {
    char text[256] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) text[--n] = 0;
    if (n == 0) snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(code));
    return text;
}

std::string last_error_text() { return error_text(GetLastError()); }

// "dir\" of "dir\name" (either separator), "" of a bare name.
std::string directory_part(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A handle to a file on disk (not a directory, pipe or device).
bool is_disk_file(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool write_all(HANDLE file, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, text.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

// Only writers holding the lock create temporaries, so under the lock any
// "NAME.tmp" or "NAME.tmp.*" beside the file was left by a killed writer.
void remove_stale_temporaries(const std::string& path) {
    const std::string dir = directory_part(path);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + ".tmp*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    const std::string prefix = path.substr(dir.size()) + ".tmp";
    do {
        const std::string name = found.cFileName;
        if (name == prefix || name.rfind(prefix + ".", 0) == 0) DeleteFileA((dir + name).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// A name no other file has: CREATE_NEW refuses one that exists.
HANDLE create_temporary(const std::string& path, std::string* name) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[40];
        snprintf(suffix, sizeof suffix, ".tmp.%08lx%08llx%04x",
                 static_cast<unsigned long>(GetCurrentProcessId()),
                 static_cast<unsigned long long>(GetTickCount64()), ++counter & 0xffffu);
        *name = path + suffix;
        HANDLE file = CreateFileA(name->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

// Fills a fresh temporary beside `path`; returns its name, "" on failure.
std::string write_temporary(const std::string& path, const std::string& text, std::string* reason) {
    std::string name;
    HANDLE file = create_temporary(path, &name);
    if (file == INVALID_HANDLE_VALUE) {
        *reason = "can't be written: " + last_error_text();
        return "";
    }
    bool ok = write_all(file, text) && FlushFileBuffers(file);
    if (!ok) *reason = "can't be written: " + last_error_text();
    CloseHandle(file);
    if (ok) return name;
    DeleteFileA(name.c_str());
    return "";
}

}  // namespace

std::string resolve_state_path(const std::string& path) { return path; }

bool StateLock::acquire(const std::string& resolved_path, std::string* reason) {
    return acquire(resolved_path, LockMode::kExclusive, reason);
}

namespace {

// Opens "PATH.lock", made when missing. A reader that may not open it for
// writing opens it for reading (LockFileEx needs no more);
// INVALID_HANDLE_VALUE with `*absent` when it is missing and can't be made.
HANDLE open_lock_file(const std::string& lock_path, LockMode mode, bool* absent) {
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    *absent = false;
    HANDLE file = CreateFileA(lock_path.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || mode != LockMode::kShared ||
        GetLastError() != ERROR_ACCESS_DENIED)
        return file;
    file = CreateFileA(lock_path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    *absent = file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND;
    return file;
}

}  // namespace

bool StateLock::acquire(const std::string& resolved_path, LockMode mode, std::string* reason) {
    release();
    const std::string lock_path = resolved_path + ".lock";
    bool absent = false;
    HANDLE file = open_lock_file(lock_path, mode, &absent);
    if (absent) {
        held_ = true;  // a read without a lock file
        mode_ = mode;
        return true;
    }
    if (file == INVALID_HANDLE_VALUE) {
        *reason = "can't be locked: " + last_error_text();
        return false;
    }
    if (!is_disk_file(file)) {
        CloseHandle(file);
        *reason = "can't be locked: " + lock_path + " is not a regular file";
        return false;
    }
    OVERLAPPED whole{};
    const DWORD flags = mode == LockMode::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (!LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &whole)) {
        *reason = "can't be locked: " + last_error_text();
        CloseHandle(file);
        return false;
    }
    held_ = true;
    handle_ = reinterpret_cast<intptr_t>(file);
    mode_ = mode;
    return true;
}

void StateLock::release() {
    if (handle_ >= 0) {
        HANDLE file = reinterpret_cast<HANDLE>(handle_);
        OVERLAPPED whole{};
        UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
        CloseHandle(file);
    }
    handle_ = -1;
    held_ = false;
}

namespace {

// Reads an open disk file of at most `limit` bytes; "" or the problem.
std::string read_open_file(HANDLE file, size_t limit, std::string* text) {
    const std::string too_large = "is larger than the limit of " + std::to_string(limit) + " bytes";
    text->clear();
    char block[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file, block, sizeof block, &n, nullptr)) return "can't be read: " + last_error_text();
        if (n == 0) return "";
        text->append(block, n);
        if (text->size() > limit) return too_large;
    }
}

}  // namespace

ReadResult read_state_file(const std::string& resolved_path, size_t limit, std::string* text,
                           std::string* reason) {
    HANDLE file = CreateFileA(resolved_path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return ReadResult::kMissing;
        *reason = "can't be read: " + error_text(code);
        return ReadResult::kFailed;
    }
    if (!is_disk_file(file)) {
        CloseHandle(file);
        *reason = "is not a regular file";
        return ReadResult::kFailed;
    }
    std::string problem = read_open_file(file, limit, text);
    CloseHandle(file);
    if (problem.empty()) return ReadResult::kRead;
    *reason = problem;
    return ReadResult::kFailed;
}

bool replace_state_file(const std::string& resolved_path, const std::string& text,
                        std::string* reason) {
    remove_stale_temporaries(resolved_path);
    const std::string temporary = write_temporary(resolved_path, text, reason);
    if (temporary.empty()) return false;
    if (!MoveFileExA(temporary.c_str(), resolved_path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *reason = "can't be written: " + last_error_text();
        DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace qzsim
