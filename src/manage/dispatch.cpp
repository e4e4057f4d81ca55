// Command code -> manage operation. Operations that are not built yet share
// one placeholder; building one means replacing its entry here.

#include "manage/request.h"
#include "platform/console.h"
#include "manage/firmware.h"
#include "report/disk_reports.h"
#include "report/query.h"

namespace {

// Every code without a real handler shares this one. It prints a notice and returns 0, so the
// command reports the same result as a failed parse.
int not_implemented_yet(const ManageRequest*) {
    qz_printf("not implemented yet\n");
    return 0;
}

// Adapts query_command to the one-argument operation shape by passing the request's snapshot
// alongside the request.
int query_operation(const ManageRequest* request) { return query_command(request->snapshot, request); }

}  // namespace

// The lookup scans this table front to back and stops at the first match. A code listed twice
// would only ever reach its first entry, and a code missing from the table gets no operation at
// all.
const ManageDispatchEntry kManageDispatch[] = {
    {kManageQuery, query_operation},
    {kManageAddSpare, not_implemented_yet},
    {kManageRemoveSpare, not_implemented_yet},
    {kManageAddGlobalSpare, not_implemented_yet},
    {kManageRemoveGlobalSpare, not_implemented_yet},
    {kManageCacheArray, not_implemented_yet},
    {kManageCacheDisk, not_implemented_yet},
    {kManageCheckStart, not_implemented_yet},
    {kManageCheckEnd, not_implemented_yet},
    {kManageCheckBitmapStart, not_implemented_yet},
    {kManageCheckBitmapEnd, not_implemented_yet},
    {kManagePriority, not_implemented_yet},
    {kManageInitializeDisk, not_implemented_yet},
    {kManagePrepareToRemove, not_implemented_yet},
    {kManageRecoverArray, not_implemented_yet},
    {kManageRescan, not_implemented_yet},
    {kManageHide, not_implemented_yet},
    {kManageUnhide, not_implemented_yet},
    {kManageName, not_implemented_yet},
    {kManageBlink, not_implemented_yet},
    {kManageRemoveAllSpares, not_implemented_yet},
    {kManageTask, not_implemented_yet},
    {kManageUnlink, not_implemented_yet},
    {kManageSmartGet, smart_get},
    {kManageFlash, flash_firmware},
    {kManageSetAcoustic, not_implemented_yet},
    {kManageSetPower, not_implemented_yet},
    {kManageGetAcoustic, get_acoustic_management},
    {kManageGetPower, get_power_management},
    {kManageScanArray, not_implemented_yet},
    {kManageSmartPoll, not_implemented_yet},
    {kManageGetStats, not_implemented_yet},
};
// The count is derived from the array's size, so adding or removing entries keeps it correct.
const int kManageDispatchCount = static_cast<int>(sizeof kManageDispatch / sizeof kManageDispatch[0]);

// For example, kManageFlash yields flash_firmware, while an unknown code yields nullptr, which
// callers must check before calling the result.
ManageOperation manage_operation_for(int code) {
    for (const ManageDispatchEntry& entry : kManageDispatch)
        if (entry.code == code) return entry.operation;
    return nullptr;
}
