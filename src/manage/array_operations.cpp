// Array maintenance. Every operation but prepare-to-remove is one walk of
// the array list (manage/array_walk.h) given by its rules and its call;
// the tables below are the whole of what sets them apart.
#include "manage/array_operations.h"

#include <cstdio>
#include <cstring>

#include "manage/array_walk.h"
#include "model/group_context.h"
#include "model/queries.h"
#include "text/console.h"
#include "platform/kx_api.h"
#include "platform/system_array.h"

namespace {

// Short names for the refusal actions and the message format used in the tables below.
constexpr OnRefusal kNext = OnRefusal::kNextArray;
constexpr OnRefusal kSingle = OnRefusal::kSingleArray;
constexpr OnRefusal kStop = OnRefusal::kStop;
constexpr MessageNames kNumber = MessageNames::kNumber;

// Attribute words: the select bit of the attribute, and its new value.
constexpr uint32_t kHideWord = kAttrSelectHidden | kAttrHidden;
// Setting only the select bit, without kAttrHidden, sets the hidden attribute to off.
constexpr uint32_t kUnhideWord = kAttrSelectHidden;
constexpr uint32_t kScanOnWord = kAttrSelectScan | kAttrScan;
// Likewise, only the select bit: scan is set to off.
constexpr uint32_t kScanOffWord = kAttrSelectScan;

// Check call codes: which check, and whether it starts or stops.
constexpr uint32_t kCheckBitmap = 1;
// Bits combine: 1 is a bitmap check, 2 is stop, so 3 stops a bitmap check and 0 starts a plain
// check.
constexpr uint32_t kCheckStop = 2;

// Each library call names the array by its device name, not its number.
const char* reference(const ArrayView& a) { return a.layout->device_name; }
const ConfigSnapshot* snap(const ArrayView& a) { return a.request->snapshot; }

// ---- rules

bool found(const ArrayView& a) { return a.index >= 0; }
// Every rule returns true when the array passes. A rule list is checked in order and the first
// false rule gives the message.
bool idle(const ArrayView& a) { return !task_active(snap(a), a.number); }
bool busy(const ArrayView& a) { return task_active(snap(a), a.number) != 0; }
bool redundant(const ArrayView& a) { return is_redundant(snap(a), a.number) != 0; }
bool normal(const ArrayView& a) { return is_normal(snap(a), a.number) != 0; }
bool running_check(const ArrayView& a) { return task_is_check(snap(a), a.number) != 0; }
bool running_bitmap_check(const ArrayView& a) {
    return task_is_check_bitmap(snap(a), a.number) != 0;
}
bool offline(const ArrayView& a) { return any_layout_offline(snap(a), a.number) != 0; }
bool not_system(const ArrayView& a) { return !is_system_array(a.number); }
bool not_legacy(const ArrayView& a) { return !field_is(a.layout->raid_type, "LEGACY"); }
bool hidden(const ArrayView& a) { return is_hidden(snap(a), a.number) != 0; }
bool visible(const ArrayView& a) { return !is_hidden(snap(a), a.number); }
bool unlocked(const ArrayView& a) { return a.layout->lock_count == 0; }
bool copying(const ArrayView& a) { return field_is(a.layout->task_type, "COPY"); }
// The array is the copy's source when the copy it records came from its own id.
bool copy_source(const ArrayView& a) { return a.layout->copy_from_id == a.layout->id; }

bool task_op_is(const ArrayView& a, uint32_t op) { return a.request->task_op == op; }
bool paused(const ArrayView& a) { return field_is(a.layout->task_status, "PAUSED"); }
// Passes for any operation other than resume; for resume, only when the task is paused.
bool resumable(const ArrayView& a) { return !task_op_is(a, kTaskResume) || paused(a); }
// Passes for any operation other than pause; for pause, only when the task is not already paused.
bool pausable(const ArrayView& a) { return !task_op_is(a, kTaskPause) || !paused(a); }
bool removable_transform(const ArrayView& a) {
    return !task_op_is(a, kTaskRemove) || !field_is(a.layout->task_type, "TRANSFORM");
}
// A failover onto the distributed spare shows as a second layout of
// another shape.
bool removable_failover(const ArrayView& a) {
    if (!task_op_is(a, kTaskRemove)) return true;
    const ArrayRecord& record = snap(a)->arrays[a.index];
    // With two layouts whose first_count and second_count differ, such as 4/1 against 3/1, the
    // task is refused. Equal counts, or any layout count other than 2, pass.
    if (record.layout_count != 2) return true;
    return record.layouts[1].first_count == record.layouts[0].first_count &&
           record.layouts[1].second_count == record.layouts[0].second_count;
}

// ---- library calls

int cache_call(const ArrayView& a, uint32_t) {
    // The code argument is not used; the mode comes from the request.
    return kx::KX_ApiManageCacheLogicalDevice(current_group_record(), reference(a),
                                              a.request->cache_mode, 1);
}
// For example, code 3 passes 1 for both flags and stops a bitmap check.
int check_call(const ArrayView& a, uint32_t code) {
    return kx::KX_ApiCheckLogicalDevice(current_group_record(), reference(a),
                                        (code & kCheckBitmap) != 0 ? 1 : 0,
                                        (code & kCheckStop) != 0 ? 1 : 0, 0);
}
int priority_call(const ArrayView& a, uint32_t) {
    return kx::KX_ApiManagePriorityLogicalDevice(current_group_record(), reference(a),
                                                 a.request->priority, 1);
}
// code is the task operation. Unlink reuses kTaskRemove.
int task_call(const ArrayView& a, uint32_t code) {
    return kx::KX_ApiTaskControlLogicalDevice(current_group_record(), code, 1, reference(a), 0, 1);
}
int recover_call(const ArrayView& a, uint32_t) {
    return kx::KX_ApiManageRecoverLogicalDevice(current_group_record(), reference(a), 0);
}
int attribute_call(const ArrayView& a, uint32_t word) {
    return kx::KX_ApiManageAttributeLogicalDevice(current_group_record(), reference(a), word, 1);
}
int name_call(const ArrayView& a, uint32_t) {
    const char* name = a.request->name;
    // strnlen is bounded by the size of the name field, so a name that fills the field is not read
    // past its end.
    return kx::KX_ApiManageDevicePrivateLogicalDevice(
        current_group_record(), reference(a), name,
        static_cast<int>(strnlen(name, sizeof a.request->name)), 1);
}

void rescan() { kx::KX_ApiRescan(current_group_record(), 0, 1); }

void print_copy_progress(const ArrayView& a) {
    qz_printf("the copy task on array %d has reached %5.1f%%\n", a.number,
              static_cast<double>(a.layout->task_percent));
}

// ---- the operations' tables

#define RULES(name) name, static_cast<int>(sizeof name / sizeof name[0])

// Messages shared by several tables; %d takes the array number.
constexpr const char kNoArray[] = "no array specified\n";
constexpr const char kNotFound[] = "can't find array %d\n";

// A missing array uses kStop, while an array with an active task uses kNext and only skips to the
// next array.
const ArrayRule kCacheRules[] = {
    {found, kNotFound, kNumber, kStop},
    {idle, "can't set cache while %s task is active\n", MessageNames::kTaskType, kNext},
};
// Fields in order: the refusal message when disks are given, the message when no array is given,
// the rules, a per-array hook, then the call block with its code, success message, failure message
// and action on failure.
const ArrayOperationSpec kCacheArray = {
    nullptr, kNoArray, RULES(kCacheRules), nullptr,
    {cache_call, 0, nullptr, "error setting cache attributes\n", kStop}};

const ArrayRule kCheckStartRules[] = {
    {found, kNotFound, kNumber, kSingle},
    {idle, "can't start check on array %d, a %s task is already active\n",
     MessageNames::kNumberTaskType, kSingle},
    {redundant, "can't start check on array %d, not a redundant type\n", kNumber, kSingle},
    {normal, "can't start check on array %d, state is not NORMAL\n", kNumber, kSingle},
};
const ArrayOperationSpec kCheckStart = {
    nullptr, kNoArray, RULES(kCheckStartRules), nullptr,
    {check_call, 0, nullptr, "check start failure array %d\n", kStop}};
// Same rules as kCheckStart. It differs in the bitmap bit, and a failed call uses kSingle instead
// of kStop.
const ArrayOperationSpec kCheckBitmapStart = {
    nullptr, kNoArray, RULES(kCheckStartRules), nullptr,
    {check_call, kCheckBitmap, nullptr, "check bitmap start failure array %d\n", kSingle}};

constexpr const char kNoCheck[] = "can't stop check on array %d, a CHECK task is not active\n";
constexpr const char kNotRedundant[] = "can't start check on array %d, not a redundant type\n";
// busy comes before running_check, so an idle array and an array running some other task both get
// the same "not active" message.
const ArrayRule kCheckEndRules[] = {
    {found, kNotFound, kNumber, kNext},
    {busy, kNoCheck, kNumber, kNext},
    {redundant, kNotRedundant, kNumber, kNext},
    {running_check, kNoCheck, kNumber, kNext},
};
// The same as kCheckEndRules, but the last rule requires a bitmap check instead of a plain check.
const ArrayRule kCheckBitmapEndRules[] = {
    {found, kNotFound, kNumber, kNext},
    {busy, kNoCheck, kNumber, kNext},
    {redundant, kNotRedundant, kNumber, kNext},
    {running_bitmap_check, "can't stop check on array %d, a CHECK_BITMAP task is not active\n",
     kNumber, kNext},
};
const ArrayOperationSpec kCheckEnd = {
    nullptr, kNoArray, RULES(kCheckEndRules), nullptr,
    {check_call, kCheckStop, nullptr, "check stop failure array %d\n", kNext}};
const ArrayOperationSpec kCheckBitmapEnd = {
    nullptr, kNoArray, RULES(kCheckBitmapEndRules), nullptr,
    {check_call, kCheckStop | kCheckBitmap, nullptr, "check bitmap stop failure array %d\n", kNext}};

// Priority can only be set while a task is running.
const ArrayRule kPriorityRules[] = {
    {found, kNotFound, kNumber, kNext},
    {busy, "can't set priority on array %d, a task is not active\n", kNumber, kNext},
};
// Unlike the other specs, this one has no message for an empty array list.
const ArrayOperationSpec kPriority = {
    nullptr, nullptr, RULES(kPriorityRules), nullptr,
    {priority_call, 0, nullptr, "set priority failure array %d\n", kNext}};

// The first four rules use kSingle, while the two remove refusals use kNext.
const ArrayRule kTaskRules[] = {
    {found, kNotFound, kNumber, kSingle},
    {busy, "no task is active on array %d\n", kNumber, kSingle},
    {resumable, "can't resume, task not paused array %d\n", kNumber, kSingle},
    {pausable, "task already paused array %d\n", kNumber, kSingle},
    {removable_transform, "the transform task on array %d cannot be removed, try pause instead\n",
     kNumber, kNext},
    {removable_failover,
     "the failover task on array %d using the distributed spare option cannot be removed, try "
     "pause instead\n",
     kNumber, kNext},
};
constexpr const char kTaskFailed[] = "task operation failed on array %d\n";
// Index 0 is pause, 1 is resume and 2 is remove; task_operation chooses by this order.
const ArrayOperationSpec kTaskControls[] = {
    {nullptr, kNoArray, RULES(kTaskRules), nullptr,
     {task_call, kTaskPause, "pause command sent to task on array %d\n", kTaskFailed, kNext}},
    {nullptr, kNoArray, RULES(kTaskRules), nullptr,
     {task_call, kTaskResume, "resume command sent to task on array %d\n", kTaskFailed, kNext}},
    {nullptr, kNoArray, RULES(kTaskRules), nullptr,
     {task_call, kTaskRemove, "remove command sent to task on array %d\n", kTaskFailed, kNext}},
};

// Only the source of a running copy is unlinked; a destination array is skipped with a message.
const ArrayRule kUnlinkRules[] = {
    {found, kNotFound, kNumber, kNext},
    {copying, "COPY task not active array %d\n", kNumber, kNext},
    {copy_source, "skipping destination array %d, must unlink source array\n", kNumber, kNext},
};
const ArrayOperationSpec kUnlink = {
    nullptr, "no array specified for unlink\n", RULES(kUnlinkRules), print_copy_progress,
    {task_call, kTaskRemove, "unlink successful array %d\n", "unlink failed array %d\n",
     kSingle}};

// Recover needs an array that has at least one layout off-line.
const ArrayRule kRecoverRules[] = {
    {found, kNotFound, kNumber, kNext},
    {offline, "array %d is not off-line, can't attempt recover\n", kNumber, kNext},
};
const ArrayOperationSpec kRecover = {
    nullptr, kNoArray, RULES(kRecoverRules), nullptr,
    {recover_call, 0, nullptr, "recover failure array %d\n", kNext}};

// Checks run in this order: exists, not the system array, not LEGACY, not already hidden, no
// active task, no lock.
const ArrayRule kHideRules[] = {
    {found, kNotFound, kNumber, kNext},
    {not_system, "skipping array %d, can't hide system array from qzadm, use bios\n", kNumber,
     kNext},
    {not_legacy, "Array %d is a LEGACY type array, the hide option is not valid.\n", kNumber,
     kNext},
    {visible, "array %d is already hidden\n", kNumber, kNext},
    {idle,
     "Hide not possible while a task is active on array %d,\n"
     "use BIOS or wait until the task finishes.\n",
     kNumber, kNext},
    {unlocked,
     "array %d is locked by an application and cannot be hidden\n"
     "try unmounting any file systems that may be using it\n",
     kNumber, kNext},
};
const ArrayOperationSpec kHide = {
    "disk switch invalid, disks can not be hidden\n", kNoArray, RULES(kHideRules), nullptr,
    {attribute_call, kHideWord, "array %d hidden\n", "could not hide array %d\n", kNext}};

const ArrayRule kUnhideRules[] = {
    {found, kNotFound, kNumber, kNext},
    {hidden, "array %d is not currently hidden\n", kNumber, kNext},
    {idle,
     "Un-hide not possible while a task is active on array %d,\n"
     "use BIOS or wait until the task finishes.\n",
     kNumber, kNext},
};
// A failed unhide call uses kStop, unlike hide, which uses kNext.
const ArrayOperationSpec kUnhide = {
    "disk switch invalid, disks can not be unhidden\n", kNoArray, RULES(kUnhideRules), nullptr,
    {attribute_call, kUnhideWord, "array %d un-hidden\n", "could not un-hide array %d\n", kStop}};

const ArrayRule kScanRules[] = {{found, kNotFound, kNumber, kNext}};
constexpr const char kScanDisks[] =
    "error - disks can not be specified in the --scan-array command\n";
constexpr const char kScanFailed[] = "array %d scan option could not be changed\n";
// Both scan specs refuse disks and share the rules and failure message; they differ only in the
// attribute word.
const ArrayOperationSpec kScanOn = {
    kScanDisks, kNoArray, RULES(kScanRules), nullptr,
    {attribute_call, kScanOnWord, "array %d scan enabled\n", kScanFailed, kNext}};
const ArrayOperationSpec kScanOff = {
    kScanDisks, kNoArray, RULES(kScanRules), nullptr,
    {attribute_call, kScanOffWord, "array %d scan disabled\n", kScanFailed, kNext}};

const ArrayRule kNameRules[] = {
    {found, kNotFound, kNumber, kNext},
    {idle, "can't change array name while %s task is active\n", MessageNames::kTaskType, kNext},
};
const ArrayOperationSpec kName = {
    nullptr, kNoArray, RULES(kNameRules), nullptr,
    {name_call, 0, nullptr, "could not set array %d name\n", kNext}};

// ---- prepare to remove: hide every listed array, then take them all
// off-line in one call; a refusal undoes the hides this run made.

constexpr int kOfflineSlots = 8;
// Each name is copied by snprintf into one 80-byte row, so at most 79 characters are kept.
constexpr int kOfflineSlotWidth = 80;

// These rules are checked one array at a time by plan_array, not by a walk, and every one uses
// kStop.
const ArrayRule kPrepareRules[] = {
    {found, "array %d does not exist\n", kNumber, kStop},
    {not_system, "can't prepare to remove system array %d with qzadm\n", kNumber, kStop},
    {idle,
     "Prepare to remove not possible while a task is active on array %d,\n"
     "wait until the task finishes.\n",
     kNumber, kStop},
    {unlocked,
     "array %d is locked by an application and cannot be removed\n"
     "try unmounting any file systems that may be using it\n",
     kNumber, kStop},
};

// Rows are filled in list order, and count says how many are used. hid has one entry per list
// position.
struct OfflinePlan {
    char names[kOfflineSlots][kOfflineSlotWidth] = {};
    int count = 0;
    bool hid[kOfflineSlots] = {};  // by list position: this run hid the array
};

// Unhides the arrays this run hid; arrays hidden before stay hidden.
void undo_hides(const ManageRequest* r, const OfflinePlan& plan) {
    // An array that can no longer be found is skipped, not unhidden.
    for (int i = 0; i < r->array_count && i < kOfflineSlots; ++i) {
        if (!plan.hid[i]) continue;
        const ArrayView a = view_array(r, r->arrays[i]);
        if (a.index >= 0) attribute_call(a, kUnhideWord);
    }
}

// Hides (when needed) and lists one array; false after its message.
bool plan_array(const ManageRequest* r, int position, OfflinePlan* plan) {
    const ArrayView a = view_array(r, r->arrays[position]);
    const ArrayRule* broken = first_broken_rule(a, RULES(kPrepareRules));
    if (broken != nullptr) {
        print_array_message(broken->message, broken->names, a);
        return false;
    }
    // An array that was already hidden is neither hidden again nor marked in hid, so undo_hides
    // leaves it hidden.
    if (!hidden(a)) {
        if (attribute_call(a, kHideWord) != kKxSuccess) {
            qz_printf("could not hide array %d for prepare to remove\n", a.number);
            return false;
        }
        plan->hid[position] = true;
    }
    // Every earlier position was planned, so the row used here is this array's list position.
    snprintf(plan->names[plan->count++], kOfflineSlotWidth, "%s", a.layout->device_name);
    return true;
}

// A walk that stops early returns 0; otherwise list_outcome decides the result from the tally.
int walk(const ManageRequest* request, const ArrayOperationSpec& spec) {
    WalkTally tally;
    if (!walk_array_list(request, spec, &tally)) return 0;
    return list_outcome(request, tally);
}

}  // namespace

int cache_array_operation(const ManageRequest* r) { return walk(r, kCacheArray); }
int check_start_operation(const ManageRequest* r) { return walk(r, kCheckStart); }
int check_end_operation(const ManageRequest* r) { return walk(r, kCheckEnd); }
int check_bitmap_start_operation(const ManageRequest* r) { return walk(r, kCheckBitmapStart); }
int check_bitmap_end_operation(const ManageRequest* r) { return walk(r, kCheckBitmapEnd); }
int priority_operation(const ManageRequest* r) { return walk(r, kPriority); }
int unlink_operation(const ManageRequest* r) { return walk(r, kUnlink); }
int recover_operation(const ManageRequest* r) { return walk(r, kRecover); }
int name_operation(const ManageRequest* r) { return walk(r, kName); }

// A nonzero scan_array turns scanning on; zero turns it off.
int scan_array_operation(const ManageRequest* r) {
    return walk(r, r->scan_array != 0 ? kScanOn : kScanOff);
}

// A failed call is reported and the next array is taken; the operation
// then fails, as it does when no array got a call. Every result other than 1 counts as that failure, 3 included:
// the array after it gets its own call.
int task_operation(const ManageRequest* r) {
    // Pause is used unless the request asks for resume or remove.
    const ArrayOperationSpec* spec = &kTaskControls[0];
    if (r->task_op == kTaskResume) spec = &kTaskControls[1];
    if (r->task_op == kTaskRemove) spec = &kTaskControls[2];
    WalkTally tally;
    if (!walk_array_list(r, *spec, &tally)) return 0;
    return tally.failed == 0 ? list_outcome(r, tally) : 0;
}

int hide_operation(const ManageRequest* r) {
    WalkTally tally;
    if (!walk_array_list(r, kHide, &tally)) return 0;
    // Only a hide that actually made at least one call is followed by a rescan.
    if (tally.calls > 0) rescan();
    return list_outcome(r, tally);
}

// Arrays unhidden before a failed unhide are made known to the system by
// the rescan all the same; the operation still fails. A list that reached
// its end is rescanned even when every array was refused.
int unhide_operation(const ManageRequest* r) {
    WalkTally tally;
    if (!walk_array_list(r, kUnhide, &tally)) {
        // A walk stopped by refusals, or by a failed first call, is not rescanned.
        if (tally.failed_call_stopped && tally.succeeded > 0) rescan();
        return 0;
    }
    rescan();
    return list_outcome(r, tally);
}

// Every refusal and a failed off-line call end with 0, so that a script
// never takes the disks of arrays that are still on-line.
int prepare_to_remove_operation(const ManageRequest* r) {
    // Both list-size checks run before anything is hidden, so a refused list changes nothing.
    if (r->array_count == 0) {
        qz_printf("no array specified, use --array switch\n");
        return 0;
    }
    if (r->array_count > kOfflineSlots) {
        qz_printf("at most %d arrays can be prepared for removal at a time\n", kOfflineSlots);
        return 0;
    }
    OfflinePlan plan;
    for (int i = 0; i < r->array_count; ++i) {
        // The first refused array undoes the hides made for the arrays before it.
        if (!plan_array(r, i, &plan)) {
            undo_hides(r, plan);
            return 0;
        }
    }
    // All planned names go off-line in one call.
    if (kx::KX_ApiOfflineLogicalDevice(current_group_record(), plan.count, plan.names[0], 0, 1) !=
        kKxSuccess) {
        undo_hides(r, plan);
        qz_printf("prepare to remove failure, check for disks used in more than one array\n");
        return 0;
    }
    if (plan.count > 1)
        qz_printf("arrays have been removed from the configuration and can by physically removed "
                  "from the system\n");
    else
        qz_printf("array has been removed from the configuration and can by physically removed "
                  "from the system\n");
    qz_printf("arrays can be brought back into the configuration on this or another system with a "
              "-M --rescan\n");
    return 1;
}
