/*
 * Renders the collected state as Prometheus text exposition. Every metric is declared once in a
 * table of name, type and help, and families() turns that table into one Family per Metric,
 * indexed by the enum. stat_prometheus writes the global series, then add_group walks each read
 * group through add_controllers, add_disk, add_missing_disks and add_array, which append series
 * lines to the matching Family's text. Labels are escaped by append_label_value and numbers are
 * formatted by append_number. The families are joined only at the end, each after its HELP and
 * TYPE lines, so a metric's series stay together whatever order they were added in.
 */
#include "stat/prometheus_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/queries.h"
#include "report/version_report.h"
#include "stat/stat_words.h"

// Both lists end in nullptr, which is what stops the loop in add_states; every word listed gets a
// series of its own, 0 or 1.
const char* const kDiskStates[] = {"NORMAL", "FAILED", "SmartErr", "OFFLINE", "missing", nullptr};
const char* const kArrayStates[] = {"NORMAL", "DEGRADED", "FAILED", "OFFLINE", nullptr};

namespace {

// Whole numbers below this are written as integers, as "%.17g" writes them.
constexpr double kExactWhole = 1e15;
// Room for one metric's HELP and TYPE lines.
constexpr size_t kHeaderRoom = 256;

using Labels = std::vector<std::pair<const char*, std::string>>;

// One metric: its HELP and TYPE, then its series.
struct Family {
    const char* name;
    const char* type;
    const char* help;
    // The metric's series lines, appended as groups are walked; each line ends in a newline.
    std::string series;
};

// Every metric the program writes, in output order. A metric without a
// series (no arrays, no task) still has its HELP and TYPE lines.
enum Metric {
    // Each value indexes both kMetrics and the vector that families() returns, so the two must
    // keep the same order.
    kUp, kReadError, kBuildInfo, kScrapeDuration, kGroupUp, kControllerInfo, kControllerStat, kDiskInfo,
    kDiskState, kDiskArrayMember, kDiskSize, kDiskFree, kDiskGlobalSpare, kDiskSmartAvailable,
    kDiskSmartExceeded, kDiskSmartValue, kDiskSmartRaw, kDiskTemperature, kArrayInfo, kArrayState,
    kArraySize, kArrayMembers, kArrayMissingMembers, kArraySpares, kArraySpareAvailable, kArrayRedundant,
    kArrayHidden, kArraySystem, kTaskInfo, kTaskProgress, kMetricCount
};

// name, type, help of each Metric, in its order.
struct MetricSpec {
    const char* name;
    const char* type;
    const char* help;
};
// One row per Metric in enum order; the row's position is the Metric's value.
constexpr MetricSpec kMetrics[] = {
    {"qzadm_up", "gauge", "1 when every selected controller group was read, else 0."},
    {"qzadm_read_error_info", "gauge", "Why the controllers could not be read, when qzadm_up is 0; always 1."},
    {"qzadm_build_info", "gauge", "The version of qzadm that wrote the metrics; always 1."},
    {"qzadm_scrape_duration_seconds", "gauge", "Time taken to read the controllers."},
    {"qzadm_group_up", "gauge", "1 when the controller group was read, else 0."},
    {"qzadm_controller_info", "gauge", "Controller model and BIOS version; always 1."},
    {"qzadm_controller_stat_total", "counter",
     "A count from the controller group's statistics (qzadm -M -gs): stat is the line's label, kind "
     "the word after the count; none for a group whose statistics could not be read."},
    {"qzadm_disk_info", "gauge", "Disk model, firmware, serial number and type; always 1."},
    {"qzadm_disk_state", "gauge",
     "Disk state: 1 for the current state, 0 for the others; missing: an array's member disk is gone."},
    {"qzadm_disk_array_member", "gauge", "The disk holds a member of the array; always 1."},
    {"qzadm_disk_size_bytes", "gauge", "Disk capacity."},
    {"qzadm_disk_free_bytes", "gauge", "Disk space not used by arrays."},
    {"qzadm_disk_global_spare", "gauge", "1 when the disk is a global spare."},
    {"qzadm_disk_smart_available", "gauge", "1 when the disk has a SMART summary (SAS disks have none)."},
    {"qzadm_disk_smart_threshold_exceeded", "gauge",
     "1 when the disk reports a SMART threshold crossed."},
    {"qzadm_disk_smart_attribute_value", "gauge", "A SMART attribute's normalised value (with --smart)."},
    {"qzadm_disk_smart_attribute_raw", "gauge", "A SMART attribute's raw value (with --smart)."},
    {"qzadm_disk_temperature_celsius", "gauge", "The disk's temperature from SMART (with --smart)."},
    {"qzadm_array_info", "gauge", "Array name, RAID level, OS name (and device) and id (hex); always 1."},
    {"qzadm_array_state", "gauge", "Array state: 1 for the current state, 0 for the others."},
    {"qzadm_array_size_bytes", "gauge", "Array capacity."},
    {"qzadm_array_members", "gauge", "Member slots of the array."},
    {"qzadm_array_missing_members", "gauge", "Member slots whose disk is missing or failed."},
    {"qzadm_array_dedicated_spares", "gauge", "Dedicated spares of the array."},
    {"qzadm_array_spare_available", "gauge",
     "1 when a dedicated or global spare could take a failed member of the redundant array."},
    {"qzadm_array_redundant", "gauge", "1 when the array's RAID level is redundant."},
    {"qzadm_array_hidden", "gauge", "1 when the array is hidden."},
    {"qzadm_array_system", "gauge", "1 when the array holds the system volume."},
    {"qzadm_array_task_info", "gauge", "The array's running background task and its state; always 1."},
    {"qzadm_array_task_progress_ratio", "gauge", "Progress of the array's background task, 0 to 1."},
};
// Adding a Metric without a row, or a row without a Metric, fails to compile here.
static_assert(sizeof kMetrics / sizeof kMetrics[0] == kMetricCount, "one row per Metric");

// Copies the table's pointers into fresh families with empty series; the result is indexed by
// Metric, e.g. f[kDiskSize].
std::vector<Family> families() {
    std::vector<Family> out;
    for (const MetricSpec& m : kMetrics) out.push_back({m.name, m.type, m.help, ""});
    return out;
}

// The value in its shortest form that reads back the same; whole numbers,
// nearly all of them, as integers.
void append_number(std::string* out, double value) {
    char text[40];
    // A whole number in [0, 1e15) takes the integer path, so 3.0 is written "3"; -0.0 is kept out
    // by signbit and goes through the double path below.
    if (value >= 0 && value < kExactWhole && !std::signbit(value) && value == std::floor(value)) {
        const auto end = std::to_chars(text, text + sizeof text, static_cast<uint64_t>(value)).ptr;
        out->append(text, end);
        return;
    }
    // Infinities and NaN are written as the words the exposition format reads; to_chars would
    // write other spellings.
    if (!std::isfinite(value)) {
        out->append(std::isnan(value) ? "NaN" : value > 0 ? "+Inf" : "-Inf");
        return;
    }
    // The shortest text that reads back the same double, e.g. 0.425 is written "0.425".
    out->append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Writes name="value" with the value escaped; the name is written as given.
void append_label(std::string* out, const char* name, const std::string& value) {
    *out += name;
    *out += "=\"";
    append_label_value(out, value);
    *out += '"';
}

// The labels between the braces, written once for all series that share them.
std::string label_text(const Labels& labels) {
    // For {{"group","0"},{"disk","3"}} this gives group="0",disk="3" with no braces, ready to be
    // reused across series.
    std::string out;
    for (size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) out += ',';
        append_label(&out, labels[i].first, labels[i].second);
    }
    return out;
}

// A series' name and labels, up to its value: the labels written by
// label_text and, when given, one more.
std::string& begin_series(Family* family, const std::string& labels, const char* extra_name,
                          const std::string& extra_value) {
    // With labels group="0",disk="3" and extra state NORMAL this appends
    // qzadm_disk_state{group="0",disk="3",state="NORMAL"} and a space; with no labels and no extra
    // it appends just the name and a space, with no empty braces.
    std::string& out = family->series;
    out += family->name;
    if (!labels.empty() || extra_name != nullptr) {
        out += '{';
        out += labels;
        if (extra_name != nullptr) {
            if (!labels.empty()) out += ',';
            append_label(&out, extra_name, extra_value);
        }
        out += '}';
    }
    out += ' ';
    return out;
}

// Appends one full series line. Booleans and ints passed as the value become 0 or 1 or the whole
// number via the double conversion.
void add(Family* family, const std::string& labels, double value, const char* extra_name = nullptr,
         const std::string& extra_value = {}) {
    std::string& out = begin_series(family, labels, extra_name, extra_value);
    append_number(&out, value);
    out += '\n';
}

// A count written whole, every digit of its 64 bits.
void add_count(Family* family, const std::string& labels, uint64_t value) {
    // A double holds integers exactly only up to 2^53, so counts skip append_number and are
    // written from the uint64_t directly.
    std::string& out = begin_series(family, labels, nullptr, {});
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
    out += '\n';
}

// Builds the label text on the spot, for series whose labels are used only once.
void add(Family* family, const Labels& labels, double value) { add(family, label_text(labels), value); }

// One series per known state and, for a word outside the list, its own.
void add_states(Family* family, const std::string& labels, const char* const* known,
                const std::string& current) {
    // A disk in SmartErr gets NORMAL 0, FAILED 0, SmartErr 1, OFFLINE 0, missing 0; a word not in
    // the list gets five zeros plus its own series with value 1, so no state is ever lost.
    bool listed = false;
    for (const char* const* word = known; *word != nullptr; ++word) {
        add(family, labels, current == *word ? 1 : 0, "state", *word);
        listed = listed || current == *word;
    }
    if (!listed) add(family, labels, 1, "state", current);
}

// The labels written, then more after a comma.
std::string with_labels(const std::string& labels, const Labels& more) {
    // The first argument must not be empty, else the text starts with a comma; every caller passes
    // at least a group label.
    return labels + ',' + label_text(more);
}

// With --smart: each attribute's value and raw value, and the temperature.
void add_smart_attributes(std::vector<Family>& f, const std::string& labels, const DiskSmart& smart) {
    // Writes nothing when the reading has no attributes. The temperature series keeps the disk's
    // own labels (no id or name) and takes only the low byte of the raw value.
    for (const SmartAttributeReading& r : smart.attributes) {
        const std::string more =
            with_labels(labels, {{"id", std::to_string(r.id)}, {"name", smart_attribute_word(r.id)}});
        add(&f[kDiskSmartValue], more, r.value);
        add(&f[kDiskSmartRaw], more, static_cast<double>(r.raw));
        if (r.id == kSmartTemperatureId) add(&f[kDiskTemperature], labels, static_cast<double>(r.raw & 0xff));
    }
}

// The disk's group and number labels are built once and shared by every series below; info adds
// the descriptive labels only to its own series.
void add_disk(std::vector<Family>& f, const GroupState& g, int slot) {
    const DiskRecord& d = g.snapshot->disks[slot];
    const std::string labels =
        label_text({{"group", std::to_string(g.group_id)}, {"disk", std::to_string(d.number)}});
    add(&f[kDiskInfo],
        with_labels(labels, {{"controller", std::to_string(d.controller)},
                             {"channel", std::to_string(d.channel)},
                             {"model", field_text(d.model)},
                             {"firmware", field_text(d.firmware)},
                             {"serial_number", field_text(d.serial_number)},
                             {"type", disk_type_word(d)},
                             {"port_type", disk_port_type(d)}}),
        1);
    add_states(&f[kDiskState], labels, kDiskStates, disk_state_word(d));
    add(&f[kDiskSize], labels, static_cast<double>(sector_bytes(d.size_sectors)));
    add(&f[kDiskFree], labels, static_cast<double>(sector_bytes(d.free_sectors)));
    add(&f[kDiskGlobalSpare], labels, d.global_spare != 0);
    const SmartSummary smart = g.smart[slot].summary;
    // A disk without a SMART summary gets no threshold series at all rather than a 0, so 0 means
    // the disk was checked and is within its thresholds.
    add(&f[kDiskSmartAvailable], labels, smart != SmartSummary::kNotAvailable);
    if (smart != SmartSummary::kNotAvailable)
        add(&f[kDiskSmartExceeded], labels, smart == SmartSummary::kThresholdExceeded);
    add_smart_attributes(f, labels, g.smart[slot]);
    // One membership series per array whose layout names this disk.
    const ConfigSnapshot& s = *g.snapshot;
    for (int a = 0; a < clamp_count(s.array_count, kMaxArrays); ++a) {
        const int array = s.arrays[a].layouts[0].number;
        if (is_member(&s, array, d.number)) add(&f[kDiskArrayMember], labels, 1, "array", std::to_string(array));
    }
}

// A disk that an array still names as its member but the controller no
// longer lists (pulled out): it keeps its series, in state "missing".
void add_missing_disks(std::vector<Family>& f, const GroupState& g) {
    // A disk number of 0 is an empty element slot and is skipped. A gone disk named by two arrays
    // gets two membership series but only one set of state series, which the seen list ensures.
    const ConfigSnapshot& s = *g.snapshot;
    std::vector<int> seen;
    for (int a = 0; a < clamp_count(s.array_count, kMaxArrays); ++a) {
        const ArrayLayout& layout = s.arrays[a].layouts[0];
        for (int e = 0; e < layout_element_count(&layout); ++e) {
            const int disk = layout.elements[e].disk_number;
            if (disk == 0 || find_disk_index(&s, disk) >= 0) continue;
            const std::string labels =
                label_text({{"group", std::to_string(g.group_id)}, {"disk", std::to_string(disk)}});
            add(&f[kDiskArrayMember], labels, 1, "array", std::to_string(layout.number));
            if (std::find(seen.begin(), seen.end(), disk) != seen.end()) continue;
            seen.push_back(disk);
            add_states(&f[kDiskState], labels, kDiskStates, "missing");
        }
    }
}

// Counts elements that are empty, whose disk is not listed, or whose disk is FAILED. The first two
// tests come first so s.disks is never read at a negative slot.
int missing_members(const ConfigSnapshot& s, const ArrayLayout& layout) {
    int missing = 0;
    for (int e = 0; e < layout_element_count(&layout); ++e) {
        const int slot = find_disk_index(&s, layout.elements[e].disk_number);
        if (layout.elements[e].disk_number == 0 || slot < 0 || field_is(s.disks[slot].state, "FAILED"))
            ++missing;
    }
    return missing;
}

// No series at all when no task runs, so the task metrics stay empty apart from their HELP and
// TYPE.
void add_task(std::vector<Family>& f, const std::string& labels, const ArrayLayout& layout) {
    if (!task_running(layout)) return;
    const std::string type = field_text(layout.task_type);
    add(&f[kTaskInfo], with_labels(labels, {{"task", type}}), 1, "state", field_text(layout.task_status));
    // Hundredths of a percent, divided once, so no binary tail is written.
    double ratio = std::round(task_percent_rounded(layout.task_percent) * 100) / 10000;
    // The rounding works in hundredths of a percent: 42.5 becomes 4250, then 0.425. The result is
    // then kept in 0..1; the negated test also catches NaN, which fails every comparison.
    if (!(ratio >= 0)) ratio = 0;  // also NaN
    if (ratio > 1) ratio = 1;
    add(&f[kTaskProgress], labels, ratio, "task", type);
}

// Writes one array's series, all under its group and array labels.
void add_array(std::vector<Family>& f, const GroupState& g, int slot) {
    const ConfigSnapshot& s = *g.snapshot;
    const ArrayLayout& layout = s.arrays[slot].layouts[0];
    const std::string labels =
        label_text({{"group", std::to_string(g.group_id)}, {"array", std::to_string(layout.number)}});
    // The OS device, where the host knows it, as node_exporter names its
    // disks ("device"), so that their metrics join.
    Labels info{{"name", field_text(layout.display_name)},
                {"level", field_text(layout.raid_type)},
                {"os_name", g.os_names[slot]},
                {"id", hex_id_text(layout.id)}};
    // os_name is always present, empty when unknown; device is added only when there is a name, so
    // empty values never join other metrics.
    if (!g.os_names[slot].empty()) info.push_back({"device", g.os_names[slot]});
    add(&f[kArrayInfo], with_labels(labels, info), 1);
    std::string state = field_text(layout.state);
    // Any offline layout of the array overrides the reported state, so OFFLINE wins over the
    // layout's own word.
    if (any_layout_offline(&s, layout.number)) state = "OFFLINE";
    add_states(&f[kArrayState], labels, kArrayStates, state);
    add(&f[kArraySize], labels, static_cast<double>(sector_bytes(layout.size_sectors)));
    add(&f[kArrayMembers], labels, layout_element_count(&layout));
    add(&f[kArrayMissingMembers], labels, missing_members(s, layout));
    add(&f[kArraySpares], labels, clamp_count(layout.spare_count, kMaxSpares));
    // Spare availability is only written for redundant levels; for other levels the question does
    // not apply and the series is absent.
    if (is_redundant_type(layout.raid_type)) add(&f[kArraySpareAvailable], labels, array_has_spare(s, layout));
    add(&f[kArrayRedundant], labels, is_redundant_type(layout.raid_type) != 0);
    add(&f[kArrayHidden], labels, (layout.attributes & kAttrHidden) != 0);
    add(&f[kArraySystem], labels, holds_system(g.system_arrays, layout.number));
    add_task(f, labels, layout);
}

// Each controller's model and BIOS, and the counts of the group's statistics.
void add_controllers(std::vector<Family>& f, const GroupState& g) {
    // Info series come first, then one counter per statistics entry, each labelled by its stat and
    // kind.
    const ConfigSnapshot& s = *g.snapshot;
    const std::string group = label_text({{"group", std::to_string(g.group_id)}});
    for (int c = 0; c < clamp_count(s.controller_count, kMaxControllers); ++c) {
        const ControllerRecord& r = s.controllers[c];
        add(&f[kControllerInfo],
            with_labels(group, {{"controller", std::to_string(r.number)},
                                {"model", field_text(r.model)},
                                {"bios_version", field_text(r.bios_version)}}),
            1);
    }
    for (const ControllerCount& count : g.stats)
        add_count(&f[kControllerStat], with_labels(group, {{"stat", count.stat}, {"kind", count.kind}}),
                  count.value);
}

// An unread group gets only its group_up 0 line; its snapshot is not touched.
void add_group(std::vector<Family>& f, const GroupState& g) {
    add(&f[kGroupUp], {{"group", std::to_string(g.group_id)}}, g.read);
    if (!g.read) return;
    const ConfigSnapshot& s = *g.snapshot;
    add_controllers(f, g);
    for (int d = 0; d < clamp_count(s.disk_count, kMaxDiskSlots); ++d)
        if (!is_core_slot(s.disks[d])) add_disk(f, g, d);
    // Must run after the listed disks, since it writes series only for the disks the controller no
    // longer lists.
    add_missing_disks(f, g);
    for (int a = 0; a < clamp_count(s.array_count, kMaxArrays); ++a) add_array(f, g, a);
}

}  // namespace

// Any text with a byte of 0x80 or above is put through nlohmann's dump with
// error_handler_t::replace and parsed back, which gives valid UTF-8 with U+FFFD in place of bad
// bytes. Backslash, quote and newline are then escaped as the format requires, and other control
// bytes and DEL become '?'.
void append_label_value(std::string* out, const std::string& text) {
    using Json = nlohmann::json;
    // The JSON writer's replacement of bytes that are not UTF-8, read back;
    // a text of ASCII alone is valid as it is.
    bool ascii = true;
    for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    const std::string valid =
        ascii ? std::string()
              : Json::parse(Json(text).dump(-1, ' ', false, Json::error_handler_t::replace))
                    .get<std::string>();
    for (const char c : ascii ? text : valid) {
        if (c == '\\') *out += "\\\\";
        else if (c == '"') *out += "\\\"";
        else if (c == '\n') *out += "\\n";
        else if ((c >= 0 && c < 0x20) || c == 0x7f) *out += '?';
        else *out += c;
    }
}

// The same escaping, returned as a new string.
std::string prometheus_label_value(const std::string& text) {
    std::string out;
    append_label_value(&out, text);
    return out;
}

// The up, build and duration series come first, then every group's. Reserving the series sizes
// plus kHeaderRoom per family lets the join usually fill the output without reallocating. A failed
// read with no error text still gets a reason label, "controllers not read".
std::string stat_prometheus(const StatState& state) {
    std::vector<Family> f = families();
    add(&f[kUp], std::string(), state.all_read);
    add(&f[kBuildInfo], {{"version", kToolVersion}}, 1);
    if (!state.all_read)
        add(&f[kReadError], {{"reason", state.error.empty() ? "controllers not read" : state.error}}, 1);
    add(&f[kScrapeDuration], std::string(), state.duration_seconds);
    for (const GroupState& g : state.groups) add_group(f, g);
    size_t size = 0;
    for (const Family& family : f) size += family.series.size() + kHeaderRoom;
    std::string out;
    out.reserve(size);
    for (const Family& family : f) {
        for (const char* part : {"# HELP ", family.name, " ", family.help, "\n# TYPE ", family.name, " ",
                                 family.type, "\n"})
            out += part;
        out += family.series;
    }
    return out;
}
