// The readers of the values the array commands take alike: the array
// number behind -a and the lists of numbers (the disks behind -d and -sp,
// delete's arrays behind -a). Each command states its own messages and
// the order of its checks as data; the reading itself is written once here.
#pragma once

#include "model/snapshot.h"
#include "model/switches.h"

// True when the first `count` numbers of `list` hold `value`.
bool list_holds(const int* list, int count, int value);

// A check of an array number; a rule is broken when its condition holds.
enum class ArrayCheck {
    kNoValue,     // nothing behind the switch
    kNotNumber,   // nothing behind it, or no number at its start
    kNotOneDigit, // not a single digit
    kOutOfRange,  // outside 1..8
    kNotFound,    // outside 1..8, or no such array in the snapshot
};

struct ArrayRule {
    ArrayCheck check;
    const char* message;  // may hold one "%d", the number read
};

// Reads the array number behind the switch `a`: prints the message of the
// first broken rule of `rules` and returns kStop, or stores the number and
// returns 2.
int take_array_number(const SwitchArgs& a, const ConfigSnapshot* s, const ArrayRule* rules,
                      int rule_count, int* number);

template <size_t N>
int take_array_number(const SwitchArgs& a, const ConfigSnapshot* s, const ArrayRule (&rules)[N],
                      int* number) {
    return take_array_number(a, s, rules, static_cast<int>(N), number);
}

// What "*" behind a list switch stands for.
enum class ListStar {
    kNothing,     // nothing special: no number
    kEveryDisk,   // every disk of the snapshot
    kEveryArray,  // every array of the snapshot
};

// A command's messages for a list of numbers; a null message skips its
// check.
struct ListRules {
    const char* no_value;    // nothing behind the switch
    ListStar star;           // what "*" lists
    const char* bad_number;  // "%s": a number of more than two digits; when
                             // null, any argument but a number of at most two
                             // digits ends the list and is read as a switch
    const char* repeated;    // "%d": a number the list holds already
    const char* in_other;    // "%d": a number the other list holds
    const char* none_read;   // "%s" (the argument behind the switch): no number read
    const char* empty;       // the list is still empty ("*" on a group without any)
};

// Where a list lands, and the list its numbers must stay apart from.
struct ListTarget {
    int* numbers;
    int* count;
    int room;  // numbers beyond it are left for the next switch
    const int* other = nullptr;
    int other_count = 0;
};

// Reads the numbers behind the switch `a` into `list`, behind those it
// holds; returns the arguments used, or kStop after the message of the
// broken rule.
int take_number_list(const SwitchArgs& a, const ConfigSnapshot* s, const ListRules& rules,
                     const ListTarget& list);
