// GNU-style option tables: every option is declared once, as a row that
// gives its long form, its short form, the argument it takes, the handler
// that stores the value in the program's request, and its help text. The
// parser, the --help listing and the completion's word list all come from
// the same rows.
//
// Accepted forms: "--name", "--name=VALUE", "--name VALUE", "-x",
// "-x VALUE", "-xVALUE", bundled short options "-xy"; "--" ends the
// options. A row without an argument
// name takes no value.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

template <typename Request>
struct LongOption {
    const char* long_form;   // "--group"
    const char* short_form;  // "-g", or null
    const char* argument;    // the value's name in the help ("N", "DIR"), or null
    // Stores the option in the request; false when the value is not valid.
    bool (*apply)(Request* request, const char* value);
    const char* help;
};

// What went wrong with a command line, as one line for standard error.
struct OptionError {
    char text[256] = {};
};

namespace long_options_detail {

template <typename Request>
const LongOption<Request>* find_long(const LongOption<Request>* rows, size_t count,
                                     const char* name, size_t length) {
    for (size_t i = 0; i < count; ++i) {
        const char* form = rows[i].long_form;
        if (strlen(form) == length && strncmp(form, name, length) == 0) return &rows[i];
    }
    return nullptr;
}

template <typename Request>
const LongOption<Request>* find_short(const LongOption<Request>* rows, size_t count,
                                      const char* argument) {
    for (size_t i = 0; i < count; ++i) {
        const char* form = rows[i].short_form;
        if (form != nullptr && strcmp(form, argument) == 0) return &rows[i];
    }
    return nullptr;
}

template <typename Request>
bool apply_row(const LongOption<Request>& row, Request* request, const char* value,
               OptionError* error) {
    if (row.apply(request, value)) return true;
    snprintf(error->text, sizeof error->text, "invalid argument '%s' for '%s'", value ? value : "",
             row.long_form);
    return false;
}

}  // namespace long_options_detail

// Parses argv[1..argc-1] into `request`. Returns false with one line in
// `error` at the first unknown option, missing or unwanted value, value the
// row refuses, or operand (the programs that use these tables take none).
template <typename Request>
bool parse_long_options(const LongOption<Request>* rows, size_t count, int argc,
                        const char* const* argv, Request* request, OptionError* error) {
    using namespace long_options_detail;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (strcmp(argument, "--") == 0) {
            if (i + 1 < argc)
                snprintf(error->text, sizeof error->text, "unexpected argument '%s'", argv[i + 1]);
            return i + 1 >= argc;
        }
        const LongOption<Request>* row = nullptr;
        const char* value = nullptr;
        if (strncmp(argument, "--", 2) == 0) {
            const char* equals = strchr(argument, '=');
            const size_t length = equals ? static_cast<size_t>(equals - argument) : strlen(argument);
            row = find_long(rows, count, argument, length);
            if (row == nullptr) {
                snprintf(error->text, sizeof error->text, "unrecognized option '%.*s'",
                         static_cast<int>(length), argument);
                return false;
            }
            if (equals != nullptr && row->argument == nullptr) {
                snprintf(error->text, sizeof error->text, "option '%s' doesn't allow an argument",
                         row->long_form);
                return false;
            }
            if (equals != nullptr) value = equals + 1;
        } else if (argument[0] == '-' && argument[1] != '\0' &&
                   (row = find_short(rows, count, argument)) != nullptr) {
            // A short form as a whole word (also one longer than "-x").
        } else if (argument[0] == '-' && argument[1] != '\0') {
            // Short options without a value may be bundled: "-sj".
            for (;;) {
                char form[3] = {'-', argument[1], '\0'};
                row = find_short(rows, count, form);
                if (row == nullptr) {
                    snprintf(error->text, sizeof error->text, "invalid option -- '%c'", argument[1]);
                    return false;
                }
                if (row->argument != nullptr || argument[2] == '\0') break;
                if (!apply_row(*row, request, nullptr, error)) return false;
                ++argument;
            }
            if (argument[2] != '\0') value = argument + 2;
        } else {
            snprintf(error->text, sizeof error->text, "unexpected argument '%s'", argument);
            return false;
        }
        if (row->argument != nullptr && value == nullptr) {
            if (i + 1 >= argc) {
                snprintf(error->text, sizeof error->text, "option '%s' requires an argument",
                         row->long_form);
                return false;
            }
            value = argv[++i];
        }
        if (!apply_row(*row, request, value, error)) return false;
    }
    return true;
}

// Writes the option listing of a --help text: one row per option, the
// forms in a column of `width` characters, the help behind it.
template <typename Request>
void print_long_options(FILE* out, const LongOption<Request>* rows, size_t count, int width) {
    for (size_t i = 0; i < count; ++i) {
        const LongOption<Request>& row = rows[i];
        char forms[96];
        snprintf(forms, sizeof forms, "%s%s%s%s%s", row.short_form ? row.short_form : "    ",
                 row.short_form ? ", " : "", row.long_form, row.argument ? " " : "",
                 row.argument ? row.argument : "");
        fprintf(out, "  %-*s %s\n", width, forms, row.help);
    }
}
