// The manage switches: one row per switch, declared by the family whose
// handler it calls (spares.h, array_operations.h, disk_operations.h,
// report_operations.h, firmware.h) or, for the lists and modifiers the
// parser takes itself, by the table (operation_table.cpp), which joins them
// all in the order of the option listing. The row holds what the parser
// needs (the kind of argument behind the switch and, for keywords, its words
// and where the value lands), the handler the request goes to, and the
// switch's entry in the manual. The parser, the dispatch, the option listing,
// the bash completion and the manual's list of manage switches all come from
// these rows.
#pragma once

#include <cstdint>
#include <type_traits>

#include "manage/request.h"

enum class ManageArgument {
    kNone,      // the switch stands alone
    kKeyword,   // one word of the row's keyword rule
    kPriority,  // -p: 1..10
    kName,      // -n: an array name
    kFlash,     // -f: an image file name
};

// The keyword behind a switch: its words and values, its messages, and
// where the chosen value lands in the request.
struct KeywordRule {
    const char* missing_message;
    const char* wrong_message;
    const WordValue* values;
    int value_count;
    void (*store)(ManageRequest* request, uint32_t value);
};

// A keyword rule's store: the chosen value into one field of the request.
template <auto Field>
void store_word(ManageRequest* request, uint32_t value) {
    using Type = std::remove_reference_t<decltype(request->*Field)>;
    request->*Field = static_cast<Type>(value);
}

inline constexpr WordValue kOnOffWords[] = {{"on", 1}, {"off", 0}};

// The subsections of the manual's MANAGE OPERATIONS, in their order.
enum class ManualGroup { kListsAndModifiers, kQueries, kSpares, kArrays, kDisks, kControllers };
inline constexpr const char* kManualGroupTitles[] = {"Lists and modifiers", "Queries", "Spares",
                                                     "Arrays", "Disks", "Controllers"};

// A switch's entry in the manual: its subsection, its place there (entries
// are sorted by it), the value behind the switch and the description, both
// as roff text (null value: the switch takes none).
struct ManualEntry {
    ManualGroup group;
    int place;
    const char* value;
    const char* text;
};

// One manage switch, declared once: its place in the option listing (rows
// are listed by this key), its option row (forms, code, description), the
// argument behind it, for an operation its handler, and its manual entry.
// An operation row's code is kManageOperation: the table numbers it.
struct ManageOperationRow {
    int listed;
    OptionEntry option;
    ManageArgument argument;
    const KeywordRule* keyword;  // kKeyword rows only
    ManageOperation handler;  // null: a list or modifier, which the parser takes
    ManualEntry manual;
};

// Every manage switch in the order of the option listing.
extern const ManageOperationRow* const kManageOperations;
extern const int kManageOperationCount;

// The row of an operation code, or null when the code selects no operation
// (a list, a modifier, or no switch).
const ManageOperationRow* manage_operation_row(int code);
