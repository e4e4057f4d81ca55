/*
 * Reads the product version string from a file's version resource, using a string table code taken
 * from the translation table or, failing that, from two fallbacks. file_product_version joins the
 * directory and the pattern, switches Wow64 redirection off, and passes each found file to
 * read_product_version until one yields a version; redirection goes back on at every exit after
 * that.
 */
#include "platform/version_resource.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace winver {

namespace {

constexpr int kMaxFilesLookedAt = 200;
constexpr unsigned long kUsEnglishWindows = 0x040904E4;
constexpr unsigned long kUsEnglishUnicode = 0x040904B0;

using Wow64Enable = BOOLEAN(WINAPI*)(BOOLEAN);

// The text of "\StringFileInfo\CODE\NAME", or null when absent or empty.
const char* string_value(const std::vector<char>& block, unsigned long code, const char* name) {
    char query[96];
    // The code is written as eight lowercase hex digits, so a code of 0x00010002 asks for
    // \StringFileInfo\00010002\NAME.
    snprintf(query, sizeof query, "\\StringFileInfo\\%08lx\\%s", code, name);
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), query, &value, &length) || value == nullptr || length == 0)
        return nullptr;
    const char* text = static_cast<const char*>(value);
    // An empty value counts as absent, so the caller moves on to its next name.
    return text[0] != '\0' ? text : nullptr;
}

// The string table's code: the translation table's first entry, else
// 040904E4 when it holds a ProductName, else 040904B0.
unsigned long string_table_code(const std::vector<char>& block) {
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) &&
        value != nullptr && length >= 4) {
        const WORD* entry = static_cast<const WORD*>(value);
        // The first word becomes the high half: an entry of 0x0001, 0x0002 gives 0x00010002.
        return (static_cast<unsigned long>(entry[0]) << 16) | entry[1];
    }
    if (string_value(block, kUsEnglishWindows, "ProductName") != nullptr) return kUsEnglishWindows;
    return kUsEnglishUnicode;
}

// "DIRECTORY\NAME", with the separator only where the directory lacks one.
void join_path(const char* directory, const char* name, char* path, size_t room) {
    size_t n = strlen(directory);
    // An empty directory still gets a separator, giving \NAME.
    const char* separator = (n > 0 && directory[n - 1] == '\\') ? "" : "\\";
    snprintf(path, room, "%s%s%s", directory, separator, name);
}

}  // namespace

int set_wow64_redirection(int enable, const char* module) {
    HMODULE library = LoadLibraryA(module);
    if (library == nullptr) return 0;
    auto enable_redirection = reinterpret_cast<Wow64Enable>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "Wow64EnableWow64FsRedirection")));
    // The call's own result is not checked; a return of 1 means only that the function was found.
    if (enable_redirection != nullptr) enable_redirection(enable ? TRUE : FALSE);
    FreeLibrary(library);
    return enable_redirection != nullptr ? 1 : 0;
}

int read_product_version(const char* path, char* version, size_t room) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    // Zero means the file has no resource or could not be read.
    if (size == 0 || size > kMaxVersionResource) return 0;
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(path, 0, size, block.data())) return 0;
    const unsigned long code = string_table_code(block);
    const char* text = string_value(block, code, "ProductVersion");
    if (text == nullptr) text = string_value(block, code, "Product Version");
    if (text == nullptr) return 0;
    // Cut to the room, as snprintf does: a room of 4 keeps "7.1".
    snprintf(version, room, "%s", text);
    return 1;
}

int file_product_version(const char* directory, const char* file_name, char* version,
                         size_t room) {
    if (version == nullptr || room == 0) return 0;
    // Set first, so every later return of 0 leaves "Unknown", since read_product_version writes
    // only on success.
    snprintf(version, room, "%s", "Unknown");
    if (directory == nullptr || file_name == nullptr) return 0;
    char pattern[MAX_PATH * 2];
    join_path(directory, file_name, pattern, sizeof pattern);
    set_wow64_redirection(0);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        // The early exit must switch redirection back on too.
        set_wow64_redirection(1);
        return 0;
    }
    int result = 0;
    // Stops once a version is found, the search runs out, or 200 files were tried.
    for (int n = 0; n < kMaxFilesLookedAt && result == 0; ++n) {
        char path[MAX_PATH * 2];
        join_path(directory, found.cFileName, path, sizeof path);
        result = read_product_version(path, version, room);
        if (result == 0 && !FindNextFileA(search, &found)) break;
    }
    FindClose(search);
    set_wow64_redirection(1);
    return result;
}

}  // namespace winver
