#include "sim/model_reader.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>

#include "sim/json_reader.h"
#include "sim/rebuild.h"

namespace qzsim {

namespace {

// Depths of the records in a scenario: the document is 1, groups 2, a
// group 3, its lists 4 and their records 5; an array's layouts 6 and
// task 6, a layout 7, its members 8 and a member 9.
constexpr int kGroupDepth = 3;
constexpr int kRecordDepth = 5;
constexpr int kTaskDepth = 6;
constexpr int kLayoutDepth = 7;
constexpr int kMemberDepth = 9;

class ModelReader;

// The order in which a kind of record gave its keys last: the records of
// a list are alike, so the key that followed a key last time is looked
// for first, which costs less than a scan and a look-up of its rule.
class KeyOrder {
public:
    KeyOrder() { std::fill(std::begin(next_), std::end(next_), int8_t{-1}); }
    // The rule expected after rule `before` (-1: at the start), -1 for none.
    int after(int before) const { return next_[before + 1]; }
    void learn(int before, int rule) { next_[before + 1] = static_cast<int8_t>(rule); }

private:
    int8_t next_[1 + 64];  // rules (and so `before`) are below 64
};

// A key of a record and how it is read into the record; `read` returns
// false to decline.
template <class Record>
struct FieldRule {
    std::string_view key;
    bool (*read)(ModelReader& in, Record* record);
};

// Where the rule of a key of this length, first and last character may
// stand in a record's table of rules. The factors give every key of each
// table below a slot of its own, so a key's rule is found with one compare.
constexpr size_t key_slot(std::string_view key) {
    return (key.size() * 3 + static_cast<unsigned char>(key.front()) * 14 +
            static_cast<unsigned char>(key.back()) * 4) %
           64;
}

// The rules of a record by key_slot: the index of the one rule in a slot,
// -1 for none, -2 for several (then they are looked for one by one).
template <class Record, size_t N>
struct RuleTable {
    int8_t slot[64];
    constexpr explicit RuleTable(const FieldRule<Record> (&rules)[N]) : slot() {
        for (int8_t& s : slot) s = -1;
        for (size_t i = 0; i < N; ++i) {
            int8_t& s = slot[key_slot(rules[i].key)];
            s = s == -1 ? static_cast<int8_t>(i) : int8_t{-2};
        }
    }
};

// The keys of `rules` as take_key looks for them, in the same order,
// with their colons where they fit.
template <const auto& rules>
struct QuotedKeys {
    static constexpr auto make() {
        std::array<PlainJsonReader::QuotedKey, std::size(rules)> keys{};
        for (size_t i = 0; i < std::size(rules); ++i) keys[i] = PlainJsonReader::QuotedKey(rules[i].key, true);
        return keys;
    }
    static constexpr auto kKeys = make();
};

// The index of the rule of `key` in `rules`, -1 when it has none.
template <const auto& rules>
int rule_index(std::string_view key) {
    static constexpr RuleTable table(rules);
    if (key.empty()) return -1;
    const int s = table.slot[key_slot(key)];
    if (s >= 0) return PlainJsonReader::same_key(rules[static_cast<size_t>(s)].key, key) ? s : -1;
    for (size_t i = 0; s == -2 && i < std::size(rules); ++i)
        if (rules[i].key == key) return static_cast<int>(i);
    return -1;
}

class ModelReader {
public:
    ModelReader(std::string_view text, int max_depth) : in_(text, max_depth) {}

    bool document(Json* doc, CheckedModels* models, bool* control_free) {
        if (in_.max_depth() < kMemberDepth || !in_.take('{')) return false;
        *doc = Json(Json::value_t::object);
        Json::object_t& fields = doc->get_ref<Json::object_t&>();
        // Growing an object copies its fields, values and all: room for
        // more than a scenario's top-level keys.
        fields.reserve(16);
        bool groups_seen = false;
        if (!in_.take('}')) {
            do {
                std::string_view key;
                if (!in_.plain_text(&key) || !in_.take(':')) return false;
                Json* place = PlainJsonReader::field(&fields, std::string(key));
                if (key != "groups") {
                    if (!in_.value(place, 1)) return false;
                    continue;
                }
                if (groups_seen || !groups(place, models)) return false;
                groups_seen = true;
            } while (in_.take(','));
            if (!in_.take('}')) return false;
        }
        *control_free = !in_.saw_control();
        return in_.at_end();
    }

    // The value rules, each on the value that follows. The plain forms
    // (most values of a scenario) are compiled into each key's rule; the
    // others go by a document node, out of line, so that the plain path
    // keeps no node on its frame.
    bool text(std::string* out) {
        std::string_view v;
        if (!in_.plain_text<kTextEnclosure>(&v)) return false;  // as model_text refuses it
        // Most texts of a record have no default: they are appended to
        // the empty text, in its own room, without a look for overlap.
        if (out->empty())
            out->append(v.data(), v.size());
        else
            out->assign(v.data(), v.size());
        return true;
    }
    // Plain whole numbers (most numbers of a scenario) are read without a
    // document node; the value they stand for is the one it would hold.
    bool whole(int* out, int64_t lo = INT32_MIN, int64_t hi = INT32_MAX) {
        int64_t n = 0;
        if (in_.plain_whole(&n)) return whole_value(n, lo, hi, out);
        return other_whole(out, lo, hi);
    }
    bool time(int64_t* out) {
        int64_t n = 0;
        if (in_.plain_whole(&n)) return time_value(n, out);
        return other_time(out);
    }
    bool seconds(double* out) {
        int64_t n = 0;
        if (in_.plain_whole(&n)) return seconds_value(static_cast<double>(n), out);
        return other_seconds(out);
    }
    bool u64(uint64_t* out) {
        int64_t n = 0;
        if (in_.plain_whole(&n)) {
            *out = static_cast<uint64_t>(n);
            return n >= 0;
        }
        return other_u64(out);
    }
    [[gnu::noinline]] bool other_whole(int* out, int64_t lo, int64_t hi) {
        Json v;
        return scalar(&v) && whole_value(v, lo, hi, out);
    }
    [[gnu::noinline]] bool other_time(int64_t* out) {
        Json v;
        return scalar(&v) && time_value(v, out);
    }
    [[gnu::noinline]] bool other_seconds(double* out) {
        Json v;
        return scalar(&v) && seconds_value(v, out);
    }
    [[gnu::noinline]] bool other_u64(uint64_t* out) {
        Json v;
        return scalar(&v) && json_u64(v, out);
    }
    bool u32(uint32_t* out) {
        uint64_t v = 0;
        if (!u64(&v) || v > 0xFFFFFFFFu) return false;
        *out = static_cast<uint32_t>(v);
        return true;
    }
    bool flag(bool* out) {
        Json v;
        if (!scalar(&v) || !v.is_boolean()) return false;
        *out = v.get<bool>();
        return true;
    }
    // A key that the model reads and that is also the record's own.
    bool own_whole(std::string_view key, int* out, Json* extra) {
        Json v;
        if (!scalar(&v) || !whole_value(v, INT32_MIN, INT32_MAX, out)) return false;
        own(key, std::move(v), extra);
        return true;
    }
    bool own_flag(std::string_view key, bool* out, Json* extra) {
        Json v;
        if (!scalar(&v) || !v.is_boolean()) return false;
        *out = v.get<bool>();
        own(key, std::move(v), extra);
        return true;
    }

    bool spares(std::vector<int>* out) {
        return list([&] {
            Json v;
            if (!scalar(&v) || !v.is_number_integer() ||
                out->size() == static_cast<size_t>(kModelMaxSpares))
                return false;
            out->push_back(static_cast<int>(v.get<int64_t>()));
            return true;
        });
    }
    bool layouts(std::vector<SimLayout>* out) {
        return list([&] {
            if (out->size() == 2) return false;
            out->emplace_back();
            return layout(&out->back());
        });
    }
    bool members(std::vector<SimMember>* out) {
        return records(out, &ModelReader::member, &members_room_, kModelMaxMembers);
    }
    bool task(std::optional<SimTask>* out);
    bool no_started_ago() { return false; }  // loads differently at every time
    bool names(std::vector<std::string>* out) {
        return list([&] {
            Json v;
            if (!scalar(&v) || !v.is_string()) return false;
            out->push_back(std::move(v.get_ref<std::string&>()));
            return true;
        });
    }
    // The records of a list, at most `most`; `*room` is how many the list
    // before of the same kind had (groups and layouts are mostly alike),
    // room made at once.
    template <class Record>
    bool records(std::vector<Record>* out, bool (ModelReader::*one)(Record*), size_t* room,
                 int most = kModelMaxArrays) {
        out->reserve(*room);
        const bool ok = list([&] {
            if (out->size() == static_cast<size_t>(most)) return false;
            out->emplace_back();
            return (this->*one)(&out->back());
        });
        *room = out->size();
        return ok;
    }
    bool controller(SimController* c);
    bool disk(SimDisk* d);
    bool array(SimArray* a);

private:
    // A value of the record being read (numbers, flags, null; anything
    // else its rule refuses).
    bool scalar(Json* v) { return in_.value(v, depth_); }

    // The fields of a record's own keys, made when the first one arrives.
    static Json::object_t& own_fields(Json* extra) {
        if (extra->is_null()) *extra = Json(Json::value_t::object);
        return extra->get_ref<Json::object_t&>();
    }
    static void own(std::string_view key, Json v, Json* extra) {
        own_fields(extra).emplace_back(std::string(key), std::move(v));
    }

    template <class Each>
    bool list(Each each) {
        if (!in_.take('[')) return false;
        if (in_.take(']')) return true;
        do {
            if (!each()) return false;
        } while (in_.take(','));
        return in_.take(']');
    }

    // One record: its keys by `rules` (each at most once; `*seen` marks
    // them), other keys into `extra` (the record's own; null: ignored,
    // as load_model ignores them).
    template <const auto& rules, class Record>
    bool record(Record* r, int depth, Json* extra, uint64_t* seen, KeyOrder* order) {
        static_assert(std::size(rules) <= 64);
        const int outer = depth_;
        depth_ = depth;
        if (!in_.take('{')) return false;
        if (!in_.take('}')) {
            int before = -1;  // the rule of the key before; -1 also after a key of its own
            do {
                std::string_view key;
                int k = order->after(before);
                if (k < 0 || !in_.take_key(QuotedKeys<rules>::kKeys[static_cast<size_t>(k)])) {
                    if (!in_.plain_text(&key) || !in_.take(':')) return false;
                    k = rule_index<rules>(key);
                    order->learn(before, k);
                } else if (!QuotedKeys<rules>::kKeys[static_cast<size_t>(k)].colon && !in_.take(':')) {
                    return false;
                }
                before = k;
                if (k >= 0) {
                    const uint64_t bit = uint64_t{1} << k;
                    if ((*seen & bit) != 0 || !rules[k].read(*this, r)) return false;
                    *seen |= bit;
                } else if (!own_value(key, extra)) {
                    return false;
                }
            } while (in_.take(','));
            if (!in_.take('}')) return false;
        }
        depth_ = outer;
        return true;
    }

    bool own_value(std::string_view key, Json* extra) {
        if (extra == nullptr) {
            Json ignored;
            return in_.value(&ignored, depth_);
        }
        Json::object_t& fields = own_fields(extra);
        for (const auto& f : fields)
            if (f.first == key) return false;  // repeated
        fields.emplace_back(std::string(key), Json());
        return in_.value(&fields.back().second, depth_);
    }

    bool groups(Json* out, CheckedModels* models);
    bool group(Json* out, std::unique_ptr<SimModel>* kept);
    bool layout(SimLayout* l);
    bool member(SimMember* m);

    PlainJsonReader in_;
    struct {
        KeyOrder controller, disk, array, layout, member, task;
    } orders_;
    int depth_ = kGroupDepth;
    size_t group_room_ = 4;  // the fields of the group before, besides its model keys
    size_t members_room_ = 0;  // the members of the layout before

public:
    // The first group's disks get room for as many as a group may hold:
    // room that is never used is never touched either, and growing the
    // list would move every disk read so far, several times.
    size_t controllers_room = 0, disks_room = kModelMaxPdRecords - 1, arrays_room = 0;
};

// The keys of each record, as load_model reads them.
struct Rules {
    using M = ModelReader;
    static constexpr FieldRule<SimMember> kMember[] = {
        {"disk", [](M& in, SimMember* m) { return in.whole(&m->disk); }},
        {"offset", [](M& in, SimMember* m) { return in.u64(&m->offset); }},
        {"size", [](M& in, SimMember* m) { return in.u64(&m->size); }},
        {"error", [](M& in, SimMember* m) { return in.text(&m->error); }},
    };
    static constexpr FieldRule<SimLayout> kLayout[] = {
        {"raid_type", [](M& in, SimLayout* l) { return in.text(&l->raid_type); }},
        {"state", [](M& in, SimLayout* l) { return in.text(&l->state); }},
        {"first_count", [](M& in, SimLayout* l) { return in.whole(&l->first_count, 0, kModelMaxMembers); }},
        {"second_count",
         [](M& in, SimLayout* l) { return in.whole(&l->second_count, 0, kModelMaxMembers); }},
        {"size_sectors", [](M& in, SimLayout* l) { return in.u64(&l->size_sectors); }},
        {"members", [](M& in, SimLayout* l) { return in.members(&l->members); }},
    };
    static constexpr FieldRule<SimTask> kTask[] = {
        {"type", [](M& in, SimTask* t) { return in.text(&t->type); }},
        {"paused", [](M& in, SimTask* t) { return in.flag(&t->paused); }},
        {"priority", [](M& in, SimTask* t) { return in.whole(&t->priority, 0, 100); }},
        {"start", [](M& in, SimTask* t) { return in.time(&t->start); }},
        {"elapsed", [](M& in, SimTask* t) { return in.seconds(&t->elapsed); }},
        {"duration", [](M& in, SimTask* t) { return in.seconds(&t->duration); }},
        {"copy_from", [](M& in, SimTask* t) { return in.whole(&t->copy_from); }},
        {"copy_to", [](M& in, SimTask* t) { return in.whole(&t->copy_to); }},
        {"unlink_when_done", [](M& in, SimTask* t) { return in.flag(&t->unlink_when_done); }},
        {"linked", [](M& in, SimTask* t) { return in.flag(&t->linked); }},
        {"started_ago", [](M& in, SimTask*) { return in.no_started_ago(); }},
    };
    static constexpr FieldRule<SimArray> kArray[] = {
        {"number", [](M& in, SimArray* a) { return in.whole(&a->number); }},
        {"id", [](M& in, SimArray* a) { return in.u64(&a->id); }},
        {"name", [](M& in, SimArray* a) { return in.text(&a->name); }},
        {"display_name", [](M& in, SimArray* a) { return in.text(&a->display_name); }},
        {"state", [](M& in, SimArray* a) { return in.text(&a->state); }},
        {"cache", [](M& in, SimArray* a) { return in.text(&a->cache); }},
        {"hidden", [](M& in, SimArray* a) { return in.flag(&a->hidden); }},
        {"scan", [](M& in, SimArray* a) { return in.flag(&a->scan); }},
        {"removed", [](M& in, SimArray* a) { return in.own_flag("removed", &a->removed, &a->extra); }},
        {"lock_count", [](M& in, SimArray* a) { return in.whole(&a->lock_count); }},
        {"distributed_spare", [](M& in, SimArray* a) { return in.whole(&a->distributed_spare); }},
        {"spares", [](M& in, SimArray* a) { return in.spares(&a->spares); }},
        {"layouts", [](M& in, SimArray* a) { return in.layouts(&a->layouts); }},
        {"task", [](M& in, SimArray* a) { return in.task(&a->task); }},
    };
    static constexpr FieldRule<SimDisk> kDisk[] = {
        {"number", [](M& in, SimDisk* d) { return in.whole(&d->number); }},
        {"name", [](M& in, SimDisk* d) { return in.text(&d->name); }},
        {"type", [](M& in, SimDisk* d) { return in.text(&d->type); }},
        {"state", [](M& in, SimDisk* d) { return in.text(&d->state); }},
        {"id", [](M& in, SimDisk* d) { return in.u64(&d->id); }},
        {"controller", [](M& in, SimDisk* d) { return in.whole(&d->controller); }},
        {"channel", [](M& in, SimDisk* d) { return in.whole(&d->channel); }},
        {"rt", [](M& in, SimDisk* d) { return in.whole(&d->rt); }},
        {"size_sectors", [](M& in, SimDisk* d) { return in.u64(&d->size_sectors); }},
        {"global_spare", [](M& in, SimDisk* d) { return in.flag(&d->global_spare); }},
        {"write_cache", [](M& in, SimDisk* d) { return in.flag(&d->write_cache); }},
        {"read_cache", [](M& in, SimDisk* d) { return in.flag(&d->read_cache); }},
        {"smart_poll", [](M& in, SimDisk* d) { return in.flag(&d->smart_poll); }},
        {"power_management", [](M& in, SimDisk* d) { return in.flag(&d->power_management); }},
        {"acoustic_management", [](M& in, SimDisk* d) { return in.flag(&d->acoustic_management); }},
        {"model", [](M& in, SimDisk* d) { return in.text(&d->model); }},
        {"serial", [](M& in, SimDisk* d) { return in.text(&d->serial); }},
        {"firmware", [](M& in, SimDisk* d) { return in.text(&d->firmware); }},
        {"port_type", [](M& in, SimDisk* d) { return in.u32(&d->port_type); }},
        {"blink_phase",
         [](M& in, SimDisk* d) { return in.own_whole("blink_phase", &d->blink_phase, &d->extra); }},
        {"blink_count",
         [](M& in, SimDisk* d) { return in.own_whole("blink_count", &d->blink_count, &d->extra); }},
    };
    static constexpr FieldRule<SimController> kController[] = {
        {"number", [](M& in, SimController* c) { return in.whole(&c->number); }},
        {"model", [](M& in, SimController* c) { return in.text(&c->model); }},
        {"name", [](M& in, SimController* c) { return in.text(&c->name); }},
        {"bus", [](M& in, SimController* c) { return in.text(&c->bus); }},
        {"bios", [](M& in, SimController* c) { return in.text(&c->bios); }},
        {"serial", [](M& in, SimController* c) { return in.u64(&c->serial); }},
        {"max_mb", [](M& in, SimController* c) { return in.u64(&c->max_mb); }},
        {"ports", [](M& in, SimController* c) { return in.whole(&c->ports); }},
        {"vendor_id", [](M& in, SimController* c) { return in.u32(&c->vendor_id); }},
        {"device_id", [](M& in, SimController* c) { return in.u32(&c->device_id); }},
    };
    // The model keys of a group.
    static constexpr FieldRule<SimModel> kGroup[] = {
        {"controllers", [](M& in, SimModel* m) { return in.records(&m->controllers, &M::controller, &in.controllers_room); }},
        {"disks", [](M& in, SimModel* m) { return in.records(&m->disks, &M::disk, &in.disks_room); }},
        {"arrays", [](M& in, SimModel* m) { return in.records(&m->arrays, &M::array, &in.arrays_room); }},
        {"core_id", [](M& in, SimModel* m) { return in.u64(&m->core_id); }},
        {"seed", [](M& in, SimModel* m) { return in.u64(&m->seed); }},
        {"next_event_sequence", [](M& in, SimModel* m) { return in.u32(&m->next_event_sequence); }},
        {"retired_names", [](M& in, SimModel* m) { return in.names(&m->retired_names); }},
    };
};

// The bit of a rule's key in a record's `seen` marks, found when the
// reader is compiled (a key without a rule doesn't compile).
template <const auto& rules>
consteval uint64_t key_bit(std::string_view key) {
    for (size_t i = 0; i < std::size(rules); ++i)
        if (rules[i].key == key) return uint64_t{1} << i;
    throw "a key without a rule";
}

bool ModelReader::groups(Json* out, CheckedModels* models) {
    *out = Json(Json::value_t::array);
    Json::array_t& list = out->get_ref<Json::array_t&>();
    if (!in_.take('[')) return false;
    if (in_.take(']')) return true;
    do {
        list.emplace_back();
        models->emplace_back();
        if (!group(&list.back(), &models->back())) return false;
    } while (in_.take(','));
    return in_.take(']');
}

// A group: its model keys into a model, the others into `*out`. The texts
// of the model keys hold no control characters (the reader declines them
// there), so what saw_control() says at the end is about `*out` alone.
bool ModelReader::group(Json* out, std::unique_ptr<SimModel>* kept) {
    if (!in_.take('{')) return false;
    *out = Json(Json::value_t::object);
    Json::object_t& fields = out->get_ref<Json::object_t&>();
    fields.reserve(group_room_);  // groups are mostly alike
    auto model = std::make_unique<SimModel>();
    model->read_only = true;
    model->core_id = kDefaultCoreId;
    uint64_t seen = 0;
    if (!in_.take('}')) {
        do {
            std::string_view key;
            if (!in_.plain_text(&key) || !in_.take(':')) return false;
            const int k = rule_index<Rules::kGroup>(key);
            if (k < 0) {
                if (!in_.value(PlainJsonReader::field(&fields, std::string(key)), kGroupDepth))
                    return false;
                continue;
            }
            const bool saw_control = in_.saw_control();
            in_.set_saw_control(false);
            const uint64_t bit = uint64_t{1} << k;
            if ((seen & bit) != 0 || !Rules::kGroup[k].read(*this, model.get()) ||
                in_.saw_control())
                return false;
            in_.set_saw_control(saw_control);
            seen |= bit;
        } while (in_.take(','));
        if (!in_.take('}')) return false;
    }
    group_room_ = std::max<size_t>(fields.size(), 4);
    if (out->contains("config_text")) return seen == 0;  // a raw group: no model
    if (!model_limits(*model).empty()) return false;
    model->rebuild_pending = rebuild_due(*model);
    *kept = std::move(model);
    return true;
}

bool ModelReader::controller(SimController* c) {
    uint64_t seen = 0;
    if (!record<Rules::kController>(c, kRecordDepth, &c->extra, &seen, &orders_.controller)) return false;
    set_number_defaults(c, {.serial = (seen & key_bit<Rules::kController>("serial")) != 0});
    return true;
}

bool ModelReader::disk(SimDisk* d) {
    using R = Rules;
    uint64_t seen = 0;
    if (!record<R::kDisk>(d, kRecordDepth, &d->extra, &seen, &orders_.disk) ||
        (seen & key_bit<R::kDisk>("number")) == 0 || !disk_type_ok(*d))
        return false;
    set_number_defaults(d, {.name = (seen & key_bit<R::kDisk>("name")) != 0,
                            .id = (seen & key_bit<R::kDisk>("id")) != 0,
                            .channel = (seen & key_bit<R::kDisk>("channel")) != 0});
    return true;
}

bool ModelReader::array(SimArray* a) {
    using R = Rules;
    uint64_t seen = 0;
    if (!record<R::kArray>(a, kRecordDepth, &a->extra, &seen, &orders_.array) ||
        (seen & key_bit<R::kArray>("number")) == 0 || a->layouts.empty())
        return false;
    set_number_defaults(a, {.name = (seen & key_bit<R::kArray>("name")) != 0,
                            .id = (seen & key_bit<R::kArray>("id")) != 0});
    return true;
}

bool ModelReader::layout(SimLayout* l) {
    uint64_t seen = 0;
    return record<Rules::kLayout>(l, kLayoutDepth, nullptr, &seen, &orders_.layout) && layout_shape_ok(*l);
}

bool ModelReader::member(SimMember* m) {
    uint64_t seen = 0;
    return record<Rules::kMember>(m, kMemberDepth, nullptr, &seen, &orders_.member) &&
           (seen & key_bit<Rules::kMember>("size")) != 0;
}

bool ModelReader::task(std::optional<SimTask>* out) {
    if (in_.next_is('n')) {  // null: no task
        Json v;
        return scalar(&v) && v.is_null();
    }
    SimTask t;
    uint64_t seen = 0;
    if (!record<Rules::kTask>(&t, kTaskDepth, nullptr, &seen, &orders_.task) || t.type.empty()) return false;
    *out = std::move(t);
    return true;
}

}  // namespace

bool read_scenario_models(std::string_view text, int max_depth, Json* doc,
                          CheckedModels* models, bool* control_free) {
    models->clear();
    ModelReader reader(text, max_depth);
    return reader.document(doc, models, control_free);
}

}  // namespace qzsim
