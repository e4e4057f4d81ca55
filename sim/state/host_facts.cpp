#include "sim/state/host_facts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/model/model.h"
#include "sim/state/scenario.h"

namespace qzsim {

namespace {

// The number after " HD: " in the LD record whose "LD:" is at `at` and
// which ends where the next "LD:" is (`next`). False when that "LD:" is not
// a whole token (at the start or after a separator), or the record has no
// number of its own.
bool ld_record_number(const std::string& text, size_t at, size_t next, int* number) {
    const bool token_start =
        at == 0 || text[at - 1] == ' ' || text[at - 1] == '\n' || text[at - 1] == '\r';
    if (!token_start) return false;
    const size_t hd = text.find(" HD: ", at + 3);
    if (hd == std::string::npos || (next != std::string::npos && hd > next)) return false;
    *number = atoi(text.c_str() + hd + 5);
    return true;
}

// The array numbers of a raw configuration text: the value after "HD:" in
// each LD record (the second LD of a transform repeats the number). Each
// "LD:" is searched for once, as the end of one record and the start of
// the next.
void raw_array_numbers(const std::string& text, std::vector<int>* numbers) {
    for (size_t at = text.find("LD:"), next; at != std::string::npos; at = next) {
        next = text.find("LD:", at + 3);
        int n = 0;
        if (!ld_record_number(text, at, next, &n)) continue;
        if (std::find(numbers->begin(), numbers->end(), n) == numbers->end()) numbers->push_back(n);
    }
}

// The facts that `doc` states; a model it can't load throws a ScenarioFault.
void collect_facts(const Transaction& tx, const Json& doc, HostFacts* facts) {
    if (doc.contains("platform_fails")) facts->platform_fails = doc["platform_fails"].get<bool>();
    if (doc.contains("system_array"))
        facts->system_array = static_cast<int>(doc["system_array"].get<int64_t>());
    if (doc.contains("drivers"))
        for (const auto& item : doc["drivers"].items())
            facts->drivers[item.key()] = item.value().get<std::string>();
    if (doc.contains("computer_name"))
        facts->computer_name = doc["computer_name"].get<std::string>();
    if (doc.contains("event_log_device"))
        facts->event_log_device = doc["event_log_device"].get<bool>();
    if (!doc.contains("groups")) return;
    const int64_t now = sim_now(read_sim_environment(), doc);
    for (const Json& group : doc["groups"]) {
        if (group.contains("config_text")) {
            const Json& t = group["config_text"];
            raw_array_numbers(t.is_string() ? t.get_ref<const std::string&>()
                                            : t[0].get_ref<const std::string&>(),
                              &facts->array_numbers);
            continue;
        }
        SimModel scratch;
        bool normalised = false;
        const SimModel& model = tx.group_model(group, now, &scratch, &normalised);
        for (const SimArray& a : model.arrays)
            if (!a.hidden && !a.removed) facts->array_numbers.push_back(a.number);
    }
}

}  // namespace

HostFacts host_facts() {
    Transaction tx(Access::kQuery);
    HostFacts facts;
    collect_facts(tx, tx.doc(), &facts);
    tx.commit();  // a missing scenario was just made
    return facts;
}

bool read_host_facts(HostFacts* facts) {
    *facts = host_facts();
    return true;
}

int64_t host_now() {
    std::string refusal;
    Transaction tx(&refusal, Access::kQuery);
    return sim_now(read_sim_environment(), tx.ok() ? tx.doc() : Json());
}

namespace {

// The scenario keeps the newest records of what the tool did, so it never
// grows past what its reader takes: the system event log's newest 1,000
// records (about 90 KB), the last 1,000 program starts and the last 20
// mail sessions (each up to the 32 KiB of a body).
constexpr size_t kKeptEventLogRecords = 1000;
constexpr size_t kKeptPrograms = 1000;
constexpr size_t kKeptMailSessions = 20;

void append_bounded(Json* doc, const char* key, Json entry, size_t keep) {
    Json& list = (*doc)[key];
    if (!list.is_array()) list = Json::array();
    list.push_back(std::move(entry));
    if (list.size() > keep) list.erase(list.begin(), list.begin() + static_cast<long>(list.size() - keep));
}

}  // namespace

bool append_event_log_record(const uint8_t* record, size_t size) {
    Transaction tx;
    Json& doc = tx.doc();
    const bool opened = !doc.contains("event_log_device") || doc["event_log_device"].get<bool>();
    if (!opened || record == nullptr) {  // a null record only opens the device
        tx.commit();
        return opened;
    }
    std::string hex;
    char byte[3];
    for (size_t i = 0; i < size; ++i) {
        snprintf(byte, sizeof byte, "%02x", record[i]);
        hex += byte;
    }
    append_bounded(&doc, "event_log", hex, kKeptEventLogRecords);
    tx.mark_changed();
    tx.commit();
    return true;
}

void record_program(const char* path, const char* const* arguments) {
    Transaction tx;
    Json entry = {{"path", path ? path : ""}, {"arguments", Json::array()}};
    for (int i = 0; arguments != nullptr && arguments[i] != nullptr; ++i)
        entry["arguments"].push_back(arguments[i]);
    append_bounded(&tx.doc(), "programs", entry, kKeptPrograms);
    tx.mark_changed();
    tx.commit();
}

void record_mail_session(const char* server, int port, const char* sent, size_t size) {
    Transaction tx;
    Json entry = {{"server", server ? server : ""},
                  {"port", port},
                  {"sent", std::string(sent ? sent : "", sent ? size : 0)}};
    append_bounded(&tx.doc(), "mail_sessions", entry, kKeptMailSessions);
    tx.mark_changed();
    tx.commit();
}

}  // namespace qzsim
