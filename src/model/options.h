// Option tables, the shared option lookup with its seen table, and the
// small argument tests the commands share.
#pragma once

#include <cstdint>

#include "model/snapshot.h"
#include "qz_vbdll.h"

struct OptionEntry {
    const char* short_switch;
    const char* long_switch;
    int code;
    const char* description;  // may hold "\n%s" continuation marks
};

struct OptionTable {
    const OptionEntry* rows;
    int row_count;
    int no_match;  // result when no row matches
};

constexpr int kOptionDuplicate = 100;
constexpr int kSeenTableSize = 64;

// Empties the seen table shared by all option tables.
void clear_seen_options();

// Looks `argument` up; returns the row's code, the table's no-match
// result, or kOptionDuplicate after printing "duplicate argument <%s>\n".
int option_lookup(const OptionTable* table, const char* argument);

int print_option_table(const OptionEntry* rows, int row_count);
int strings_equal(const char* a, const char* b);
// True when `argument` is the switch in either of its forms.
bool is_switch(const char* argument, const char* short_form, const char* long_form);
int is_number_string(const char* text, int max_length);

// Reads a decimal integer from the start of `text` (leading white space and
// a sign allowed, anything after the digits ignored). Returns 0 when no
// number can be read. Values beyond the 64-bit range saturate.
int read_number(const char* text, long long* value);
// The same, with values beyond int saturating at INT_MIN / INT_MAX.
int read_int(const char* text, int* value);
// Task priority as users type it (1..10, 10 highest) to the library's scale
// (lower is more urgent): (11 - p) x 10, with 10 -> 1 and 100 -> 99.
// Values outside 1..10 are refused by every caller before this is reached;
// for them the result is still kept within 1..99 (at most 10 -> 1, at
// least 100 -> 99) so nothing out of the library's range can be passed.
int library_priority(int user_priority);
// The task priorities users type, lowest to highest.
constexpr int kUserPriorityLowest = 1;
constexpr int kUserPriorityHighest = 10;

int check_disks_present(const ConfigSnapshot* s, const int* disks, int count);

// Names reach the controller and, through every later listing, the
// terminal. A name holding a control character (a byte below 0x20, or
// 0x7f) prints "control characters are not allowed in name string\n" and
// returns 0; else 1.
int check_name_control_characters(const char* name);

// The checks every command makes of an array name typed behind -n, in
// order: present ("missing array name"), no control character (checked
// before any message could echo the name), at most 31 characters, none of
// the `forbidden` characters (else `forbidden_message`). Prints the first
// broken rule's message and returns 0; returns 1 for a good name.
constexpr int kArrayNameRoom = 32;
int check_array_name(const char* name, const char* forbidden, const char* forbidden_message);

// A word an option takes and the value it stands for.
struct WordValue {
    const char* word;
    uint32_t value;
};

// The cache settings as users type them (create's -ca, manage's -ca and
// -cd), with their masks.
inline constexpr WordValue kCacheWords[] = {{"nc", 0},
                                            {"r", kCacheRead},
                                            {"w", kCacheWrite},
                                            {"rw", kCacheReadWrite},
                                            {"wr", kCacheReadWrite}};
constexpr int kCacheWordCount = static_cast<int>(sizeof kCacheWords / sizeof kCacheWords[0]);

// The mask of a cache word; 0 (and *mode untouched) for any other text.
int cache_mode_of(const char* word, uint32_t* mode);

// A list of numbers in the order given; each command states its room.
struct NumberList {
    int count;
    int numbers[256];
};
