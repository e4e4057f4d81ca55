// Array maintenance: caches, checks, task priority and control, unlink, recover, hide and unhide, prepare to remove, background scan, names.
#pragma once

#include <array>

#include "manage/operation_table.h"

// Each handler takes the parsed request and is bound to exactly one row of kArrayOperationRows
// below. For the keyword operations, the row's keyword rule stores the chosen word's value in
// cache_mode, task_op or scan_array.
int cache_array_operation(const ManageRequest* request);
int check_start_operation(const ManageRequest* request);
int check_end_operation(const ManageRequest* request);
int check_bitmap_start_operation(const ManageRequest* request);
int check_bitmap_end_operation(const ManageRequest* request);
int priority_operation(const ManageRequest* request);
int task_operation(const ManageRequest* request);
int unlink_operation(const ManageRequest* request);
int recover_operation(const ManageRequest* request);
int hide_operation(const ManageRequest* request);
int unhide_operation(const ManageRequest* request);
int prepare_to_remove_operation(const ManageRequest* request);
int scan_array_operation(const ManageRequest* request);
int name_operation(const ManageRequest* request);

// These are the words for --task, each paired with the value that kTaskRule stores in task_op.
// kTaskRule passes the count 3 by hand, so adding a word here means changing that count too.
inline constexpr WordValue kTaskWords[] = {
    {"pause", kTaskPause}, {"resume", kTaskResume}, {"remove", kTaskRemove}};

// A keyword rule pairs two texts with the word table, its length and the request field that
// store_word fills. The first text is for a missing option word and the second for a word outside
// the list. The cache words come from kCacheWords and kCacheWordCount, so their count follows that
// table.
inline constexpr KeywordRule kCacheArrayRule = {
    "missing cache options <nc,r,w,rw>\n", "cache option not one of <nc,r,w,rw>\n", kCacheWords,
    kCacheWordCount, store_word<&ManageRequest::cache_mode>};
// The texts of this rule name the same three words that kTaskWords holds.
inline constexpr KeywordRule kTaskRule = {
    "missing task options <pause,resume,remove>\n", "task option not one of <pause,resume,remove>\n",
    kTaskWords, 3, store_word<&ManageRequest::task_op>};
// The on/off words are shared through kOnOffWords, and the count 2 given here must match that
// table.
inline constexpr KeywordRule kScanArrayRule = {
    "missing scan array option, must be one of <on,off>\n",
    "bad scan array option, must be one of <on,off>\n", kOnOffWords, 2,
    store_word<&ManageRequest::scan_array>};

// Each row joins an option's short and long names and help line with its argument kind, its
// keyword rule, its handler and a manual entry. The keyword rule is null for every kind but
// kKeyword. The manual entry holds a group, a number, the argument's man-page markup (null where
// the option takes no argument) and troff text. std::to_array deduces the row count from the list,
// so a row can be added without changing any size.
inline constexpr std::array kArrayOperationRows = std::to_array<ManageOperationRow>({
    {70, {"-ca", "--cache-array", kManageOperation, "Sets an arrays cache attributes, <r,rw,w,nc>"},
     ManageArgument::kKeyword, &kCacheArrayRule, cache_array_operation,
     {ManualGroup::kArrays, 10, R"(\fIcache\fR)", R"(Set the cache attributes of the listed arrays:
.B nc
(no cache),
.B r
(read),
.B w
(write-back),
.B rw
or
.B wr
(both).)"}},
    {90, {"-cs", "--check-start", kManageOperation, "Starts a consistency check, redundant types only"},
     ManageArgument::kNone, nullptr, check_start_operation,
     {ManualGroup::kArrays, 20, nullptr,
      "Start a consistency check on the listed arrays (redundant types only)."}},
    {100, {"-ce", "--check-end", kManageOperation, "Terminates a running consistency check"},
     ManageArgument::kNone, nullptr, check_end_operation,
     {ManualGroup::kArrays, 30, nullptr, "Stop a running consistency check."}},
    {110, {"-cbs", "--check-bitmap-start", kManageOperation, "Starts a consistency bitmap check"},
     ManageArgument::kNone, nullptr, check_bitmap_start_operation,
     {ManualGroup::kArrays, 40, nullptr, "Start a consistency bitmap check on the listed arrays."}},
    {120, {"-cbe", "--check-bitmap-end", kManageOperation, "Terminates a consistency bitmap check"},
     ManageArgument::kNone, nullptr, check_bitmap_end_operation,
     {ManualGroup::kArrays, 50, nullptr, "Stop a running consistency bitmap check."}},
    {140, {"-p", "--priority", kManageOperation, "Sets a running tasks priority, 1-10, 10 is the\n%s highest"},
     ManageArgument::kPriority, nullptr, priority_operation,
     {ManualGroup::kArrays, 60, R"(\fI1..10\fR)",
      "Set the priority of the running task of the listed arrays; 10 is the highest."}},
    {160, {"-ptr", "--prepare-to-remove", kManageOperation, "Prepares an array to be removed from the system"},
     ManageArgument::kNone, nullptr, prepare_to_remove_operation,
     {ManualGroup::kArrays, 110, nullptr, "Prepare the listed arrays to be removed from the system."}},
    {170, {"-rcv", "--recover-array", kManageOperation, "Attempts to force on-line a failed array"},
     ManageArgument::kNone, nullptr, recover_operation,
     {ManualGroup::kArrays, 120, nullptr, "Attempt to force a failed array on-line again."}},
    {190, {"-h", "--hide", kManageOperation, "Hides an array from the OS"},
     ManageArgument::kNone, nullptr, hide_operation,
     {ManualGroup::kArrays, 80, nullptr, "Hide the listed arrays from the operating system."}},
    {200, {"-uh", "--unhide", kManageOperation, "Allows the OS to see an array"},
     ManageArgument::kNone, nullptr, unhide_operation,
     {ManualGroup::kArrays, 90, nullptr, "Let the operating system see the listed arrays again."}},
    {210, {"-n", "--name", kManageOperation, "Names an array with a user supplied name"},
     ManageArgument::kName, nullptr, name_operation,
     {ManualGroup::kArrays, 100, R"(\fIname\fR)", R"(Name an array (at most 31 characters, no
.BR ^ ).)"}},
    {280, {"-t", "--task", kManageOperation, "Pauses, Resumes, or Removes tasks"},
     ManageArgument::kKeyword, &kTaskRule, task_operation,
     {ManualGroup::kArrays, 70, R"(\fBpause\fR|\fBresume\fR|\fBremove\fR)",
      "Pause, resume or remove the running task of an array."}},
    {290, {"-ul", "--unlink", kManageOperation, "Unlink a copied array"},
     ManageArgument::kNone, nullptr, unlink_operation,
     {ManualGroup::kArrays, 140, nullptr, "Unlink a copied array from its source."}},
    {380, {"-sa", "--scan-array", kManageOperation, "Run background array scans"},
     ManageArgument::kKeyword, &kScanArrayRule, scan_array_operation,
     {ManualGroup::kArrays, 130, R"(\fBon\fR|\fBoff\fR)",
      "Turn the background scan of an array on or off."}},
});
