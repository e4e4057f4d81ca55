#include "manage/operation_table.h"

#include "manage/array_operations.h"
#include "manage/disk_operations.h"
#include "manage/firmware.h"
#include "manage/report_operations.h"
#include "manage/spares.h"

namespace {

const WordValue kTaskWords[] = {{"pause", kTaskPause}, {"resume", kTaskResume}, {"remove", kTaskRemove}};
const WordValue kOnOffWords[] = {{"on", 1}, {"off", 0}};

const KeywordRule kCacheArrayRule = {
    "missing cache options <nc,r,w,rw>\n", "cache option not one of <nc,r,w,rw>\n", kCacheWords,
    kCacheWordCount, [](ManageRequest* r, uint32_t v) { r->cache_mode = v; }};
const KeywordRule kCacheDiskRule = {
    "missing disk cache options <nc,r,w,rw>\n", "disk cache option not one of <nc,r,w,rw>\n",
    kCacheWords, kCacheWordCount, [](ManageRequest* r, uint32_t v) { r->cache_mode = v; }};
const KeywordRule kTaskRule = {
    "missing task options <pause,resume,remove>\n", "task option not one of <pause,resume,remove>\n",
    kTaskWords, 3, [](ManageRequest* r, uint32_t v) { r->task_op = v; }};
const KeywordRule kAcousticRule = {
    "missing disk acoustic management options <on,off>\n",
    "disk acoustic managment option not one of <on,off>\n", kOnOffWords, 2,
    [](ManageRequest* r, uint32_t v) { r->acoustic = static_cast<int>(v); }};
const KeywordRule kPowerRule = {
    "missing disk power management options <on,off>\n",
    "disk power managment option not one of <on,off>\n", kOnOffWords, 2,
    [](ManageRequest* r, uint32_t v) { r->power = static_cast<int>(v); }};
const KeywordRule kScanArrayRule = {
    "missing scan array option, must be one of <on,off>\n",
    "bad scan array option, must be one of <on,off>\n", kOnOffWords, 2,
    [](ManageRequest* r, uint32_t v) { r->scan_array = static_cast<int>(v); }};
const KeywordRule kSmartPollRule = {
    "missing SMART polling option <on,off>\n",
    "SMART polling argument must be either <on> or <off>\n", kOnOffWords, 2,
    [](ManageRequest* r, uint32_t v) { r->smart_poll = static_cast<int>(v); }};

constexpr ManageArgument kNone = ManageArgument::kNone;
constexpr ManageArgument kWord = ManageArgument::kKeyword;

}  // namespace

const ManageOperationRow kManageOperations[] = {
    {kManageQuery, kNone, nullptr, query_operation},
    {kManageAddSpare, kNone, nullptr, add_spare_operation},
    {kManageRemoveSpare, kNone, nullptr, remove_spare_operation},
    {kManageAddGlobalSpare, kNone, nullptr, add_global_spare_operation},
    {kManageRemoveGlobalSpare, kNone, nullptr, remove_global_spare_operation},
    {kManageRemoveAllSpares, kNone, nullptr, remove_all_spares_operation},
    {kManageCacheArray, kWord, &kCacheArrayRule, cache_array_operation},
    {kManageCheckStart, kNone, nullptr, check_start_operation},
    {kManageCheckEnd, kNone, nullptr, check_end_operation},
    {kManageCheckBitmapStart, kNone, nullptr, check_bitmap_start_operation},
    {kManageCheckBitmapEnd, kNone, nullptr, check_bitmap_end_operation},
    {kManagePriority, ManageArgument::kPriority, nullptr, priority_operation},
    {kManageTask, kWord, &kTaskRule, task_operation},
    {kManageUnlink, kNone, nullptr, unlink_operation},
    {kManageRecoverArray, kNone, nullptr, recover_operation},
    {kManageHide, kNone, nullptr, hide_operation},
    {kManageUnhide, kNone, nullptr, unhide_operation},
    {kManagePrepareToRemove, kNone, nullptr, prepare_to_remove_operation},
    {kManageScanArray, kWord, &kScanArrayRule, scan_array_operation},
    {kManageName, ManageArgument::kName, nullptr, name_operation},
    {kManageCacheDisk, kWord, &kCacheDiskRule, cache_disk_operation},
    {kManageSetPower, kWord, &kPowerRule, set_power_operation},
    {kManageSetAcoustic, kWord, &kAcousticRule, set_acoustic_operation},
    {kManageSmartPoll, kWord, &kSmartPollRule, smart_poll_operation},
    {kManageInitializeDisk, kNone, nullptr, initialize_disk_operation},
    {kManageRescan, kNone, nullptr, rescan_operation},
    {kManageGetStats, kNone, nullptr, get_stats_operation},
    {kManageBlink, kNone, nullptr, blink_operation},
    {kManageSmartGet, kNone, nullptr, smart_get_operation},
    {kManageGetAcoustic, kNone, nullptr, get_acoustic_operation},
    {kManageGetPower, kNone, nullptr, get_power_operation},
    {kManageFlash, ManageArgument::kFlash, nullptr, flash_firmware},
};
const int kManageOperationCount =
    static_cast<int>(sizeof kManageOperations / sizeof kManageOperations[0]);

const ManageOperationRow* manage_operation_row(int code) {
    for (const ManageOperationRow& row : kManageOperations)
        if (row.code == code) return &row;
    return nullptr;
}
