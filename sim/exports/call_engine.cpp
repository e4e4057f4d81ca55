#include "sim/exports/call_engine.h"

#include <charconv>
#include <optional>
#include <system_error>

#include "sim/rules/maintenance.h"
#include "sim/rules/rebuild.h"

namespace qzsim {

namespace {

// The id of the group at `index` of the groups: its group_id, else its
// place counted from 1.
uint32_t group_id_at(const Json& g, size_t index) {
    return g.contains("group_id") ? g["group_id"].get<uint32_t>() : static_cast<uint32_t>(index + 1);
}

Json* find_group(Json& doc, uint32_t group_id) {
    if (!doc.contains("groups")) return nullptr;
    Json& groups = doc["groups"];
    for (size_t i = 0; i < groups.size(); ++i)
        if (group_id_at(groups[i], i) == group_id) return &groups[i];
    return nullptr;
}

// The array number `key` names: true when it is a number as
// std::to_string writes it (no sign but a minus, no leading zero).
bool array_number_key(const std::string& key, int* number) {
    const char* const end = key.data() + key.size();
    const char* const digits = key.data() + (!key.empty() && key[0] == '-');
    if (digits == end || (digits[0] == '0' && (end - digits > 1 || digits != key.data())))
        return false;
    const auto [stop, error] = std::from_chars(key.data(), end, *number);
    return error == std::errc() && stop == end;
}

// The first name a group's os_devices lists for each array number, in
// the order listed. A key that is no such number can't name an array, and
// is left out.
std::vector<std::pair<int, const std::string*>> listed_names(const Json& group) {
    std::vector<std::pair<int, const std::string*>> names;
    const auto os = group.find("os_devices");
    if (os == group.end() || !os->is_object()) return names;
    names.reserve(os->size());
    for (const auto& [key, name] : os->get_ref<const Json::object_t&>()) {
        int number = 0;
        if (!array_number_key(key, &number)) continue;
        bool seen = false;
        for (const auto& listed : names) seen = seen || listed.first == number;
        if (!seen) names.emplace_back(number, &name.get_ref<const std::string&>());
    }
    return names;
}

bool has_scripted(const Json& group, const char* fn) {
    return group.contains("results") && group["results"].contains(fn) &&
           !group["results"][fn].empty();
}

// Takes the first scripted entry of `fn` from the call's group.
Json pop_scripted(Call& call, const char* fn) {
    Json& entries = (*call.group)["results"][fn];
    Json entry = entries[0];
    entries.erase(0);
    call.tx.mark_changed();
    return entry;
}

// Loads the group's model into `room` and brings its tasks up to the
// call's time. A query takes the model its checks loaded while time brings
// nothing to it. False when that changes the model but the call can't
// write yet (see Call::writable).
bool prepare_model(Call& call, std::optional<SimModel>& room) {
    SimModel* const model = &room.emplace();
    bool normalised = false;
    const SimModel& loaded = call.tx.group_model(*call.group, call.now, model, &normalised);
    if (&loaded != model) {
        // Call::writable() keeps a query from changing the checked model:
        // a change reads the file and loads anew.
        if (!tasks_due(loaded, call.now) && !loaded.rebuild_pending) {
            call.model = const_cast<SimModel*>(&loaded);
            return true;
        }
        *model = loaded;
    }
    std::vector<std::string> events;
    bool advanced = advance_tasks(model, call.now, &events);
    bool rebuilding = start_rebuilds(model, call.now, &events);
    call.model = model;
    if (advanced || rebuilding || normalised) {
        if (!call.writable()) return false;
        call.model_changed = true;
        call.events = std::move(events);
    }
    return true;
}

// Queues the call's events in its group and writes its model back when
// either changed.
void finish_call(Call& call) {
    if (!call.events.empty()) {
        Json& group = *call.group;
        if (!group.contains("events")) group["events"] = Json::array();
        for (const std::string& e : call.events) group["events"].push_back(e);
        call.model_changed = true;
    }
    if (call.model_changed) {
        const SimModel none;
        save_model(call.model != nullptr ? *call.model : none, call.group);
        call.tx.mark_changed();
    }
}

// Runs one call against its group (null: no group found; then `act` runs
// only when `without_group` allows it, else the result is 0).
int64_t run_in(Call& call, const char* fn, const Fill& fill, const Act& act, bool without_group) {
    if (call.group == nullptr) return without_group ? act(call) : 0;
    if (has_scripted(*call.group, fn)) {
        if (!call.writable()) return 0;
        Json entry = pop_scripted(call, fn);
        if (fill) fill(entry);
        return entry.contains("result") ? entry["result"].get<int64_t>() : 1;
    }
    std::optional<SimModel> model;
    if (!call.group->contains("config_text") && !prepare_model(call, model)) return 0;
    int64_t result = act(call);
    if (call.restart) return 0;
    finish_call(call);
    return result;
}

// Runs the call in one transaction, again when it had to start over.
template <class FindGroup>
int64_t transaction_call(const SimEnvironment& env, Access access, const char* fn,
                         const FindGroup& find, const Fill& fill, const Act& act,
                         bool without_group) {
    Transaction tx(env, access);
    for (;;) {
        Call call{tx, find(tx), nullptr, sim_now(env, tx.doc()), false, {}, false};
        int64_t result = run_in(call, fn, fill, act, without_group);
        if (call.restart) continue;
        tx.commit();
        return result;
    }
}

int64_t group_call_in(const SimEnvironment& env, const char* fn, const ControllerGroup* g,
                      const Fill& fill, const Act& act, Access access) {
    if (g == nullptr) return 0;
    return guarded([&] {
        auto find = [&](Transaction& tx) { return find_group(tx.doc(), g->group_id); };
        return transaction_call(env, access, fn, find, fill, act, false);
    });
}

int64_t plain_call_in(const SimEnvironment& env, const char* fn, int64_t preferred_group,
                      const Fill& fill, const Act& act, Access access) {
    auto find = [&](Transaction& tx) -> Json* {
        Json& doc = tx.doc();
        Json* group = nullptr;
        if (preferred_group >= 0) group = find_group(doc, static_cast<uint32_t>(preferred_group));
        if (group != nullptr || !doc.contains("groups")) return group;
        for (Json& g : doc["groups"])
            if (has_scripted(g, fn)) return &g;
        return doc["groups"].empty() ? nullptr : &doc["groups"][0];
    };
    return guarded([&] { return transaction_call(env, access, fn, find, fill, act, true); });
}

}  // namespace

const std::string* listed_os_device(Call& call, int number) {
    for (const auto& [listed, name] : listed_names(*call.group))
        if (listed == number) return name;
    return nullptr;
}

int64_t group_call(const char* fn, const ControllerGroup* g, const Fill& fill, const Act& act,
                   Access access) {
    return group_call_in(read_sim_environment(), fn, g, fill, act, access);
}

int64_t plain_call(const char* fn, int64_t preferred_group, const Fill& fill, const Act& act,
                   Access access) {
    return plain_call_in(read_sim_environment(), fn, preferred_group, fill, act, access);
}

int logged_group_call(CallLog& log, const ControllerGroup* g, const Fill& fill, const Act& act,
                      Access access) {
    int64_t result = group_call_in(log.environment(), log.fn(), g, fill, act, access);
    log.result(result);
    return static_cast<int>(result);
}

int logged_plain_call(CallLog& log, int64_t preferred_group, const Fill& fill, const Act& act,
                      Access access) {
    int64_t result = plain_call_in(log.environment(), log.fn(), preferred_group, fill, act, access);
    log.result(result);
    return static_cast<int>(result);
}

}  // namespace qzsim
