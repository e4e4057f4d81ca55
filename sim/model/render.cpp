// The model rendered as the core configuration string: one line per
// record, each a run of "TAG: value" words.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "sim/model/fields.h"
#include "sim/model/model.h"
#include "sim/rules/reshape.h"

namespace qzsim {

namespace {

// The tool's tokenizer keeps at most this many characters of a text.
constexpr size_t kTokenChars = 119;

// One line of the text, appended to the text as it is written.
class Line {
public:
    explicit Line(std::string* text) : text_(*text), start_(text->size()) {}
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    // A word of the simulator's own, at most kTokenChars long.
    Line& word(std::string_view w) {
        text_.append(w.substr(0, kTokenChars));
        return *this;
    }
    // "TAG: ", after a blank unless it starts the line.
    Line& tag(const char* t) {
        if (text_.size() != start_) text_ += ' ';
        text_ += t;
        text_ += ": ";
        return *this;
    }
    Line& letter(char c) {
        text_ += c;
        return *this;
    }
    Line& dec(long long v) { return format("%lld", v); }
    Line& dec(unsigned long long v) { return format("%llu", v); }
    Line& dec(int v) { return dec(static_cast<long long>(v)); }
    Line& dec(unsigned v) { return dec(static_cast<unsigned long long>(v)); }
    Line& dec(long v) { return dec(static_cast<long long>(v)); }
    Line& dec(unsigned long v) { return dec(static_cast<unsigned long long>(v)); }
    // Lower-case hex digits, no padding.
    Line& hex(uint64_t v) { return format("%" PRIx64, v); }
    // Lower-case hex digits, zero-padded to 12.
    Line& hex12(uint64_t v) { return format("%012" PRIx64, v); }
    Line& percent(double v) { return format("%.2f", v); }

    // A text value as one token. The tool's tokenizer splits at blanks and
    // line breaks unless the text is enclosed in carets, drops a leading
    // "{", and keeps at most 119 characters; so texts that are empty, hold
    // a separator or start with "{" are enclosed, carets (which can't be
    // enclosed) become "_", and longer texts are cut.
    Line& text(std::string_view value) {
        std::string token(value.substr(0, kTokenChars));
        std::replace(token.begin(), token.end(), kTextEnclosure, '_');
        const bool enclose = token.empty() || token[0] == '{' ||
                             token.find_first_of(" \r\n") != std::string::npos;
        if (enclose) text_ += kTextEnclosure;
        text_ += token;
        if (enclose) text_ += kTextEnclosure;
        return *this;
    }

private:
    template <class... Args>
    Line& format(const char* form, Args... args) {
        char room[400];  // "%.2f" of the largest double: 309 digits and a few more
        const int n = snprintf(room, sizeof room, form, args...);
        if (n > 0) text_.append(room, std::min(static_cast<size_t>(n), sizeof room - 1));
        return *this;
    }

    std::string& text_;
    const size_t start_;  // where the line begins in the text
};

// The value of the field of row `f` as the configuration text shows it:
// numbers of the library's own in hex, flags as Y or N.
template <class Rec>
void field_value(Line& out, const Rec& rec, const Field<Rec>& f) {
    switch (f.kind) {
        case K::kWhole: out.dec(rec.*f.whole); return;
        case K::kCount:
        case K::kHex64: out.word("0x").hex(rec.*f.count); return;
        case K::kCount32:
        case K::kHex32: out.word("0x").hex(rec.*f.count32); return;
        case K::kText: out.text(rec.*f.text); return;
        case K::kFlag: out.letter(rec.*f.flag ? 'Y' : 'N'); return;
        case K::kTime: out.dec(static_cast<long long>(rec.*f.time)); return;
        case K::kSeconds: out.percent(rec.*f.seconds); return;
    }
}

// "TAG: value" for each of `tags`, from the row of `rows` with that tag.
template <class Rec, size_t N>
void show(Line& out, const Rec& rec, const Field<Rec> (&rows)[N],
          std::initializer_list<const char*> tags) {
    for (const char* t : tags)
        for (const Field<Rec>& f : rows)
            if (f.tag != nullptr && strcmp(f.tag, t) == 0) {
                field_value(out.tag(t), rec, f);
                break;
            }
}

// The text as it is written, a line at a time.
class ConfigWriter {
public:
    Line line() { return Line(&text_); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

void render_controllers(const SimModel& model, ConfigWriter& w) {
    for (size_t i = 0; i < model.controllers.size(); ++i) {
        const SimController& c = model.controllers[i];
        Line head = w.line();
        head.word("CO: ").dec(i).word(" GE: 0x0");
        show(head, c, kControllerFields, {"NM", "BN"});
        head.letter('\n');
        Line out = w.line();
        show(out, c, kControllerFields, {"CD", "CN", "CSN", "BB", "MX", "NP", "VI", "DI"});
        out.letter('\n');
    }
}

// The controller core reports itself as a PD record of type Core with disk
// number 0, ahead of the disks. Returns the next PD number.
int render_core(const SimModel& model, ConfigWriter& w) {
    if (model.controllers.empty()) return 0;
    const SimController& c = model.controllers[0];
    Line out = w.line();
    out.word("PD: 0 TY: Core ST: NORMAL ID: 0x").hex(model.core_id);
    out.word(" NM: QZCORE").dec(c.number);
    out.word(" CD: ").dec(c.number).word(" CH: 0 RT: 0 HD: 0 FE: 0x0 GS: N SI: 0x0 LS: 0x0 TS: 0x0");
    out.word(" MO: ").text(c.model).word(" SN: ").hex12(c.serial);
    out.word(" FW: ").text(c.bios).word(" PT: 0x0\n");
    return 1;
}

void render_disks(const SimModel& model, int pd, ConfigWriter& w) {
    const std::vector<DiskSpace> spaces = disk_spaces(model);
    for (size_t i = 0; i < model.disks.size(); ++i) {
        const SimDisk& d = model.disks[i];
        const DiskSpace& space = spaces[i];
        const uint32_t features = (d.write_cache ? kFeatureWriteCache : 0u) |
                                  (d.read_cache ? kFeatureReadCache : 0u) |
                                  (d.smart_poll ? kFeatureSmartPoll : 0u);
        Line out = w.line();
        out.word("PD: ").dec(pd++);
        show(out, d, kDiskFields, {"TY", "ST", "ID", "NM", "CD", "CH", "RT", "HD"});
        out.word(" FE: 0x").hex(features);
        show(out, d, kDiskFields, {"GS", "SI"});
        out.word(" LS: 0x").hex(space.largest_free_sectors).word(" TS: 0x").hex(space.free_sectors);
        show(out, d, kDiskFields, {"MO", "SN", "FW", "PT"});
        out.letter('\n');
    }
}

// What every layout record of an array shows alike.
struct ArrayFacts {
    // The OS device name: none for a hidden array, else the one the group
    // lists, else "Disk<derived_os_number>".
    bool hidden = false;
    const std::string* listed_os_name = nullptr;
    int derived_os_number = 0;
    const std::string* task_type = nullptr;  // null: NOT_ACTIVE
    const char* task_state = "IDLE";
    const char* task_status = "NONE";
    double percent = 0;
    int priority = 0;
    uint64_t copy_from = 0, copy_to = 0;
    uint32_t attributes = 0;
};

// `derived` is the array's derived OS device number, or -1 when it is
// still to be counted.
void array_facts(const SimModel& model, const SimArray& a, const Json* os_devices, int64_t now,
                 int derived, ArrayFacts& f) {
    f.hidden = a.hidden;
    if (!a.hidden) {
        if (os_devices != nullptr && os_devices->is_object()) {
            const auto found = os_devices->find(std::to_string(a.number));
            if (found != os_devices->end()) f.listed_os_name = &found->get_ref<const std::string&>();
        }
        if (f.listed_os_name == nullptr)
            f.derived_os_number = derived >= 0 ? derived : derived_os_device_number(model, a);
    }
    if (a.task) {
        f.task_type = &a.task->type;
        f.task_state = a.task->paused ? "PAUSED" : "ACTIVE";
        f.task_status = a.task->paused ? "PAUSED" : "RUNNING";
        f.percent = task_percent(*a.task, now);
        f.priority = a.task->priority;
        if (const SimArray* from = find_array(model, a.task->copy_from)) f.copy_from = from->id;
        if (const SimArray* to = find_array(model, a.task->copy_to)) f.copy_to = to->id;
    }
    f.attributes = (a.hidden ? kAttrHidden : 0u) | (a.scan ? kAttrScan : 0u);
}

void render_layout(const SimArray& a, const SimLayout& l, const ArrayFacts& f, int ld,
                   ConfigWriter& w) {
    Line out = w.line();
    out.word("LD: ").dec(ld).word(" ST: ").text(l.state.empty() ? a.state : l.state);
    show(out, a, kArrayFields, {"ID", "NM"});
    out.word(" OSN: ");
    if (f.hidden) {
        out.text(std::string_view());
    } else if (f.listed_os_name != nullptr) {
        out.text(*f.listed_os_name);
    } else {
        out.word(kDerivedOsDevicePrefix).dec(f.derived_os_number);  // never enclosed, never cut
    }
    out.word(" RT: 2");
    show(out, a, kArrayFields, {"HD"});
    out.word(" SI: 0x").hex(layout_capacity(l));
    show(out, l, kLayoutFields, {"1ST", "2ND"});
    show(out, a, kArrayFields, {"CA"});
    show(out, l, kLayoutFields, {"TY"});
    out.word(" GE: 0x1 TPST: ").word(f.task_state).word(" TPSI: NONE TPC: ").percent(f.percent);
    out.word(" TP: ").dec(f.priority).word(" TTY: ");
    if (f.task_type != nullptr) {
        out.text(*f.task_type);
    } else {
        out.word("NOT_ACTIVE");
    }
    out.word(" TST: ").word(f.task_status);
    show(out, a, kArrayFields, {"DS"});
    out.word(" PRE: 0 AT: 0x").hex(f.attributes);
    show(out, a, kArrayFields, {"RC"});
    out.word(" CF: 0x").hex(f.copy_from).word(" CT: 0x").hex(f.copy_to);
    show(out, a, kArrayFields, {"DP"});
    out.letter('\n');
}

// The id of disk `number`, 0 when there is none. Disks are mostly listed
// by number from 1, so its place is looked at here before find_disk.
uint64_t disk_id(const SimModel& model, int number) {
    const size_t at = static_cast<size_t>(number) - 1;
    if (at < model.disks.size() && model.disks[at].number == number) return model.disks[at].id;
    const SimDisk* d = find_disk(model, number);
    return d != nullptr ? d->id : 0;
}

void render_elements(const SimModel& model, const SimLayout& l, ConfigWriter& w) {
    for (size_t e = 0; e < l.members.size(); ++e) {
        const SimMember& m = l.members[e];
        Line out = w.line();
        out.word("LE: ").dec(e).word(" RT: 1");
        show(out, m, kMemberFields, {"HD"});
        out.word(" ID: 0x").hex(disk_id(model, m.disk));
        show(out, m, kMemberFields, {"SO", "SS"});
        out.word(" DO: 0x0 DS: 0x0");
        if (!m.error.empty()) show(out, m, kMemberFields, {"ER"});  // only a failed member's
        out.letter('\n');
    }
}

void render_spares(const SimModel& model, const SimArray& a, ConfigWriter& w) {
    for (size_t s = 0; s < a.spares.size(); ++s) {
        Line out = w.line();
        out.word("SP: ").dec(s).word(" RT: 1 HD: ").dec(a.spares[s]);
        out.word(" ID: 0x").hex(disk_id(model, a.spares[s])).letter('\n');
    }
}

// Whether the arrays are listed by number, each after a smaller one.
bool listed_by_number(const SimModel& model) {
    return std::adjacent_find(model.arrays.begin(), model.arrays.end(),
                              [](const SimArray& a, const SimArray& b) {
                                  return a.number >= b.number;
                              }) == model.arrays.end();
}

// Per array an LD: record per layout, each followed by its elements, and
// the dedicated spares after the first layout's elements.
//
// Arrays are mostly listed by number: then an array's derived OS device
// number counts the visible arrays listed before it, and is found as the
// arrays go by instead of by a pass over the group per array.
void render_arrays(const SimModel& model, const Json* os_devices, int64_t now, ConfigWriter& w) {
    const bool by_number = listed_by_number(model);
    int visible = 0;  // of the arrays before `a`
    int ld = 0;
    for (const SimArray& a : model.arrays) {
        const int derived = by_number ? visible : -1;
        visible += !a.hidden && !a.removed;
        if (a.removed) continue;           // off-line arrays are out of the configuration
        if (awaiting_rescan(a)) continue;  // a split-off half, until a rescan
        ArrayFacts facts;
        array_facts(model, a, os_devices, now, derived, facts);
        for (size_t li = 0; li < a.layouts.size(); ++li) {
            render_layout(a, a.layouts[li], facts, ld, w);
            render_elements(model, a.layouts[li], w);
            if (li == 0) render_spares(model, a, w);
        }
        ++ld;
    }
}

void render_all(const SimModel& model, const Json* os_devices, int64_t now, ConfigWriter& w) {
    render_controllers(model, w);
    render_disks(model, render_core(model, w), w);
    render_arrays(model, os_devices, now, w);
    w.line().word("Done:\n");
}

}  // namespace

std::string render_config(const SimModel& model, const Json* os_devices, int64_t now) {
    ConfigWriter w;
    render_all(model, os_devices, now, w);
    return w.text();
}

void render_config(const SimModel& model, const Json* os_devices, int64_t now, char* buffer,
                   size_t size) {
    if (buffer == nullptr || size == 0) return;
    snprintf(buffer, size, "%s", render_config(model, os_devices, now).c_str());
}

}  // namespace qzsim
