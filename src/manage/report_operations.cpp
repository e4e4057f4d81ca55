/*
 * Turns a parsed ManageRequest into the inputs the report functions take. query_operation copies
 * the controller, disk and array lists into a QuerySelection. The three disk operations build a
 * DiskReportRequest through disk_report_request, which points at the request's own disk and log
 * arrays and clamps their counts to the request's room. Each operation returns the report's result
 * as its outcome.
 */
#include "manage/report_operations.h"

#include <algorithm>

#include "text/console.h"
#include "report/disk_reports.h"
#include "report/query.h"


namespace {

// Clamps count to 0..N, so a negative count copies nothing and a count of 10 into an int[8] copies
// 8 and returns 8.
template <size_t N>
int copy_list(const int* from, int count, int (&to)[N]) {
    const int n = std::clamp(count, 0, static_cast<int>(N));
    std::copy(from, from + n, to);
    return n;
}

}  // namespace

DiskReportRequest disk_report_request(const ManageRequest* request) {
    DiskReportRequest report;
    report.snapshot = request->snapshot;
    report.disks = request->disks;
    // Clamping to kManageMaxDisks keeps the report from reading past the request's array even if a
    // count was set out of range.
    report.disk_count = std::clamp(request->disk_count, 0, kManageMaxDisks);
    report.logs = request->log_numbers;
    report.log_count = std::clamp(request->log_count, 0, kManageMaxLogs);
    return report;
}

int query_operation(const ManageRequest* request) {
    QuerySelection selection;
    selection.controller_count =
        copy_list(request->controllers, request->controller_count, selection.controllers);
    selection.disk_count = copy_list(request->disks, request->disk_count, selection.disks);
    selection.array_count = copy_list(request->arrays, request->array_count, selection.arrays);
    selection.verbose = request->verbose;
    return query_command(request->snapshot, &selection);
}

int smart_get_operation(const ManageRequest* request) {
    const DiskReportRequest report = disk_report_request(request);
    return smart_get(&report);
}

int get_acoustic_operation(const ManageRequest* request) {
    const DiskReportRequest report = disk_report_request(request);
    return get_acoustic_management(&report);
}

int get_power_operation(const ManageRequest* request) {
    const DiskReportRequest report = disk_report_request(request);
    return get_power_management(&report);
}
