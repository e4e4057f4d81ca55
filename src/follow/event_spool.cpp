#include "follow/event_spool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "platform/follow_spool.h"

namespace {

// Escaping control bytes keeps a newline out of a record's text, where it would split the line.
// Escaping "%" itself means a literal "%" is never read back as an escape.
bool escaped(unsigned char c) { return c < 32 || c == 127 || c == '%'; }

void append_text(std::string* record, const char* text) {
    // For example, a tab (9) is written as "%09" and "%" as "%25".
    static const char kHex[] = "0123456789ABCDEF";
    for (const char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (!escaped(c)) {
            *record += *p;
            continue;
        }
        *record += '%';
        *record += kHex[c >> 4];
        *record += kHex[c & 15];
    }
}

void read_text(const char* p, const char* end, Event* event) {
    size_t n = 0;
    // Stops at 255 characters so the terminator fits. A "%" with fewer than two bytes after it on
    // the line is kept as it is.
    while (p < end && n + 1 < sizeof event->text) {
        if (*p == '%' && end - p >= 3) {
            char hex[3] = {p[1], p[2], '\0'};
            event->text[n++] = static_cast<char>(strtoul(hex, nullptr, 16));
            p += 3;
        } else {
            event->text[n++] = *p++;
        }
    }
    event->text[n] = '\0';
}

// One E record's fields (after "E "); false when the line is not whole.
bool read_taken(const char* p, const char* end, SpooledEvent* out) {
    char* next = nullptr;
    unsigned long fields[11];
    // Eleven numbers (group, event number, priority and eight arguments) must each be followed by
    // a blank inside the line; the last blank is the one before the text.
    for (unsigned long& f : fields) {
        f = strtoul(p, &next, 10);
        if (next == p || next >= end || *next != ' ') return false;
        p = next + 1;
    }
    memset(&out->event, 0, sizeof out->event);
    out->group_id = static_cast<int>(fields[0]);
    out->event.event_number = static_cast<uint32_t>(fields[1]);
    out->event.priority = static_cast<int>(fields[2]);
    for (int i = 0; i < kEventArguments; ++i)
        out->event.arguments[i] = static_cast<uint32_t>(fields[3 + i]);
    read_text(p, end, &out->event);
    return true;
}

}  // namespace

int spool_taken(GroupSpool* spool, const Event& event, int group_id) {
    if (spool->file == nullptr) return 0;
    char head[160];
    int n = snprintf(head, sizeof head, "E %d %u %d", group_id, event.event_number,
                     event.priority);
    std::string record(head, static_cast<size_t>(n));
    for (uint32_t a : event.arguments) record += " " + std::to_string(a);
    record += ' ';
    append_text(&record, event.text);
    record += '\n';
    follow_spool_append(spool->file, record.data(), record.size());
    // Ordinals start at 1 after a clear and continue after those spool_pending counted.
    return ++spool->taken;
}

void spool_done(GroupSpool* spool, int taken_number) {
    if (spool->file == nullptr) return;
    char record[32];
    int n = snprintf(record, sizeof record, "D %d\n", taken_number);
    follow_spool_append(spool->file, record, static_cast<size_t>(n));
}

void spool_clear(GroupSpool* spool) {
    if (spool->file == nullptr) return;
    follow_spool_clear(spool->file);
    spool->taken = 0;
}

std::vector<SpooledEvent> spool_pending(GroupSpool* spool) {
    std::vector<SpooledEvent> taken;
    std::set<int> done;
    if (spool->file == nullptr) return taken;
    const std::string records = follow_spool_records(spool->file);
    // Only whole lines count: a record cut short by a kill was never
    // followed by anything that acted on it.
    for (size_t at = 0, end; (end = records.find('\n', at)) != std::string::npos; at = end + 1) {
        const char* line = records.data() + at;
        const char* line_end = records.data() + end;
        SpooledEvent e;
        if (line_end - line > 2 && line[0] == 'E' && line[1] == ' ' &&
            read_taken(line + 2, line_end, &e))
            taken.push_back(e);
        else if (line_end - line > 2 && line[0] == 'D' && line[1] == ' ')
            done.insert(atoi(line + 2));
    }
    std::vector<SpooledEvent> pending;
    for (size_t i = 0; i < taken.size(); ++i)
        if (done.count(static_cast<int>(i) + 1) == 0) pending.push_back(taken[i]);
    spool->taken = static_cast<int>(taken.size());
    return pending;
}

char* spool_landing(GroupSpool* spool) {
    static char own[kSpoolLandingBytes];
    // A single static buffer serves every spool that has no file.
    return spool->file != nullptr ? follow_spool_landing(spool->file) : own;
}
