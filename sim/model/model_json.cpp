// The model's JSON form: the rules of loading a group's model keys,
// their checks, and saving them back in place.
#include "sim/model/model.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>

#include "sim/model/fields.h"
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
    // A row's key, a literal too.
    explicit constexpr Key(std::string_view k) : text(k.data()), size(k.size()) {}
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

// Whether save_model writes `key` into every record whose fields are
// `rows`, whatever the model holds, or it is one of the record's
// `lists` (which save_model writes always too).
template <class Rec, size_t N>
bool written_key(std::string_view key, const Field<Rec> (&rows)[N],
                 std::initializer_list<std::string_view> lists) {
    for (const Field<Rec>& f : rows)
        if (f.saved == Saved::kAlways && key.size() == f.key.size() && key[0] == f.key[0] &&
            key == f.key)
            return true;
    for (std::string_view k : lists)
        if (key == k) return true;
    return false;
}

// The record as save_model starts from it, so keys of its own keep their
// values and every key its place. The values of the keys that save_model
// always writes stay as null placeholders instead of copies. A model that
// is only read needs no places: then only the keys of its own are kept.
// Null when nothing is kept.
template <class Rec, size_t N>
Json record_of(const Json& j, const Field<Rec> (&rows)[N], Extras extras,
               std::initializer_list<std::string_view> lists = {}) {
    Json record;
    for (const auto& field : j.get_ref<const Json::object_t&>()) {
        const bool placeholder = written_key(field.first, rows, lists);
        if (placeholder && extras == Extras::kOwnKeys) continue;
        if (record.is_null()) record = Json(Json::value_t::object);
        record.get_ref<Json::object_t&>().emplace_back(field.first,
                                                       placeholder ? Json() : field.second);
    }
    return record;
}

// Reads the field of row `f` into `rec`, as its kind says.
template <class Rec>
void read_field(Reader& r, Rec* rec, const Field<Rec>& f) {
    const Key key(f.key);
    switch (f.kind) {
        case K::kWhole: return r.integer(key, &(rec->*f.whole), f.lo, f.hi);
        case K::kCount:
        case K::kHex64: return r.u64(key, &(rec->*f.count));
        case K::kCount32:
        case K::kHex32: return r.u32(key, &(rec->*f.count32));
        case K::kText: return r.text(key, &(rec->*f.text));
        case K::kFlag: return r.flag(key, &(rec->*f.flag));
        case K::kTime: return r.time(key, &(rec->*f.time));
        case K::kSeconds: return r.seconds(key, &(rec->*f.seconds));
    }
}

// Reads the fields of `rows` from the `first` on, in their order, so the
// first one refused is the one named.
template <class Rec, size_t N>
void read_fields(Reader& r, Rec* rec, const Field<Rec> (&rows)[N], size_t first = 0) {
    for (size_t i = first; i < N; ++i) read_field(r, rec, rows[i]);
}

bool not_an_object(const Json& j, const Where& where, std::string* error) {
    if (j.is_object()) return false;
    *error = where.str() + " is not an object: found " + describe_json(j);
    return true;
}

void load_member(const Json& j, const Where& where, SimMember* m, std::string* error) {
    if (not_an_object(j, where, error)) return;
    Reader r(j, where, error);
    read_fields(r, m, kMemberFields);
    if (r.ok() && !r.has("size")) r.fail("size", "is missing");
}

void load_layout(const Json& j, const Where& where, SimLayout* l, std::string* error) {
    if (not_an_object(j, where, error)) return;
    Reader r(j, where, error);
    read_fields(r, l, kLayoutFields);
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
    if (not_an_object(j, where, error)) return;
    Reader r(j, where, error);
    read_fields(r, t, kTaskFields);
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
    if (not_an_object(j, where, error)) return;
    a->extra = record_of(j, kArrayFields, extras, {"spares", "layouts", "task"});
    Reader r(j, where, error);
    if (!r.has("number")) return r.fail("number", "is missing");
    read_field(r, a, kArrayFields[0]);
    set_number_defaults(a);
    read_fields(r, a, kArrayFields, 1);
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
    if (not_an_object(j, where, error)) return;
    d->extra = record_of(j, kDiskFields, extras);
    Reader r(j, where, error);
    if (!r.has("number")) return r.fail("number", "is missing");
    read_field(r, d, kDiskFields[0]);
    set_number_defaults(d);
    read_fields(r, d, kDiskFields, 1);
    if (r.ok() && !disk_type_ok(*d))
        r.wrong("type", "must be \"Disk\", \"Unknown\" or \"Legacy\"");
}

void load_controller(const Json& j, const Where& where, Extras extras, SimController* c,
                     std::string* error) {
    if (not_an_object(j, where, error)) return;
    c->extra = record_of(j, kControllerFields, extras);
    Reader r(j, where, error);
    read_field(r, c, kControllerFields[0]);
    set_number_defaults(c);
    read_fields(r, c, kControllerFields, 1);
}

// Whether the field of row `f` holds what a constructed record holds.
template <class Rec>
bool holds_default(const Rec& rec, const Field<Rec>& f) {
    static const Rec fresh{};
    switch (f.kind) {
        case K::kWhole: return rec.*f.whole == fresh.*f.whole;
        case K::kCount:
        case K::kHex64: return rec.*f.count == fresh.*f.count;
        case K::kCount32:
        case K::kHex32: return rec.*f.count32 == fresh.*f.count32;
        case K::kText: return rec.*f.text == fresh.*f.text;
        case K::kFlag: return rec.*f.flag == fresh.*f.flag;
        case K::kTime: return rec.*f.time == fresh.*f.time;
        case K::kSeconds: return rec.*f.seconds == fresh.*f.seconds;
    }
    return false;
}

template <class Rec>
bool saved_now(const Rec& rec, const Field<Rec>& f) {
    switch (f.saved) {
        case Saved::kAlways: return true;
        case Saved::kUnlessDefault: return !holds_default(rec, f);
        case Saved::kWhen: return f.when(rec);
    }
    return true;
}

// The JSON value of the field of row `f`, as its kind says.
template <class Rec>
Json field_json(const Rec& rec, const Field<Rec>& f) {
    switch (f.kind) {
        case K::kWhole: return rec.*f.whole;
        case K::kCount: return rec.*f.count;
        case K::kHex64: return hex64(rec.*f.count);
        case K::kCount32: return rec.*f.count32;
        case K::kHex32: return hex32(rec.*f.count32);
        case K::kText: return rec.*f.text;
        case K::kFlag: return rec.*f.flag;
        case K::kTime: return rec.*f.time;
        case K::kSeconds: return rec.*f.seconds;
    }
    return Json();
}

// Writes the fields of `rows` that are saved now into `j`, in their order.
template <class Rec, size_t N>
void save_fields(const Rec& rec, const Field<Rec> (&rows)[N], Json* j) {
    for (const Field<Rec>& f : rows)
        if (saved_now(rec, f)) (*j)[f.key.data()] = field_json(rec, f);
}

Json member_json(const SimMember& m) {
    Json j = Json::object();
    save_fields(m, kMemberFields, &j);
    return j;
}

Json layout_json(const SimLayout& l) {
    Json j = Json::object();
    save_fields(l, kLayoutFields, &j);
    j["members"] = Json::array();
    for (const SimMember& m : l.members) j["members"].push_back(member_json(m));
    return j;
}

Json task_json(const SimTask& t) {
    Json j = Json::object();
    save_fields(t, kTaskFields, &j);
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
    read_fields(r, model, kGroupFields);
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
        save_fields(c, kControllerFields, &j);
        controllers.push_back(j);
    }
    Json disks = Json::array();
    for (const SimDisk& d : model.disks) {
        Json j = d.extra;
        save_fields(d, kDiskFields, &j);
        disks.push_back(j);
    }
    Json arrays = Json::array();
    for (const SimArray& a : model.arrays) {
        Json j = a.extra;
        save_fields(a, kArrayFields, &j);
        j["spares"] = a.spares;
        j["layouts"] = Json::array();
        for (const SimLayout& l : a.layouts) j["layouts"].push_back(layout_json(l));
        j["task"] = a.task ? task_json(*a.task) : Json();
        arrays.push_back(j);
    }
    (*group)["controllers"] = controllers;
    (*group)["disks"] = disks;
    (*group)["arrays"] = arrays;
    save_fields(model, kGroupFields, group);
    if (!model.retired_names.empty()) (*group)["retired_names"] = model.retired_names;
}

}  // namespace qzsim
