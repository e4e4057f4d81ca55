// The walk that the array maintenance operations share: take the arrays of
// the request's list in order, test each against the snapshot with the
// operation's rules (the first broken rule prints its one message and
// decides what happens next), make the operation's one library call for an
// array that passes, and report its outcome. The operations differ only in
// their rules, codes and texts, which they give as an ArrayOperationSpec.
#pragma once

#include <cstdint>

#include "manage/request.h"

// What a broken rule or a failed library call does to the walk.
enum class OnRefusal {
    kNextArray,    // go on with the next array of the list
    kSingleArray,  // end with 0 when the list holds exactly one array, else go on
    kStop,         // end the operation with 0 at once
};

// What a message prints besides its text.
enum class MessageNames {
    kNumber,           // the array number
    kTaskType,         // the array's task type
    kNumberTaskType,   // the array number, then its task type
};

// The array a walk looks at. `index` is -1 (and `layout` null) for a
// number that no array of the snapshot has.
struct ArrayView {
    const ManageRequest* request;
    int number;
    int index;
    const ArrayLayout* layout;  // layouts[0] of the array
};

struct ArrayRule {
    bool (*holds)(const ArrayView& array);
    const char* message;
    MessageNames names;
    OnRefusal refusal;
};

// The library call for an array that passed every rule. `invoke` gets the
// spec's code and returns the library's result.
struct ArrayCall {
    int (*invoke)(const ArrayView& array, uint32_t code);
    uint32_t code;
    const char* success;  // "%d" is the array number; null prints nothing
    const char* failure;  // "%d" is the array number
    OnRefusal on_failure;
};

struct ArrayOperationSpec {
    const char* disk_list_refused;  // printed when a disk list is given; null: not tested
    const char* no_arrays;          // printed for an empty array list; null: an empty list succeeds
    const ArrayRule* rules;
    int rule_count;
    void (*before_call)(const ArrayView& array);  // may be null
    ArrayCall call;
};

// What the walk did.
struct WalkTally {
    int calls = 0;
    int succeeded = 0;
    int failed = 0;
    bool failed_call_stopped = false;  // the walk ended on a failed call
};

// Runs the walk. Returns 1 when it reached the end of the list, 0 when a
// message ended it early (the tally says what was done until then).
int walk_array_list(const ManageRequest* request, const ArrayOperationSpec& spec,
                    WalkTally* tally);

// The outcome of a walk that reached the end of its list: a list whose
// every array was refused or failed did nothing, and that is a failure.
// An empty list, where the operation allows one, succeeds.
int list_outcome(const ManageRequest* request, const WalkTally& tally);

// The first rule of `rules` that `array` breaks, or null.
const ArrayRule* first_broken_rule(const ArrayView& array, const ArrayRule* rules, int count);
// Prints a rule's or call's message for `array`.
void print_array_message(const char* message, MessageNames names, const ArrayView& array);
// The view of the array with this number in the request's snapshot.
ArrayView view_array(const ManageRequest* request, int number);
