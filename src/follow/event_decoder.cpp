/*
 * Parses one event message into an Event: a number ending at ':', flags in "[...]", the event
 * number in "(...)", a two-letter severity, text up to a '.', then kEventArguments numbers in
 * parentheses. Each reader starts where the last one stopped and returns the position behind what
 * it took, or null after printing why. decode_event_message stops at the first null and returns 0,
 * else 1. A cut message may lack the '.' and its later arguments.
 */
#include "follow/event_decoder.h"

#include <cstring>

#include "text/console.h"
#include "platform/warning.h"

namespace {

// Only '0' to '9'; a sign is never accepted.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The two ways a digit field can be broken, as printed for that field.
struct FieldMessages {
    const char* invalid_digit;
    const char* no_trailing;
};

// A digit field ended by `close`: its value (wrapping past 32 bits) and
// the position behind `close`, or null after the field's message.
const char* read_digits(const char* p, char close, const FieldMessages& m, uint32_t* value) {
    // Example: "12:" with close ':' gives 12 and the position behind the colon; "1a:" prints
    // invalid_digit; "12" alone prints no_trailing; an empty field ":" gives 0.
    uint32_t v = 0;
    for (; *p != close; ++p) {
        if (*p == '\0') {
            qz_print_text(m.no_trailing);
            return nullptr;
        }
        if (!is_digit(*p)) {
            qz_print_text(m.invalid_digit);
            return nullptr;
        }
        v = v * 10u + static_cast<uint32_t>(*p - '0');
    }
    if (value != nullptr) *value = v;
    return p + 1;
}

// strchr skips any characters before c unchecked and gives null when c is absent.
const char* skip_to(const char* p, char c) { return strchr(p, c); }

const char* skip_spaces(const char* p) {
    while (*p == ' ') ++p;
    return p;
}

// The first number and flags are checked but dropped; only the event number is stored. For
// "7:[0](42) ..." event_number becomes 42.
const char* read_header(const char* p, Event* event) {
    p = read_digits(p, ':',
                    {"can't parse sequence number invalid digit\n",
                     "can't parse sequence number no trailing \":\"\n"},
                    nullptr);
    if (p == nullptr) return nullptr;
    p = skip_to(p, '[');
    if (p == nullptr) {
        qz_printf("can't parse flags no initial \"[\"\n");
        return nullptr;
    }
    p = read_digits(p + 1, ']',
                    {"can't parse flags invalid digit\n", "can't parse flags no trailing \"]\"\n"},
                    nullptr);
    if (p == nullptr) return nullptr;
    p = skip_to(p, '(');
    if (p == nullptr) {
        qz_printf("can't parse error number no initial \"(\"\n");
        return nullptr;
    }
    return read_digits(p + 1, ')',
                       {"can't parse error number invalid digit\n",
                        "can't parse error number no trailing \")\"\n"},
                       &event->event_number);
}

const char* read_severity(const char* p, Event* event) {
    // The matching code's index becomes priority, in priority_name's order: "WA" gives 2,
    // "Warning".
    static const char* const kCodes[] = {"VL", "IN", "WA", "CR", "LG"};
    p = skip_spaces(p);
    for (int i = 0; i < 5; ++i) {
        if (p[0] == kCodes[i][0] && p[1] == kCodes[i][1]) {
            event->priority = i;
            return p + 2;
        }
    }
    // The text may end inside the code: only the characters there are shown.
    char shown[3] = {p[0], p[0] != '\0' ? p[1] : '\0', '\0'};
    qz_printf("can't parse severity %s\n", shown);
    return nullptr;
}

// The text of a message cut inside it: as much as fits before the mark.
void copy_cut_text(const char* p, Event* event) {
    // Room is kept for the mark and its terminator, both copied behind the text.
    constexpr size_t kMarkLength = sizeof kTextCutMark - 1;
    size_t length = strlen(p);
    if (length > kEventTextRoom - 1 - kMarkLength) length = kEventTextRoom - 1 - kMarkLength;
    memcpy(event->text, p, length);
    memcpy(event->text + length, kTextCutMark, kMarkLength + 1);
}

// Text runs to the first '.' and is cut to kEventTextRoom - 1 characters. With was_cut and no '.',
// copy_cut_text takes the rest and the returned position is the terminator.
const char* read_text(const char* p, Event* event, bool was_cut) {
    p = skip_spaces(p);
    const char* end = strchr(p, '.');
    if (end == nullptr && was_cut) {
        copy_cut_text(p, event);
        return p + strlen(p);
    }
    if (end == nullptr) {
        qz_printf("can't parse event missing \".\"\n");
        return nullptr;
    }
    size_t length = static_cast<size_t>(end - p);
    if (length > kEventTextRoom - 1) length = kEventTextRoom - 1;
    memcpy(event->text, p, length);
    event->text[length] = '\0';
    return end + 1;
}

const char* read_arguments(const char* p, Event* event, bool was_cut) {
    // Each argument is "(digits)", with anything before its '(' skipped; "()" gives 0 and " (3)
    // (17)" gives 3 and 17.
    for (int i = 0; i < kEventArguments; ++i) {
        // The arguments a cut took away stay 0.
        if (was_cut && strchr(p, ')') == nullptr) return p;
        p = skip_to(p, '(');
        if (p == nullptr) {
            qz_printf("can't parse argument missing initial \"(\"\n");
            return nullptr;
        }
        uint32_t v = 0;
        for (++p; is_digit(*p); ++p) v = v * 10u + static_cast<uint32_t>(*p - '0');
        if (*p != ')') {
            qz_printf("can't parse argument missing trailing \")\"\n");
            return nullptr;
        }
        event->arguments[i] = v;
        ++p;
    }
    return p;
}

}  // namespace

int decode_event_message(const char* message, Event* event, bool was_cut) {
    // Clearing first leaves every field a failed or cut decode never reaches at 0.
    memset(event, 0, sizeof *event);
    const char* p = read_header(message, event);
    if (p != nullptr) p = read_severity(p, event);
    if (p != nullptr) p = read_text(p, event, was_cut);
    if (p != nullptr) p = read_arguments(p, event, was_cut);
    if (p != nullptr && was_cut)
        qz_alert("event %u: message cut at %zu characters, the room for it",
                 event->event_number, strlen(message));
    return p != nullptr ? 1 : 0;
}

// Priorities outside 0 to 4 name "Unknown".
const char* priority_name(int priority) {
    static const char* const kNames[] = {"Very Low", "Informational", "Warning",
                                         "Critical", "Fatal",         "Unknown"};
    if (priority < 0 || priority > 5) return "Unknown";
    return kNames[priority];
}
