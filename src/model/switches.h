// Switch declarations: one row per switch of a command, holding its option
// row (short and long form, code, description), the handler that takes its
// value into the command's request and, for a switch read GNU-style, the
// name of the value it takes. The option table the lookup reads is made
// from the same rows, so a switch is declared once. Two loops read these
// rows: parse_switches below (qzadm's commands: exact words, the seen
// table, each handler takes its own values) and parse_long_options in
// model/long_options.h (qzstat: GNU style).
#pragma once

#include <array>
#include <cstddef>

#include "model/options.h"
#include "text/console.h"

// A handler's result when the switch ends the command (it has said why).
constexpr int kStop = -1;

// The argument a handler is called for: the switch at `at` of `args`.
// The GNU-style loop hands the switch and its value as a list of their own,
// so value() is the value however it was written.
struct SwitchArgs {
    int count;
    const char* const* args;
    int at;
    int code;  // the matched row's code
    bool has_value() const { return at + 1 < count; }
    const char* value() const { return at + 1 < count ? args[at + 1] : nullptr; }
    const char* text() const { return args[at]; }
};

// One switch: its option row and its handler, which returns the arguments
// used (the switch included) or kStop. `argument` names the value of a
// switch read GNU-style ("N", "DIR"), for the loop and the help; null for
// none, and for qzadm's switches, whose handlers take their values
// themselves.
template <typename Request>
struct SwitchDeclaration {
    OptionEntry option;
    int (*take)(Request& r, const SwitchArgs& a);
    const char* argument = nullptr;
};

// The handler of a switch that takes no value and sets one field:
// set_switch<&Request::field, value>.
template <typename T>
struct FieldOwner;
template <typename Owner, typename Field>
struct FieldOwner<Field Owner::*> {
    using type = Owner;
};
template <auto Field, auto Value>
int set_switch(typename FieldOwner<decltype(Field)>::type& r, const SwitchArgs&) {
    r.*Field = Value;
    return 1;
}

// The option rows of a declaration list (of switches or commands), for the
// lookup.
template <typename Declaration, size_t N>
constexpr std::array<OptionEntry, N> option_rows(const std::array<Declaration, N>& d) {
    std::array<OptionEntry, N> rows{};
    for (size_t i = 0; i < N; ++i) rows[i] = d[i].option;
    return rows;
}

template <size_t N>
constexpr OptionTable option_table(const std::array<OptionEntry, N>& rows, int no_match) {
    return {rows.data(), static_cast<int>(N), no_match};
}

// Two declaration lists as one, in order.
template <typename T, size_t N, size_t M>
constexpr std::array<T, N + M> joined(const std::array<T, N>& a, const std::array<T, M>& b) {
    std::array<T, N + M> all{};
    for (size_t i = 0; i < N; ++i) all[i] = a[i];
    for (size_t i = 0; i < M; ++i) all[N + i] = b[i];
    return all;
}

// The arguments left to right, each looked up in `table` (with the seen
// table emptied first) and taken by its row's handler. Returns `count` once
// all are taken, the place of the first argument no row matches, or kStop
// once a handler or the lookup stopped.
template <typename Request, size_t N>
int take_switches(const std::array<SwitchDeclaration<Request>, N>& declarations,
                  const OptionTable& table, Request& r, int count, const char* const* args) {
    clear_seen_options();
    int i = 0;
    while (i < count) {
        const int code = option_lookup(&table, args[i]);
        if (code == kOptionDuplicate) return kStop;  // the lookup has said why
        const SwitchDeclaration<Request>* row = nullptr;
        for (const SwitchDeclaration<Request>& d : declarations)
            if (d.option.code == code) row = &d;
        if (row == nullptr) return i;
        const int used = row->take(r, SwitchArgs{count, args, i, code});
        if (used == kStop) return kStop;
        i += used;
    }
    return count;
}

// The shared parse loop over take_switches: an unknown switch prints
// `unknown` with the argument. False once a handler, the lookup or an
// unknown switch stopped.
template <typename Request, size_t N>
bool parse_switches(const std::array<SwitchDeclaration<Request>, N>& declarations,
                    const OptionTable& table, const char* unknown, Request& r, int count,
                    const char* const* args) {
    const int at = take_switches(declarations, table, r, count, args);
    if (at >= 0 && at < count) qz_printf_dynamic(unknown, args[at]);
    return at == count;
}

// The same for a command that answers an unknown switch with more than a
// line: `unknown` gets the argument and says why.
template <typename Request, size_t N>
bool parse_switches(const std::array<SwitchDeclaration<Request>, N>& declarations,
                    const OptionTable& table, void (*unknown)(const SwitchArgs&), Request& r,
                    int count, const char* const* args) {
    const int at = take_switches(declarations, table, r, count, args);
    if (at >= 0 && at < count) unknown(SwitchArgs{count, args, at, table.no_match});
    return at == count;
}
