/*
 * Carries out the walk shared by the array operations. walk_array_list first checks the request's
 * disk and array lists against the spec. Then, for each array in list order, it builds a view from
 * the snapshot and tests the spec's rules. It either prints the first broken rule's message or
 * makes the spec's call, which call_for counts in the WalkTally. Each refusal or failed call is
 * mapped by refused to going on or ending with 0, and list_outcome turns the tally of a finished
 * walk into the result.
 */
#include "manage/array_walk.h"

#include <cstring>

#include "model/queries.h"
#include "text/console.h"

namespace {

enum class StepEnd { kNext, kEndWithFailure };

// The step is chosen from the size of the request's list. With kSingleArray, a list of just {5}
// ends with 0, while {5, 6} goes on to 6. The final return serves only a value outside the enum.
StepEnd refused(OnRefusal how, const ManageRequest* request) {
    switch (how) {
        case OnRefusal::kNextArray: return StepEnd::kNext;
        case OnRefusal::kSingleArray:
            return request->array_count == 1 ? StepEnd::kEndWithFailure : StepEnd::kNext;
        case OnRefusal::kStop: return StepEnd::kEndWithFailure;
    }
    return StepEnd::kEndWithFailure;
}

// before_call runs just ahead of each library call. failed_call_stopped is written on every
// failure, and since an ending failure returns at once, it tells whether the walk stopped on that
// call.
StepEnd call_for(const ArrayView& array, const ArrayOperationSpec& spec, WalkTally* tally) {
    if (spec.before_call != nullptr) spec.before_call(array);
    ++tally->calls;
    if (spec.call.invoke(array, spec.call.code) == kKxSuccess) {
        ++tally->succeeded;
        if (spec.call.success != nullptr) qz_printf_dynamic(spec.call.success, array.number);
        return StepEnd::kNext;
    }
    ++tally->failed;
    qz_printf_dynamic(spec.call.failure, array.number);
    StepEnd end = refused(spec.call.on_failure, array.request);
    tally->failed_call_stopped = end == StepEnd::kEndWithFailure;
    return end;
}

// The disk-list test comes first, so a request with disks and no arrays prints only the disk
// message.
bool lists_accepted(const ManageRequest* request, const ArrayOperationSpec& spec) {
    if (spec.disk_list_refused != nullptr && request->disk_count > 0) {
        qz_printf_dynamic(spec.disk_list_refused);
        return false;
    }
    if (spec.no_arrays != nullptr && request->array_count == 0) {
        qz_printf_dynamic(spec.no_arrays);
        return false;
    }
    return true;
}

}  // namespace

ArrayView view_array(const ManageRequest* request, int number) {
    ArrayView view{request, number, find_array_index(request->snapshot, number), nullptr};
    // The layout is taken only for a found array, so rules see a null layout for an unknown
    // number, and print_array_message then prints an empty task type.
    if (view.index >= 0) view.layout = &request->snapshot->arrays[view.index].layouts[0];
    return view;
}

const ArrayRule* first_broken_rule(const ArrayView& array, const ArrayRule* rules, int count) {
    for (int i = 0; i < count; ++i)
        if (!rules[i].holds(array)) return &rules[i];
    return nullptr;
}

void print_array_message(const char* message, MessageNames names, const ArrayView& array) {
    // The task type field is copied so that a field without its NUL is
    // still printed within its width.
    char task_type[sizeof(ArrayLayout::task_type) + 1] = {};
    if (array.layout != nullptr)
        memcpy(task_type, array.layout->task_type, sizeof(ArrayLayout::task_type));
    switch (names) {
        case MessageNames::kNumber: qz_printf_dynamic(message, array.number); break;
        case MessageNames::kTaskType: qz_printf_dynamic(message, task_type); break;
        case MessageNames::kNumberTaskType:
            qz_printf_dynamic(message, array.number, task_type);
            break;
    }
}

int walk_array_list(const ManageRequest* request, const ArrayOperationSpec& spec,
                    WalkTally* tally) {
    // A refused list ends with 0 before any rule or call, which leaves the tally untouched.
    if (!lists_accepted(request, spec)) return 0;
    for (int i = 0; i < request->array_count; ++i) {
        const ArrayView array = view_array(request, request->arrays[i]);
        const ArrayRule* broken = first_broken_rule(array, spec.rules, spec.rule_count);
        StepEnd end;
        if (broken != nullptr) {
            print_array_message(broken->message, broken->names, array);
            end = refused(broken->refusal, request);
        } else {
            end = call_for(array, spec, tally);
        }
        if (end == StepEnd::kEndWithFailure) return 0;
    }
    return 1;
}

// For example, three arrays that were all refused or failed give 0, while one success among them
// gives 1.
int list_outcome(const ManageRequest* request, const WalkTally& tally) {
    return tally.succeeded > 0 || request->array_count == 0 ? 1 : 0;
}
