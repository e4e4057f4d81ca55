// The event message: the text the library returns for one event, and its
// decoded fields.
//
//   SEQ:...[FLAGS]...(NUMBER) SV text.(A1)(A2)(A3)(A4)(A5)(A6)(A7)(A8)
//
// SEQ, FLAGS, NUMBER and the arguments are decimal digits (none read as
// 0); SV is one of VL, IN, WA, CR, LG; the text runs up to the first ".".
#pragma once

#include <cstdint>

constexpr int kEventTextRoom = 256;
constexpr int kEventArguments = 8;

constexpr int kPriorityCritical = 3;
constexpr int kPriorityFatal = 4;

struct Event {
    uint32_t event_number;
    int priority;  // 0 very low .. 4 fatal
    char text[kEventTextRoom];
    uint32_t arguments[kEventArguments];
};

// Decodes `message` into *event. Returns 1, or 0 after printing the first
// decoding error. A text longer than 255 characters is cut to 255.
// A message that `was_cut` by the room it was read into may end inside its
// text or its arguments: it is taken with its text cut (ending in
// kTextCutMark), the arguments it lost read as 0, and a line on standard
// error and in the system log says so.
int decode_event_message(const char* message, Event* event, bool was_cut = false);

constexpr char kTextCutMark[] = " [cut]";

// "Very Low", "Informational", "Warning", "Critical", "Fatal", and
// "Unknown" for any other value.
const char* priority_name(int priority);
