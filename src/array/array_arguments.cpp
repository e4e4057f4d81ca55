/*
 * Reads the values behind the array commands' switches: a single array number, checked against a
 * caller's ordered list of rules, or a list of numbers filled either from "*" or one argument at a
 * time. A failed check prints the caller's message and yields kStop. On success the reader returns
 * how many arguments it consumed, counting the switch itself, so the caller can step past them.
 * take_number_list sends "*" to the snapshot queries, and anything else to take_numbers, which
 * appends through number_taken until the room runs out or an argument ends the list.
 */
#include "array/array_arguments.h"

#include <cstring>

#include "model/queries.h"
#include "text/console.h"

namespace {

// Highest number the kOutOfRange and kNotFound checks accept; array numbers run from 1 up to it.
constexpr int kLastArrayNumber = 8;

// What the value behind an array switch is, read once.
struct ArrayValue {
    const char* text;  // null: nothing behind the switch
    // True only when text is present and read_number accepted it.
    bool read;
    long long number;
};

// Each check looks only at the one value read. kNotFound includes the range test, so it can serve
// as a rule on its own. Example: text "9" is read as 9; it passes kNotOneDigit but breaks
// kOutOfRange, since 9 > 8.
bool array_rule_broken(ArrayCheck check, const ArrayValue& v, const ConfigSnapshot* s) {
    const bool in_range = v.read && v.number >= 1 && v.number <= kLastArrayNumber;
    switch (check) {
        case ArrayCheck::kNoValue: return v.text == nullptr;
        case ArrayCheck::kNotNumber: return !v.read;
        case ArrayCheck::kNotOneDigit: return v.text == nullptr || !is_number_string(v.text, 1);
        case ArrayCheck::kOutOfRange: return !in_range;
        case ArrayCheck::kNotFound:
            return !in_range || find_array_index(s, static_cast<int>(v.number)) < 0;
    }
    // Reached only for a check value outside the enum, which then counts as broken.
    return true;
}

// The number behind the switch, one at a time; false when none is read.
bool next_number(const SwitchArgs& a, int used, long long* value) {
    // A used of 1 is the first argument behind the switch. This stops at the end of args, or at
    // the first argument read_number rejects.
    return a.at + used < a.count && read_number(a.args[a.at + used], value);
}

// True when the argument ends the list without being read as a number.
bool ends_list(const ListRules& rules, const char* text) {
    return rules.bad_number == nullptr && !is_number_string(text, 2);
}

// One number of a list; false after the message of the rule it breaks.
bool number_taken(const ListRules& rules, const ListTarget& list, const char* text, int number) {
    // A rejected text reaches this branch only when bad_number is set, because ends_list stops
    // such text first when bad_number is null.
    if (!is_number_string(text, 2)) {
        qz_printf_dynamic(rules.bad_number, text);
        return false;
    }
    if (rules.repeated != nullptr && list_holds(list.numbers, *list.count, number)) {
        qz_printf_dynamic(rules.repeated, number);
        return false;
    }
    if (rules.in_other != nullptr && list_holds(list.other, list.other_count, number)) {
        qz_printf_dynamic(rules.in_other, number);
        return false;
    }
    // take_numbers checked that count is below room before calling, so the append stays inside
    // numbers.
    list.numbers[(*list.count)++] = number;
    return true;
}

// The result counts the switch too: "-d 1 2 3" ends with used at 4. If the list is already full,
// or the first argument is not a number, used stays at 1 and none_read is printed.
int take_numbers(const SwitchArgs& a, const ListRules& rules, const ListTarget& list) {
    int used = 1;
    long long value = 0;
    while (*list.count < list.room && next_number(a, used, &value)) {
        if (ends_list(rules, a.args[a.at + used])) break;
        if (!number_taken(rules, list, a.args[a.at + used], static_cast<int>(value))) return kStop;
        ++used;
    }
    if (used == 1) {
        qz_printf_dynamic(rules.none_read, a.value());
        return kStop;
    }
    return used;
}

int star_numbers(ListStar star, const ConfigSnapshot* s, const ListTarget& list) {
    // Any star other than kEveryArray lists the disks. The caller stores the returned count, so
    // "*" replaces any numbers held before rather than appending to them.
    if (star == ListStar::kEveryArray) return all_array_numbers(s, list.numbers, list.room);
    return all_disk_numbers(s, false, list.numbers, list.room);
}

}  // namespace

bool list_holds(const int* list, int count, int value) {
    for (int i = 0; i < count; ++i)
        if (list[i] == value) return true;
    return false;
}

// The rules run in the caller's order, and only the first broken one prints. A success uses two
// arguments: the switch and its value.
int take_array_number(const SwitchArgs& a, const ConfigSnapshot* s, const ArrayRule* rules,
                      int rule_count, int* number) {
    ArrayValue v = {a.value(), false, 0};
    // Read once, so that every rule sees the same text and the same number.
    v.read = v.text != nullptr && read_number(v.text, &v.number);
    for (int i = 0; i < rule_count; ++i) {
        if (array_rule_broken(rules[i].check, v, s)) {
            qz_printf_dynamic(rules[i].message, static_cast<int>(v.number));
            return kStop;
        }
    }
    *number = static_cast<int>(v.number);
    return 2;
}

int take_number_list(const SwitchArgs& a, const ConfigSnapshot* s, const ListRules& rules,
                     const ListTarget& list) {
    if (!a.has_value()) {
        qz_printf_dynamic(rules.no_value);
        return kStop;
    }
    int used = 2;
    // With a star of kNothing, "*" goes through take_numbers like any other argument.
    if (rules.star != ListStar::kNothing && strcmp(a.value(), "*") == 0) {
        *list.count = star_numbers(rules.star, s, list);
    } else {
        used = take_numbers(a, rules, list);
        if (used == kStop) return kStop;
    }
    // Tested after either path, so "*" on a snapshot with nothing to list ends here.
    if (rules.empty != nullptr && *list.count == 0) {
        qz_printf_dynamic(rules.empty);
        return kStop;
    }
    return used;
}
