#include <windows.h>

#include "sim/state/append_file.h"

namespace qzsim {

bool append_whole_line(const char* path, const std::string& text) {
    // Append access alone: every write goes to the end of the file, placed
    // whole, whatever other writers do.
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == text.size();
}

}  // namespace qzsim
