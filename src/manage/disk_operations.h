// Disk maintenance: disk caches, power, acoustic and SMART-polling settings, initialisation, rescan, statistics and blinking.
#pragma once

#include <array>

#include "manage/operation_table.h"

// These eight handlers are declared here so that the rows of kDiskOperationRows can name them.
// Each takes the parsed request and returns an int result.
int cache_disk_operation(const ManageRequest* request);
int set_power_operation(const ManageRequest* request);
int set_acoustic_operation(const ManageRequest* request);
int smart_poll_operation(const ManageRequest* request);
int initialize_disk_operation(const ManageRequest* request);
int rescan_operation(const ManageRequest* request);
int get_stats_operation(const ManageRequest* request);
int blink_operation(const ManageRequest* request);

// The -cd argument must match one of the first kCacheWordCount entries of kCacheWords exactly, and
// the matched value is stored into ManageRequest::cache_mode. The first string is printed when no
// argument follows the switch, and the second when the argument matches no word.
inline constexpr KeywordRule kCacheDiskRule = {
    "missing disk cache options <nc,r,w,rw>\n", "disk cache option not one of <nc,r,w,rw>\n",
    kCacheWords, kCacheWordCount, store_word<&ManageRequest::cache_mode>};
// The acoustic, power and SMART-poll rules share kOnOffWords with a count of 2, so only its first
// two entries are ever compared. Each rule stores its match into its own request field, so none of
// them overwrites another.
inline constexpr KeywordRule kAcousticRule = {
    "missing disk acoustic management options <on,off>\n",
    "disk acoustic managment option not one of <on,off>\n", kOnOffWords, 2,
    store_word<&ManageRequest::acoustic>};
inline constexpr KeywordRule kPowerRule = {
    "missing disk power management options <on,off>\n",
    "disk power managment option not one of <on,off>\n", kOnOffWords, 2,
    store_word<&ManageRequest::power>};
inline constexpr KeywordRule kSmartPollRule = {
    "missing SMART polling option <on,off>\n",
    "SMART polling argument must be either <on> or <off>\n", kOnOffWords, 2,
    store_word<&ManageRequest::smart_poll>};

// A kKeyword row consumes the next argument and reads it through its KeywordRule, while a kNone
// row has a null rule and leaves the next argument to be parsed as a switch. Each row also carries
// its help text and its manual entry: the group, a position inside the group, the argument form
// (null when there is none) and the text.
inline constexpr std::array kDiskOperationRows = std::to_array<ManageOperationRow>({
    {80, {"-cd", "--cache-disk", kManageOperation, "Sets a disks cache attributes, <r,rw,w,nc>"},
     ManageArgument::kKeyword, &kCacheDiskRule, cache_disk_operation,
     {ManualGroup::kDisks, 10, R"(\fIcache\fR)", R"(Set the cache attributes of the listed disks, with the words of
.BR \-ca .)"}},
    {130, {"-gs", "--getstats", kManageOperation, "Get stats"},
     ManageArgument::kNone, nullptr, get_stats_operation,
     {ManualGroup::kQueries, 30, nullptr, "Print the controller statistics."}},
    {150, {"-id", "--initialize-disk", kManageOperation, "Initializes a disk drive, must be done before\n%s creating arrays"},
     ManageArgument::kNone, nullptr, initialize_disk_operation,
     {ManualGroup::kDisks, 20, nullptr,
      "Initialise the listed disks; a new disk must be initialised before it can\nhold arrays."}},
    {180, {"-rsc", "--rescan", kManageOperation, "Rescans the SATA channels for new or removed\n%s drives"},
     ManageArgument::kNone, nullptr, rescan_operation,
     {ManualGroup::kDisks, 30, nullptr, "Rescan the channels for new or removed disks."}},
    {260, {"-b", "--blink", kManageOperation, "Blink the selected array disks or individual disk"},
     ManageArgument::kNone, nullptr, blink_operation,
     {ManualGroup::kArrays, 150, nullptr, R"(Blink the activity lights of an array's disks
.RB ( \-a )
or of one disk
.RB ( \-d )
until a key is pressed.)"}},
    {340, {"-spm", "--set-power-management", kManageOperation, "set disk advanced power management"},
     ManageArgument::kKeyword, &kPowerRule, set_power_operation,
     {ManualGroup::kDisks, 40, R"(\fBon\fR|\fBoff\fR)",
      "Turn advanced power management of the listed disks on or off."}},
    {350, {"-sam", "--set-acoustic-management", kManageOperation, "set disk acoustic management"},
     ManageArgument::kKeyword, &kAcousticRule, set_acoustic_operation,
     {ManualGroup::kDisks, 50, R"(\fBon\fR|\fBoff\fR)",
      "Turn automatic acoustic management of the listed disks on or off."}},
    {390, {"-sp", "--smart-poll", kManageOperation, "enable of disable smart polling"},
     ManageArgument::kKeyword, &kSmartPollRule, smart_poll_operation,
     {ManualGroup::kDisks, 60, R"(\fBon\fR|\fBoff\fR)", "Turn SMART polling of the listed disks on or off."}},
});
