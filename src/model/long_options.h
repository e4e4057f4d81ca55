// The GNU-style loop over switch declarations (model/switches.h): the
// parser and the --help listing of a program whose options are declared
// as SwitchDeclaration rows with a long form each. A row's handler
// returning kStop refuses the value; `argument` says whether the switch
// takes one.
//
// Accepted forms: "--name", "--name=VALUE", "--name VALUE", "-x",
// "-x VALUE", "-xVALUE", bundled short options "-xy"; "--" ends the
// options.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

#include "model/switches.h"

// What went wrong with a command line, as one line for standard error.
struct OptionError {
    char text[256] = {};
};

template <typename Request>
using LongOptionRows = std::span<const SwitchDeclaration<std::type_identity_t<Request>>>;

namespace long_options_detail {

template <typename Request>
const SwitchDeclaration<Request>* find_long(LongOptionRows<Request> rows, const char* name,
                                            size_t length) {
    for (const SwitchDeclaration<Request>& row : rows) {
        const char* form = row.option.long_switch;
        if (strlen(form) == length && strncmp(form, name, length) == 0) return &row;
    }
    return nullptr;
}

template <typename Request>
const SwitchDeclaration<Request>* find_short(LongOptionRows<Request> rows, const char* argument) {
    for (const SwitchDeclaration<Request>& row : rows) {
        const char* form = row.option.short_switch;
        if (form != nullptr && strcmp(form, argument) == 0) return &row;
    }
    return nullptr;
}

// Hands the switch its value as the argument behind it, as qzadm's loop
// would, whether it came as "--x=v", "-xv" or "--x v".
template <typename Request>
bool apply_row(const SwitchDeclaration<Request>& row, Request* request, const char* value,
               OptionError* error) {
    const char* const words[] = {row.option.long_switch, value};
    if (row.take(*request, SwitchArgs{value ? 2 : 1, words, 0, row.option.code}) != kStop)
        return true;
    snprintf(error->text, sizeof error->text, "invalid argument '%s' for '%s'", value ? value : "",
             row.option.long_switch);
    return false;
}

}  // namespace long_options_detail

// Parses argv[1..argc-1] into `request`. Returns false with one line in
// `error` at the first unknown option, missing or unwanted value, value the
// row refuses, or operand. A program that takes operands passes `operands`:
// every argument that is no option ("-" alone among them) and everything
// behind "--" is added to it, in order.
template <typename Request>
bool parse_long_options(LongOptionRows<Request> rows, int argc, const char* const* argv,
                        Request* request, OptionError* error,
                        std::vector<const char*>* operands = nullptr) {
    using namespace long_options_detail;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (strcmp(argument, "--") == 0) {
            if (operands != nullptr) {
                operands->insert(operands->end(), argv + i + 1, argv + argc);
                return true;
            }
            if (i + 1 < argc)
                snprintf(error->text, sizeof error->text, "unexpected argument '%s'", argv[i + 1]);
            return i + 1 >= argc;
        }
        if (operands != nullptr && (argument[0] != '-' || argument[1] == '\0')) {
            operands->push_back(argument);
            continue;
        }
        const SwitchDeclaration<Request>* row = nullptr;
        const char* value = nullptr;
        if (strncmp(argument, "--", 2) == 0) {
            const char* equals = strchr(argument, '=');
            const size_t length = equals ? static_cast<size_t>(equals - argument) : strlen(argument);
            row = find_long<Request>(rows, argument, length);
            if (row == nullptr) {
                snprintf(error->text, sizeof error->text, "unrecognized option '%.*s'",
                         static_cast<int>(length), argument);
                return false;
            }
            if (equals != nullptr && row->argument == nullptr) {
                snprintf(error->text, sizeof error->text, "option '%s' doesn't allow an argument",
                         row->option.long_switch);
                return false;
            }
            if (equals != nullptr) value = equals + 1;
        } else if (argument[0] == '-' && argument[1] != '\0' &&
                   (row = find_short<Request>(rows, argument)) != nullptr) {
            // A short form as a whole word (also one longer than "-x").
        } else if (argument[0] == '-' && argument[1] != '\0') {
            // Short options without a value may be bundled: "-sj".
            for (;;) {
                char form[3] = {'-', argument[1], '\0'};
                row = find_short<Request>(rows, form);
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
                         row->option.long_switch);
                return false;
            }
            value = argv[++i];
        }
        if (!apply_row(*row, request, value, error)) return false;
    }
    return true;
}

// Writes the option listing of a --help text: one row per option, the
// forms in a column of `width` characters, the description behind it.
template <typename Request>
void print_long_options(FILE* out, LongOptionRows<Request> rows, int width) {
    for (const SwitchDeclaration<Request>& row : rows) {
        const char* short_form = row.option.short_switch;
        char forms[96];
        snprintf(forms, sizeof forms, "%s%s%s%s%s", short_form ? short_form : "    ",
                 short_form ? ", " : "", row.option.long_switch, row.argument ? " " : "",
                 row.argument ? row.argument : "");
        fprintf(out, "  %-*s %s\n", width, forms, row.option.description);
    }
}
