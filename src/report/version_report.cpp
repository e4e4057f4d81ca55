#include "report/version_report.h"

#include <cstdio>
#include <cstring>

#include "text/console.h"
#include "platform/host.h"
#include "text/text_format.h"

namespace {

constexpr unsigned kSystemDirectoryRoom = 256;
constexpr char kDriversSuffix[] = "\\drivers";

// Set once the first report has printed (or left out) its driver lines.
bool versions_shown = false;

}  // namespace

void driver_product_version(const char* file_name, char* out, size_t room) {
    if (out == nullptr || room == 0) return;
    qz_snprintf(out, room, "%s", "Unknown");
    // The directory gets its own room, and the drivers path room for both
    // parts, so appending the suffix never cuts a directory that fitted.
    char directory[kSystemDirectoryRoom] = {};
    host::operations.system_directory(directory, kSystemDirectoryRoom);
    // A host layer that filled the whole room (or reported failure after
    // writing) still leaves a terminated text here.
    directory[kSystemDirectoryRoom - 1] = '\0';
    if (directory[0] == '\0') directory[0] = ' ';

    char drivers[kSystemDirectoryRoom + sizeof kDriversSuffix];
    qz_snprintf(drivers, sizeof drivers, "%s%s", directory, kDriversSuffix);
    host::operations.file_product_version(drivers, file_name, out, room);
}

void print_version_report() {
    qz_printf("<VERSIONS>\n\n");
    qz_printf("qzadm:  %s\n", kToolVersion);
    if (versions_shown) return;
    char version[kProductVersionRoom];
    driver_product_version("qzraid.sys", version, sizeof version);
    if (strcmp(version, "Unknown") != 0) qz_printf("qzraid: %s\n", version);
    driver_product_version("tdraid.sys", version, sizeof version);
    if (strcmp(version, "Unknown") != 0) qz_printf("tdraid: %s\n", version);
    versions_shown = true;
}

void reset_versions_shown() { versions_shown = false; }
