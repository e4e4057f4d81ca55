#include "manage/operation_table.h"

#include <array>

#include "manage/array_operations.h"
#include "manage/disk_operations.h"
#include "manage/firmware.h"
#include "manage/report_operations.h"
#include "manage/spares.h"
#include "model/switches.h"

namespace {

constexpr WordValue kTaskWords[] = {{"pause", kTaskPause}, {"resume", kTaskResume}, {"remove", kTaskRemove}};
constexpr WordValue kOnOffWords[] = {{"on", 1}, {"off", 0}};

constexpr KeywordRule kCacheArrayRule = {
    "missing cache options <nc,r,w,rw>\n", "cache option not one of <nc,r,w,rw>\n", kCacheWords,
    kCacheWordCount, [](ManageRequest* r, uint32_t v) { r->cache_mode = v; }};
constexpr KeywordRule kCacheDiskRule = {
    "missing disk cache options <nc,r,w,rw>\n", "disk cache option not one of <nc,r,w,rw>\n",
    kCacheWords, kCacheWordCount, [](ManageRequest* r, uint32_t v) { r->cache_mode = v; }};
constexpr KeywordRule kTaskRule = {
    "missing task options <pause,resume,remove>\n", "task option not one of <pause,resume,remove>\n",
    kTaskWords, 3, [](ManageRequest* r, uint32_t v) { r->task_op = v; }};
constexpr KeywordRule kAcousticRule = {
    "missing disk acoustic management options <on,off>\n",
    "disk acoustic managment option not one of <on,off>\n", kOnOffWords, 2,
    [](ManageRequest* r, uint32_t v) { r->acoustic = static_cast<int>(v); }};
constexpr KeywordRule kPowerRule = {
    "missing disk power management options <on,off>\n",
    "disk power managment option not one of <on,off>\n", kOnOffWords, 2,
    [](ManageRequest* r, uint32_t v) { r->power = static_cast<int>(v); }};
constexpr KeywordRule kScanArrayRule = {
    "missing scan array option, must be one of <on,off>\n",
    "bad scan array option, must be one of <on,off>\n", kOnOffWords, 2,
    [](ManageRequest* r, uint32_t v) { r->scan_array = static_cast<int>(v); }};
constexpr KeywordRule kSmartPollRule = {
    "missing SMART polling option <on,off>\n",
    "SMART polling argument must be either <on> or <off>\n", kOnOffWords, 2,
    [](ManageRequest* r, uint32_t v) { r->smart_poll = static_cast<int>(v); }};

constexpr ManageArgument kNone = ManageArgument::kNone;
constexpr ManageArgument kWord = ManageArgument::kKeyword;

// Every manage switch in the order of the option listing: the operations
// with their argument and handler, the lists and modifiers without a
// handler (the parser takes them itself).
constexpr std::array kManageSwitchArray = std::to_array<ManageOperationRow>({
    {{"-q", "--query", kManageQuery, "Lists information for specific controllers, disks, and\n%s arrays"},
     kNone, nullptr, query_operation},
    {{"-qa", "--query-all", kManageQueryAll, "List information about all controllers, disks, and arrays\n"},
     kNone, nullptr, nullptr},
    {{"-as", "--add-spare", kManageAddSpare, "Adds a spare drive to an array"},
     kNone, nullptr, add_spare_operation},
    {{"-rs", "--remove-spare", kManageRemoveSpare, "Removes a spare drive from an array"},
     kNone, nullptr, remove_spare_operation},
    {{"-ags", "--add-global-spare", kManageAddGlobalSpare, "Adds a drive as a global spare"},
     kNone, nullptr, add_global_spare_operation},
    {{"-rgs", "--remove-global-spare", kManageRemoveGlobalSpare, "Removes a drive as a global spare"},
     kNone, nullptr, remove_global_spare_operation},
    {{"-ca", "--cache-array", kManageCacheArray, "Sets an arrays cache attributes, <r,rw,w,nc>"},
     kWord, &kCacheArrayRule, cache_array_operation},
    {{"-cd", "--cache-disk", kManageCacheDisk, "Sets a disks cache attributes, <r,rw,w,nc>"},
     kWord, &kCacheDiskRule, cache_disk_operation},
    {{"-cs", "--check-start", kManageCheckStart, "Starts a consistency check, redundant types only"},
     kNone, nullptr, check_start_operation},
    {{"-ce", "--check-end", kManageCheckEnd, "Terminates a running consistency check"},
     kNone, nullptr, check_end_operation},
    {{"-cbs", "--check-bitmap-start", kManageCheckBitmapStart, "Starts a consistency bitmap check"},
     kNone, nullptr, check_bitmap_start_operation},
    {{"-cbe", "--check-bitmap-end", kManageCheckBitmapEnd, "Terminates a consistency bitmap check"},
     kNone, nullptr, check_bitmap_end_operation},
    {{"-gs", "--getstats", kManageGetStats, "Get stats"},
     kNone, nullptr, get_stats_operation},
    {{"-p", "--priority", kManagePriority, "Sets a running tasks priority, 1-10, 10 is the\n%s highest"},
     ManageArgument::kPriority, nullptr, priority_operation},
    {{"-id", "--initialize-disk", kManageInitializeDisk, "Initializes a disk drive, must be done before\n%s creating arrays"},
     kNone, nullptr, initialize_disk_operation},
    {{"-ptr", "--prepare-to-remove", kManagePrepareToRemove, "Prepares an array to be removed from the system"},
     kNone, nullptr, prepare_to_remove_operation},
    {{"-rcv", "--recover-array", kManageRecoverArray, "Attempts to force on-line a failed array"},
     kNone, nullptr, recover_operation},
    {{"-rsc", "--rescan", kManageRescan, "Rescans the SATA channels for new or removed\n%s drives"},
     kNone, nullptr, rescan_operation},
    {{"-h", "--hide", kManageHide, "Hides an array from the OS"},
     kNone, nullptr, hide_operation},
    {{"-uh", "--unhide", kManageUnhide, "Allows the OS to see an array"},
     kNone, nullptr, unhide_operation},
    {{"-n", "--name", kManageName, "Names an array with a user supplied name"},
     ManageArgument::kName, nullptr, name_operation},
    {{"-a", "--array", kManageArray, "Array list"},
     kNone, nullptr, nullptr},
    {{"-ct", "--controller", kManageController, "Controller list"},
     kNone, nullptr, nullptr},
    {{"-d", "--disk", kManageDisk, "Disk list"},
     kNone, nullptr, nullptr},
    {{"-v", "--verbose", kManageVerbose, "Selects verbose option for --query"},
     kNone, nullptr, nullptr},
    {{"-b", "--blink", kManageBlink, "Blink the selected array disks or individual disk"},
     kNone, nullptr, blink_operation},
    {{"-ras", "--remove-all-spares", kManageRemoveAllSpares, "Remove all spares from the specified array"},
     kNone, nullptr, remove_all_spares_operation},
    {{"-t", "--task", kManageTask, "Pauses, Resumes, or Removes tasks"},
     kWord, &kTaskRule, task_operation},
    {{"-ul", "--unlink", kManageUnlink, "Unlink a copied array"},
     kNone, nullptr, unlink_operation},
    {{"-sg", "--smart-get", kManageSmartGet, "Get SMART data"},
     kNone, nullptr, smart_get_operation},
    {{"-l", "--log-number", kManageLogNumber, "SMART log number"},
     kNone, nullptr, nullptr},
    {{"-at", "--attributes", kManageAttributes, "SMART attributes"},
     kNone, nullptr, nullptr},
    {{"-f", "--flash", kManageFlash, "program FLASH"},
     ManageArgument::kFlash, nullptr, flash_firmware},
    {{"-spm", "--set-power-management", kManageSetPower, "set disk advanced power management"},
     kWord, &kPowerRule, set_power_operation},
    {{"-sam", "--set-acoustic-management", kManageSetAcoustic, "set disk acoustic management"},
     kWord, &kAcousticRule, set_acoustic_operation},
    {{"-gpm", "--get-power-management", kManageGetPower, "get disk advanced power management"},
     kNone, nullptr, get_power_operation},
    {{"-gam", "--get-acoustic-management", kManageGetAcoustic, "get disk acoustic management"},
     kNone, nullptr, get_acoustic_operation},
    {{"-sa", "--scan-array", kManageScanArray, "Run background array scans"},
     kWord, &kScanArrayRule, scan_array_operation},
    {{"-sp", "--smart-poll", kManageSmartPoll, "enable of disable smart polling"},
     kWord, &kSmartPollRule, smart_poll_operation},
});
constexpr auto kManageOptionArray = option_rows(kManageSwitchArray);

}  // namespace

const ManageOperationRow* const kManageOperations = kManageSwitchArray.data();
const int kManageOperationCount = static_cast<int>(kManageSwitchArray.size());
const OptionEntry* const kManageOptionRows = kManageOptionArray.data();
const int kManageOptionRowCount = static_cast<int>(kManageOptionArray.size());
const OptionTable kManageOptionTable = {kManageOptionArray.data(), kManageOptionRowCount,
                                        kManageNoSuchSwitch};

const ManageOperationRow* manage_operation_row(int code) {
    for (const ManageOperationRow& row : kManageSwitchArray)
        if (row.option.code == code && row.handler != nullptr) return &row;
    return nullptr;
}
