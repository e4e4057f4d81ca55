// The model's JSON form: the rules of loading a group's model keys,
// their checks, and saving them back in place.
#include "sim/model/model.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "sim/model/messages.h"
#include "sim/rules/reshape.h"

namespace qzsim {

bool whole_value(const Json& v, int64_t lo, int64_t hi, int* out) {
    return v.is_number_integer() && whole_value(v.get<int64_t>(), lo, hi, out);
}

bool time_value(int64_t v, int64_t* out) {
    if (v < -kMaxSimSeconds || v > kMaxSimSeconds) return false;
    *out = v;
    return true;
}

bool time_value(const Json& v, int64_t* out) {
    return v.is_number_integer() && time_value(v.get<int64_t>(), out);
}

bool seconds_value(double v, double* out) {
    if (!(v >= 0 && v <= kMaxSimSeconds)) return false;
    *out = v;
    return true;
}

bool seconds_value(const Json& v, double* out) {
    return v.is_number() && seconds_value(v.get<double>(), out);
}

bool model_text(std::string_view s) { return s.find(kTextEnclosure) == std::string_view::npos; }

namespace {

void set_numbered_name(const char* prefix, int number, std::string* name) {
    *name = prefix + std::to_string(number);
}

}  // namespace

void set_number_defaults(SimController* c, GivenFields given) {
    if (!given.serial) c->serial = 0x5A17C0DE0000ull + static_cast<uint32_t>(c->number);
}

void set_number_defaults(SimDisk* d, GivenFields given) {
    if (!given.name) set_numbered_name("D", d->number, &d->name);
    if (!given.id) d->id = 0x5000C50000A00000ull | static_cast<uint32_t>(d->number);
    if (!given.channel) d->channel = d->number > 0 ? d->number - 1 : 0;
}

void set_number_defaults(SimArray* a, GivenFields given) {
    if (!given.id) a->id = 0x2E5F7A0000000000ull | static_cast<uint32_t>(a->number);
    if (!given.name) set_numbered_name("LD", a->number, &a->name);
}

bool layout_shape_ok(const SimLayout& l) {
    return !l.members.empty() && l.members.size() <= static_cast<size_t>(kModelMaxMembers) &&
           static_cast<size_t>(l.first_count) * static_cast<size_t>(l.second_count) ==
               l.members.size();
}

bool disk_type_ok(const SimDisk& d) {
    const std::string_view type = d.type;  // compared at the literals' known lengths
    return type == std::string_view("Disk") || type == std::string_view("Unknown") ||
           type == std::string_view("Legacy");
}

namespace {

// Where a record lies in its group: "group.arrays[2].task". Written out
// only for an error line, so loading a valid model builds no paths.
struct Where {
    const Where* parent = nullptr;
    const char* key = "group";
    size_t index = kNoIndex;  // the element of the list `key` names
    static constexpr size_t kNoIndex = static_cast<size_t>(-1);

    std::string str() const {
        std::string out = parent != nullptr ? parent->str() + "." + key : std::string(key);
        if (index != kNoIndex) out += "[" + std::to_string(index) + "]";
        return out;
    }
};

// A key of a record, with its length known where it is written.
struct Key {
    const char* text;
    size_t size;
    template <size_t N>
    constexpr Key(const char (&k)[N]) : text(k), size(N - 1) {}  // NOLINT: literals convert
};

// Reads optional keys of one JSON record; a key that is present with the
// wrong type stops the load with a reason naming the record and the key.
class Reader {
public:
    Reader(const Json& obj, const Where& where, std::string* error)
        : fields_(obj.get_ptr<const Json::object_t*>()), where_(where), error_(error) {
        if (fields_ != nullptr)
            for (const auto& field : *fields_) seen_ |= mark(field.first.size(), field.first[0]);
    }

    bool ok() const { return error_->empty(); }
    bool has(Key key) const { return find(key) != nullptr; }
    const Json& at(Key key) const { return *find(key); }
    // The value of `key`, null when the record has none: one look-up where
    // has() and at() would take two.
    const Json* find(Key key) const {
        if ((seen_ & mark(key.size, key.text[0])) == 0) return nullptr;
        for (const auto& field : *fields_)
            if (field.first.size() == key.size && field.first[0] == key.text[0] &&
                memcmp(field.first.data(), key.text, key.size) == 0)
                return &field.second;
        return nullptr;
    }

    void fail(Key key, const char* what) {
        if (error_->empty()) *error_ = where_.str() + "." + key.text + " " + what;
    }
    // A present key whose value is refused: the reason shows the value.
    void wrong(Key key, const char* what) {
        if (error_->empty())
            *error_ = where_.str() + "." + key.text + " " + what + ": found " + describe_json(at(key));
    }

    void integer(Key key, int* out, int64_t lo = INT32_MIN, int64_t hi = INT32_MAX) {
        const Json* found = ok() ? find(key) : nullptr;
        if (found == nullptr) return;
        if (!whole_value(*found, lo, hi, out)) return wrong(key, "is not a whole number in range");
    }
    // A time in seconds since the epoch, within kMaxSimSeconds of zero.
    void time(Key key, int64_t* out) {
        const Json* found = ok() ? find(key) : nullptr;
        if (found == nullptr) return;
        if (!time_value(*found, out))
            return wrong(key, "is not a whole number of seconds within 100000000000 of 0");
    }
    void u64(Key key, uint64_t* out) {
        const Json* found = ok() ? find(key) : nullptr;
        if (found == nullptr) return;
        if (!json_u64(*found, out)) return wrong(key, "is not an unsigned number or hex text");
    }
    void u32(Key key, uint32_t* out) {
        uint64_t v = *out;
        u64(key, &v);
        if (ok() && v > 0xFFFFFFFFu) return wrong(key, "does not fit 32 bits");
        *out = static_cast<uint32_t>(v);
    }
    // A span of seconds, 0 to kMaxSimSeconds.
    void seconds(Key key, double* out) {
        const Json* found = ok() ? find(key) : nullptr;
        if (found == nullptr) return;
        if (!seconds_value(*found, out))
            return wrong(key, "is not a number of seconds from 0 to 100000000000");
    }
    // Every text of the model is rendered into the configuration text,
    // which can't carry a caret (it encloses texts).
    void text(Key key, std::string* out) {
        const Json* found = ok() ? find(key) : nullptr;
        if (found == nullptr) return;
        if (!found->is_string()) return wrong(key, "is not a text");
        const std::string& value = found->get_ref<const std::string&>();
        if (!model_text(value))
            return wrong(key, "holds a \"^\", which the configuration text can't carry");
        *out = value;
    }
    void flag(Key key, bool* out) {
        const Json* found = ok() ? find(key) : nullptr;
        if (found == nullptr) return;
        if (!found->is_boolean()) return wrong(key, "is not true or false");
        *out = found->get<bool>();
    }
    // A list of records; `each` loads one into `items`, which gets room
    // for them first (up to the most any list of the model may hold).
    template <class Items, class F>
    void list(Key key, Items* items, F each) {
        const Json* found = ok() ? find(key) : nullptr;
        if (found == nullptr) return;
        const Json& v = *found;
        if (!v.is_array()) return wrong(key, "is not a list");
        items->reserve(std::min(v.size(), static_cast<size_t>(kModelMaxArrays)));
        for (size_t i = 0; i < v.size() && ok(); ++i) each(v[i], Where{&where_, key.text, i});
    }

private:
    // A bit for the keys of a length and first character: most keys a
    // loader asks for are absent, and most of those are told so by it.
    static uint64_t mark(size_t size, char first) {
        return uint64_t{1} << ((size * 7 + static_cast<unsigned char>(first)) & 63);
    }

    const Json::object_t* fields_;  // null when the record is not an object
    uint64_t seen_ = 0;             // the marks of the record's keys
    const Where& where_;
    std::string* error_;
};

std::string hex64(uint64_t v) {
    char buf[24];
    snprintf(buf, sizeof buf, "0x%016" PRIx64, v);
    return buf;
}

std::string hex32(uint32_t v) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%04x", v);
    return buf;
}

// The keys that save_model writes into every record of each kind,
// whatever the model holds.
constexpr std::string_view kControllerKeys[] = {"number", "model",  "name",   "bus",       "bios",
                                           "serial", "max_mb", "ports",  "vendor_id", "device_id"};
constexpr std::string_view kDiskKeys[] = {
    "number",      "name",         "type",     "state",      "id",          "controller",
    "channel",     "rt",           "size_sectors", "global_spare", "write_cache", "read_cache",
    "smart_poll",  "power_management", "acoustic_management", "model", "serial", "firmware",
    "port_type"};
constexpr std::string_view kArrayKeys[] = {"number", "id",        "name",       "display_name",
                                      "state",  "cache",     "hidden",     "scan",
                                      "lock_count", "distributed_spare", "spares", "layouts",
                                      "task"};

template <size_t N>
bool written_key(std::string_view key, const std::string_view (&keys)[N]) {
    for (std::string_view k : keys)
        if (key.size() == k.size() && key[0] == k[0] && key == k) return true;
    return false;
}

// The record as save_model starts from it, so keys of its own keep their
// values and every key its place. The values of the keys that save_model
// always writes stay as null placeholders instead of copies. A model that
// is only read needs no places: then only the keys of its own are kept.
// Null when nothing is kept.
template <size_t N>
Json record_of(const Json& j, const std::string_view (&written)[N], Extras extras) {
    Json record;
    for (const auto& field : j.get_ref<const Json::object_t&>()) {
        const bool placeholder = written_key(field.first, written);
        if (placeholder && extras == Extras::kOwnKeys) continue;
        if (record.is_null()) record = Json(Json::value_t::object);
        record.get_ref<Json::object_t&>().emplace_back(field.first,
                                                       placeholder ? Json() : field.second);
    }
    return record;
}

void load_member(const Json& j, const Where& where, SimMember* m, std::string* error) {
    if (!j.is_object()) {
        *error = where.str() + " is not an object: found " + describe_json(j);
        return;
    }
    Reader r(j, where, error);
    r.integer("disk", &m->disk);
    r.u64("offset", &m->offset);
    r.u64("size", &m->size);
    r.text("error", &m->error);
    if (r.ok() && !r.has("size")) r.fail("size", "is missing");
}

void load_layout(const Json& j, const Where& where, SimLayout* l, std::string* error) {
    if (!j.is_object()) {
        *error = where.str() + " is not an object: found " + describe_json(j);
        return;
    }
    Reader r(j, where, error);
    r.text("raid_type", &l->raid_type);
    r.text("state", &l->state);
    r.integer("first_count", &l->first_count, 0, kModelMaxMembers);
    r.integer("second_count", &l->second_count, 0, kModelMaxMembers);
    r.u64("size_sectors", &l->size_sectors);
    r.list("members", &l->members, [&](const Json& mj, const Where& w) {
        SimMember m;
        load_member(mj, w, &m, error);
        l->members.push_back(std::move(m));
    });
    if (!r.ok()) return;
    if (l->members.empty() || l->members.size() > static_cast<size_t>(kModelMaxMembers))
        return r.fail("members", "must list 1 to 32 members");
    if (!layout_shape_ok(*l)) r.fail("members", "must hold first_count x second_count members");
}

void load_task(const Json& j, const Where& where, int64_t now, SimTask* t, bool* normalised,
               std::string* error) {
    if (!j.is_object()) {
        *error = where.str() + " is not an object: found " + describe_json(j);
        return;
    }
    Reader r(j, where, error);
    r.text("type", &t->type);
    r.flag("paused", &t->paused);
    r.integer("priority", &t->priority, 0, 100);
    r.time("start", &t->start);
    r.seconds("elapsed", &t->elapsed);
    r.seconds("duration", &t->duration);
    r.integer("copy_from", &t->copy_from);
    r.integer("copy_to", &t->copy_to);
    r.flag("unlink_when_done", &t->unlink_when_done);
    r.flag("linked", &t->linked);
    if (r.ok() && !r.has("start") && r.has("started_ago")) {
        double ago = 0;
        r.seconds("started_ago", &ago);
        t->start = now - static_cast<int64_t>(ago);
        *normalised = true;
    }
    if (r.ok() && t->type.empty()) r.fail("type", "is missing");
}

void load_array(const Json& j, const Where& where, int64_t now, Extras extras, SimArray* a,
                bool* normalised, std::string* error) {
    if (!j.is_object()) {
        *error = where.str() + " is not an object: found " + describe_json(j);
        return;
    }
    a->extra = record_of(j, kArrayKeys, extras);
    Reader r(j, where, error);
    if (!r.has("number")) return r.fail("number", "is missing");
    r.integer("number", &a->number);
    set_number_defaults(a);
    r.u64("id", &a->id);
    r.text("name", &a->name);
    r.text("display_name", &a->display_name);
    r.text("state", &a->state);
    r.text("cache", &a->cache);
    r.flag("hidden", &a->hidden);
    r.flag("scan", &a->scan);
    r.flag("removed", &a->removed);
    r.integer("lock_count", &a->lock_count);
    r.integer("distributed_spare", &a->distributed_spare);
    if (r.ok() && r.has("spares")) {
        const Json& s = r.at("spares");
        bool ok = s.is_array() && s.size() <= static_cast<size_t>(kModelMaxSpares);
        if (ok)
            for (const Json& n : s) ok = ok && n.is_number_integer();
        if (!ok) return r.wrong("spares", "is not a list of at most 32 disk numbers");
        for (const Json& n : s) a->spares.push_back(static_cast<int>(n.get<int64_t>()));
    }
    r.list("layouts", &a->layouts, [&](const Json& lj, const Where& w) {
        SimLayout l;
        load_layout(lj, w, &l, error);
        a->layouts.push_back(std::move(l));
    });
    if (!r.ok()) return;
    if (a->layouts.empty() || a->layouts.size() > 2)
        return r.fail("layouts", "must hold one or two layouts");
    if (r.has("task") && !r.at("task").is_null()) {
        SimTask t;
        load_task(r.at("task"), Where{&where, "task"}, now, &t, normalised, error);
        a->task = std::move(t);
    }
}

void load_disk(const Json& j, const Where& where, Extras extras, SimDisk* d, std::string* error) {
    if (!j.is_object()) {
        *error = where.str() + " is not an object: found " + describe_json(j);
        return;
    }
    d->extra = record_of(j, kDiskKeys, extras);
    Reader r(j, where, error);
    if (!r.has("number")) return r.fail("number", "is missing");
    r.integer("number", &d->number);
    set_number_defaults(d);
    r.text("name", &d->name);
    r.text("type", &d->type);
    r.text("state", &d->state);
    r.u64("id", &d->id);
    r.integer("controller", &d->controller);
    r.integer("channel", &d->channel);
    r.integer("rt", &d->rt);
    r.u64("size_sectors", &d->size_sectors);
    r.flag("global_spare", &d->global_spare);
    r.flag("write_cache", &d->write_cache);
    r.flag("read_cache", &d->read_cache);
    r.flag("smart_poll", &d->smart_poll);
    r.flag("power_management", &d->power_management);
    r.flag("acoustic_management", &d->acoustic_management);
    r.text("model", &d->model);
    r.text("serial", &d->serial);
    r.text("firmware", &d->firmware);
    r.u32("port_type", &d->port_type);
    r.integer("blink_phase", &d->blink_phase);
    r.integer("blink_count", &d->blink_count);
    if (r.ok() && !disk_type_ok(*d))
        r.wrong("type", "must be \"Disk\", \"Unknown\" or \"Legacy\"");
}

void load_controller(const Json& j, const Where& where, Extras extras, SimController* c,
                     std::string* error) {
    if (!j.is_object()) {
        *error = where.str() + " is not an object: found " + describe_json(j);
        return;
    }
    c->extra = record_of(j, kControllerKeys, extras);
    Reader r(j, where, error);
    r.integer("number", &c->number);
    set_number_defaults(c);
    r.text("model", &c->model);
    r.text("name", &c->name);
    r.text("bus", &c->bus);
    r.text("bios", &c->bios);
    r.u64("serial", &c->serial);
    r.u64("max_mb", &c->max_mb);
    r.integer("ports", &c->ports);
    r.u32("vendor_id", &c->vendor_id);
    r.u32("device_id", &c->device_id);
}

Json member_json(const SimMember& m) {
    Json j = Json::object();
    j["disk"] = m.disk;
    j["offset"] = m.offset;
    j["size"] = m.size;
    if (!m.error.empty()) j["error"] = m.error;
    return j;
}

Json layout_json(const SimLayout& l) {
    Json j = Json::object();
    j["raid_type"] = l.raid_type;
    if (!l.state.empty()) j["state"] = l.state;
    j["first_count"] = l.first_count;
    j["second_count"] = l.second_count;
    if (l.size_sectors != 0) j["size_sectors"] = l.size_sectors;
    j["members"] = Json::array();
    for (const SimMember& m : l.members) j["members"].push_back(member_json(m));
    return j;
}

Json task_json(const SimTask& t) {
    Json j = Json::object();
    j["type"] = t.type;
    j["paused"] = t.paused;
    j["priority"] = t.priority;
    j["start"] = t.start;
    j["elapsed"] = t.elapsed;
    j["duration"] = t.duration;
    if (t.copy_from != 0 || t.copy_to != 0) {
        j["copy_from"] = t.copy_from;
        j["copy_to"] = t.copy_to;
    }
    if (t.unlink_when_done) j["unlink_when_done"] = true;
    if (t.linked) j["linked"] = true;
    return j;
}

}  // namespace

namespace {

// Whether an item before items[i] has its number (the lists are short:
// at most 32 disks and 256 arrays, checked before).
template <class Items>
bool number_before(const Items& items, size_t i) {
    for (size_t j = 0; j < i; ++j)
        if (items[j].number == items[i].number) return true;
    return false;
}

// The first item whose number an item before it has, items.size() for
// none. Numbers below 256 (all that scenarios use) are told by a mark
// each, in one pass; other numbers are compared with every item before.
template <class Items>
size_t first_repeated_number(const Items& items) {
    uint64_t marks[4] = {};
    for (size_t i = 0; i < items.size(); ++i) {
        const int n = items[i].number;
        if (n < 0 || n >= 256) {
            if (number_before(items, i)) return i;
            continue;
        }
        uint64_t& word = marks[n / 64];
        const uint64_t bit = uint64_t{1} << (n % 64);
        if ((word & bit) != 0) return i;
        word |= bit;
    }
    return items.size();
}

}  // namespace

std::string load_model(const Json& group, int64_t now, SimModel* model, bool* normalised,
                       Extras extras) {
    std::string error;
    *model = SimModel();
    model->read_only = extras == Extras::kOwnKeys;
    *normalised = false;
    const Where root;
    Reader r(group, root, &error);
    r.list("controllers", &model->controllers, [&](const Json& j, const Where& w) {
        SimController c;
        load_controller(j, w, extras, &c, &error);
        model->controllers.push_back(std::move(c));
    });
    r.list("disks", &model->disks, [&](const Json& j, const Where& w) {
        SimDisk d;
        load_disk(j, w, extras, &d, &error);
        model->disks.push_back(std::move(d));
    });
    r.list("arrays", &model->arrays, [&](const Json& j, const Where& w) {
        SimArray a;
        load_array(j, w, now, extras, &a, normalised, &error);
        model->arrays.push_back(std::move(a));
    });
    model->core_id = kDefaultCoreId;
    r.u64("core_id", &model->core_id);
    r.u64("seed", &model->seed);
    uint32_t sequence = model->next_event_sequence;
    r.u32("next_event_sequence", &sequence);
    model->next_event_sequence = sequence;
    if (r.ok() && r.has("retired_names")) {
        const Json& names = r.at("retired_names");
        bool ok = names.is_array();
        for (size_t i = 0; ok && i < names.size(); ++i) ok = names[i].is_string();
        if (!ok) r.wrong("retired_names", "is not a list of texts");
        if (ok) model->retired_names = names.get<std::vector<std::string>>();
    }
    if (!r.ok()) return error;
    return model_limits(*model);
}

std::string model_limits(const SimModel& model) {
    if (model.controllers.size() > static_cast<size_t>(kModelMaxControllers))
        return "group.controllers: at most 4 controllers";
    size_t pd_records = model.disks.size() + (model.controllers.empty() ? 0 : 1);
    if (pd_records > static_cast<size_t>(kModelMaxPdRecords))
        return "group.disks: at most 32 disks (33 PD records with the controller core)";
    if (model.arrays.size() > static_cast<size_t>(kModelMaxArrays))
        return "group.arrays: at most 256 arrays";
    const size_t disk = first_repeated_number(model.disks);
    if (disk < model.disks.size())
        return "group.disks: disk number " + std::to_string(model.disks[disk].number) +
               " is used twice";
    const size_t array = first_repeated_number(model.arrays);
    if (array < model.arrays.size())
        return "group.arrays: array number " + std::to_string(model.arrays[array].number) +
               " is used twice";
    return "";
}

void save_model(const SimModel& model, Json* group) {
    if (model.read_only) {
        // Its records lost their keys' places: writing it would reorder them.
        fprintf(stderr, "qzsim: a model loaded for reading was written back\n");
        abort();
    }
    Json controllers = Json::array();
    for (const SimController& c : model.controllers) {
        Json j = c.extra;
        j["number"] = c.number;
        j["model"] = c.model;
        j["name"] = c.name;
        j["bus"] = c.bus;
        j["bios"] = c.bios;
        j["serial"] = hex64(c.serial);
        j["max_mb"] = c.max_mb;
        j["ports"] = c.ports;
        j["vendor_id"] = hex32(c.vendor_id);
        j["device_id"] = hex32(c.device_id);
        controllers.push_back(j);
    }
    Json disks = Json::array();
    for (const SimDisk& d : model.disks) {
        Json j = d.extra;
        j["number"] = d.number;
        j["name"] = d.name;
        j["type"] = d.type;
        j["state"] = d.state;
        j["id"] = hex64(d.id);
        j["controller"] = d.controller;
        j["channel"] = d.channel;
        j["rt"] = d.rt;
        j["size_sectors"] = d.size_sectors;
        j["global_spare"] = d.global_spare;
        j["write_cache"] = d.write_cache;
        j["read_cache"] = d.read_cache;
        j["smart_poll"] = d.smart_poll;
        j["power_management"] = d.power_management;
        j["acoustic_management"] = d.acoustic_management;
        j["model"] = d.model;
        j["serial"] = d.serial;
        j["firmware"] = d.firmware;
        j["port_type"] = hex32(d.port_type);
        if (d.blink_count != 0) {
            j["blink_phase"] = d.blink_phase;
            j["blink_count"] = d.blink_count;
        }
        disks.push_back(j);
    }
    Json arrays = Json::array();
    for (const SimArray& a : model.arrays) {
        Json j = a.extra;
        j["number"] = a.number;
        j["id"] = hex64(a.id);
        j["name"] = a.name;
        j["display_name"] = a.display_name;
        j["state"] = a.state;
        j["cache"] = a.cache;
        j["hidden"] = a.hidden;
        j["scan"] = a.scan;
        if (a.removed) j["removed"] = true;
        j["lock_count"] = a.lock_count;
        j["distributed_spare"] = a.distributed_spare;
        j["spares"] = a.spares;
        j["layouts"] = Json::array();
        for (const SimLayout& l : a.layouts) j["layouts"].push_back(layout_json(l));
        j["task"] = a.task ? task_json(*a.task) : Json();
        arrays.push_back(j);
    }
    (*group)["controllers"] = controllers;
    (*group)["disks"] = disks;
    (*group)["arrays"] = arrays;
    (*group)["core_id"] = hex64(model.core_id);
    (*group)["seed"] = model.seed;
    (*group)["next_event_sequence"] = model.next_event_sequence;
    if (!model.retired_names.empty()) (*group)["retired_names"] = model.retired_names;
}

}  // namespace qzsim
