#include "model/options.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/queries.h"
#include "text/console.h"

namespace {

// One flag per option code, shared by every command's table. Codes outside
// 0..63 have no flag: they are treated as never seen, so such a switch is
// never reported as a duplicate (and nothing is written outside the table).
bool g_seen[kSeenTableSize];

bool code_has_flag(int code) { return code >= 0 && code < kSeenTableSize; }

int text_length(const char* text) { return text == nullptr ? 0 : static_cast<int>(strlen(text)); }

// Room of one printed help row and of the continuation indent. Rows of the
// tool's own tables are far shorter; a longer row is cut (see below), a
// wider indent is cut to kIndentRoom - 1 blanks.
constexpr size_t kLineRoom = 1024;
constexpr size_t kIndentRoom = 128;

// A row cut by the line room must not end in half of a "%%" or a lone "%",
// since the line is then used as a format: drop a trailing run of percent
// signs of odd length by one. Longer texts than the room are cut, never
// written past.
void drop_dangling_percent(char* line) {
    size_t length = strlen(line);
    size_t run = 0;
    while (run < length && line[length - 1 - run] == '%') ++run;
    if (run % 2 == 1) line[length - 1] = '\0';
}

}  // namespace

void clear_seen_options() { memset(g_seen, 0, sizeof g_seen); }

int option_lookup(const OptionTable* table, const char* argument) {
    const OptionEntry* match = nullptr;
    for (int i = 0; i < table->row_count && match == nullptr; ++i) {
        const OptionEntry& row = table->rows[i];
        if (strings_equal(argument, row.short_switch) || strings_equal(argument, row.long_switch))
            match = &row;
    }
    if (match == nullptr) return table->no_match;
    if (!code_has_flag(match->code)) return match->code;
    if (g_seen[match->code]) {
        qz_printf("duplicate argument <%s>\n", argument);
        return kOptionDuplicate;
    }
    g_seen[match->code] = true;
    return match->code;
}

int print_option_table(const OptionEntry* rows, int row_count) {
    int short_width = 0;
    int long_width = 0;
    for (int i = 0; i < row_count; ++i) {
        int s = text_length(rows[i].short_switch);
        int l = text_length(rows[i].long_switch);
        if (s > short_width) short_width = s;
        if (l > long_width) long_width = l;
    }

    char row_format[64];
    snprintf(row_format, sizeof row_format, "%%-%ds %%-%ds - %%s\n", short_width, long_width);

    char indent[kIndentRoom];
    size_t indent_width = static_cast<size_t>(short_width + long_width + 3);
    if (indent_width > sizeof indent - 1) indent_width = sizeof indent - 1;
    memset(indent, ' ', indent_width);
    indent[indent_width] = '\0';

    for (int i = 0; i < row_count; ++i) {
        char line[kLineRoom];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        int written = snprintf(line, sizeof line, row_format,
                               rows[i].short_switch ? rows[i].short_switch : "",
                               rows[i].long_switch ? rows[i].long_switch : "",
                               rows[i].description ? rows[i].description : "");
#pragma GCC diagnostic pop
        if (written < 0) continue;
        if (static_cast<size_t>(written) >= sizeof line) drop_dangling_percent(line);
        // The row is its own format: the "%s" behind a line break of a
        // description takes the indent. Descriptions hold no other
        // conversion and at most one "%s".
        qz_printf_dynamic(line, indent);
    }
    return 1;
}

int strings_equal(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return 0;
    return strcmp(a, b) == 0 ? 1 : 0;
}

bool is_switch(const char* argument, const char* short_form, const char* long_form) {
    return strings_equal(argument, short_form) || strings_equal(argument, long_form);
}

int is_number_string(const char* text, int max_length) {
    // A missing text is no number.
    if (text == nullptr) return 0;
    int length = 0;
    for (const char* p = text; *p != '\0'; ++p, ++length) {
        if (*p < '0' || *p > '9') return 0;
    }
    return length <= max_length ? 1 : 0;
}

int read_number(const char* text, long long* value) {
    if (text == nullptr) return 0;
    char* end = nullptr;
    errno = 0;
    const long long v = strtoll(text, &end, 10);
    if (end == text) return 0;
    *value = v;  // strtoll saturates at the 64-bit limits
    return 1;
}

int read_int(const char* text, int* value) {
    long long v = 0;
    if (!read_number(text, &v)) return 0;
    *value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    return 1;
}

int check_disks_present(const ConfigSnapshot* s, const int* disks, int count) {
    int all_found = 1;
    for (int i = 0; i < count; ++i) {
        if (find_disk_index(s, disks[i]) < 0) {
            qz_printf("disk %d not found\n", disks[i]);
            all_found = 0;
        }
    }
    return all_found;
}

int check_name_control_characters(const char* name) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c != 0; ++c) {
        if (*c < 0x20 || *c == 0x7f) {
            qz_printf("control characters are not allowed in name string\n");
            return 0;
        }
    }
    return 1;
}

int check_array_name(const char* name, const char* forbidden, const char* forbidden_message) {
    if (name == nullptr) {
        qz_printf("missing array name\n");
        return 0;
    }
    if (!check_name_control_characters(name)) return 0;
    if (strlen(name) > kArrayNameRoom - 1) {
        qz_printf("array name limited to 31 characters <%s>\n", name);
        return 0;
    }
    if (strpbrk(name, forbidden) != nullptr) {
        qz_print_text(forbidden_message);
        return 0;
    }
    return 1;
}

int cache_mode_of(const char* word, uint32_t* mode) {
    for (const WordValue& w : kCacheWords) {
        if (strcmp(word, w.word) == 0) {
            *mode = w.value;
            return 1;
        }
    }
    return 0;
}

int library_priority(int user_priority) {
    const int value = (11 - user_priority) * 10;
    if (value <= 10) return 1;
    if (value >= 100) return 99;
    return value;
}
