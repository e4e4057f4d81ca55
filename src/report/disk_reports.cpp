// Disk data reports. One library buffer serves the whole operation; its
// data area is cleared before every library call, so a disk for which the
// library returns fewer bytes never shows what the previous disk returned.

#include "report/disk_reports.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "model/group_context.h"
#include "model/queries.h"
#include "text/console.h"
#include "platform/kx_api.h"
#include "report/smart_layouts.h"
#include "report/smart_report.h"

namespace {

constexpr uint32_t kBufferBytes = 12288;
constexpr uintptr_t kDataAlignment = 4096;
constexpr int kDataBytes = static_cast<int>(kSmartDataBytes);
constexpr size_t kNameSlotBytes = 80;  // the library reads names as 80-byte slots

// The operation's library buffer and the 4096-aligned data area inside it.
struct DataArea {
    void* buffer = nullptr;
    uint8_t* data = nullptr;
};

bool take_data_area(DataArea* area) {
    area->buffer = kx::KXTL_Alloc(kBufferBytes);
    if (area->buffer == nullptr) return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(area->buffer);
    const uintptr_t aligned = (start + kDataAlignment - 1) & ~(kDataAlignment - 1);
    area->data = static_cast<uint8_t*>(area->buffer) + (aligned - start);
    memset(area->data, 0, kSmartDataBytes);
    return true;
}

void give_back(DataArea* area) {
    kx::KXTL_Free(area->buffer);
    area->buffer = nullptr;
    area->data = nullptr;
}

// Clears the data area and asks the library for `code` of one disk.
bool read_disk_data(const DiskRecord& disk, int code, DataArea* area) {
    char name[kNameSlotBytes] = {};
    snprintf(name, sizeof name, "%.*s", static_cast<int>(sizeof disk.device_name), disk.device_name);
    memset(area->data, 0, kSmartDataBytes);
    return kx::KX_ApiManagePhysicalDeviceBuf(current_group_record(), 1, name, 0, code, area->data,
                                             kDataBytes, 0, 1) == kKxSuccess;
}

// The snapshot's record of a listed disk, or null after saying it is absent.
const DiskRecord* listed_disk(const DiskReportRequest* request, int number) {
    const int index = find_disk_index(request->snapshot, number);
    if (index < 0) {
        qz_printf("disk %d not present\n", number);
        return nullptr;
    }
    return &request->snapshot->disks[index];
}

struct ManagementReport {
    const char* title;
    const char* disk_format;
    int code;
};

const ManagementReport kAcousticReport = {"\nAutomatic Acoustic Management\n\n", " Disk%3d ",
                                          kDiskAcousticQuery};
const ManagementReport kPowerReport = {"\nAdvanced Power Management\n\n", "  Disk%3d ", kDiskPowerQuery};

// Lists each disk's state; returns 0 when a disk is absent or a library
// failure ended the listing (its line left unfinished).
int list_management_states(const DiskReportRequest* request, const ManagementReport& report,
                           DataArea* area) {
    qz_print_text(report.title);
    for (int i = 0; i < request->disk_count; ++i) {
        const DiskRecord* disk = listed_disk(request, request->disks[i]);
        if (disk == nullptr) return 0;
        qz_printf_dynamic(report.disk_format, request->disks[i]);
        if (!read_disk_data(*disk, report.code, area)) return 0;
        qz_printf(" %s\n", area->data[0] != 0 ? "ENABLED" : "DISABLED");
    }
    return 1;
}

int management_report(const DiskReportRequest* request, const ManagementReport& report) {
    DataArea area;
    if (!take_data_area(&area)) return 0;
    int result = 0;
    if (request->disk_count == 0)
        qz_printf("no disk argument supplied\n");
    else
        result = list_management_states(request, report, &area);
    give_back(&area);
    return result;
}

enum class DiskOutcome { kDone, kSkipped, kStop };

// Prints the requested logs of one disk. A library failure skips the
// disk's remaining logs (the disk counts as skipped, as does a SAS disk);
// an invalid log number stops the operation.
DiskOutcome print_disk_logs(const DiskReportRequest* request, const DiskRecord& disk, int number,
                            DataArea* area) {
    if (disk.port_type & kPortSas) {
        qz_printf("SMART not supported on SAS drive %d\n", number);
        return DiskOutcome::kSkipped;
    }
    qz_printf("\n+++++++++++\n");
    qz_printf("+ Disk%3d +\n", number);
    qz_printf("+++++++++++\n");
    for (int i = 0; i < request->log_count; ++i) {
        const int log = request->logs[i];
        if (log < 0 || log > kSmartLogAttributes) {
            qz_printf("invalid smart log number %d\n", log);
            return DiskOutcome::kStop;
        }
        if (!read_disk_data(disk, smart_operation_code(log), area)) return DiskOutcome::kSkipped;
        print_smart_log(log, area->data, kSmartDataBytes);
    }
    return DiskOutcome::kDone;
}

// Fails when a disk is absent, a log number is invalid, or no disk had
// all its logs read.
int report_smart_disks(const DiskReportRequest* request, DataArea* area) {
    int done = 0;
    for (int i = 0; i < request->disk_count; ++i) {
        const DiskRecord* disk = listed_disk(request, request->disks[i]);
        if (disk == nullptr) return 0;
        const DiskOutcome outcome = print_disk_logs(request, *disk, request->disks[i], area);
        if (outcome == DiskOutcome::kStop) return 0;
        if (outcome == DiskOutcome::kDone) ++done;
    }
    return done > 0 ? 1 : 0;
}

}  // namespace

int read_disk_smart_attributes(const DiskRecord& disk, SmartAttributeReading* out) {
    if (disk.port_type & kPortSas) return -1;
    DataArea area;
    if (!take_data_area(&area)) return -1;
    int count = -1;
    if (read_disk_data(disk, smart_operation_code(kSmartLogAttributes), &area))
        count = read_smart_attributes(area.data, kSmartDataBytes, out);
    give_back(&area);
    return count;
}

int get_acoustic_management(const DiskReportRequest* request) {
    return management_report(request, kAcousticReport);
}

int get_power_management(const DiskReportRequest* request) { return management_report(request, kPowerReport); }

int smart_get(const DiskReportRequest* request) {
    if (request->log_count == 0) {
        qz_printf("missing log number or attributes argument\n");
        return 0;
    }
    DataArea area;
    if (!take_data_area(&area)) return 0;
    int result = 0;
    if (request->disk_count == 0)
        qz_printf("no disk argument supplied\n");
    else
        result = report_smart_disks(request, &area);
    give_back(&area);
    return result;
}
