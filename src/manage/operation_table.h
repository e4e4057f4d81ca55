// The manage operations: one row per operation switch, holding what the
// parser needs (the kind of argument behind the switch and, for keywords,
// its words and where the value lands) and the handler the request goes
// to. The parser's predicates and the dispatch both come from this table.
#pragma once

#include <cstdint>

#include "manage/request.h"

// An operation: nonzero = success.
using ManageOperation = int (*)(const ManageRequest* request);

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

// One manage switch, declared once: its option row (forms, code,
// description), the argument behind it and, for an operation, its handler.
struct ManageOperationRow {
    OptionEntry option;
    ManageArgument argument;
    const KeywordRule* keyword;  // kKeyword rows only
    ManageOperation handler;  // null: a list or modifier, which the parser takes
};

extern const ManageOperationRow* const kManageOperations;
extern const int kManageOperationCount;

// The row of an operation code, or null when the code selects no operation
// (a list, a modifier, or no switch).
const ManageOperationRow* manage_operation_row(int code);
