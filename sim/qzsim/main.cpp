// qzsim: injects faults into the simulated controller that qzadm runs on,
// through the same scenario file (same path rules, same lock), and shows
// the events and system event log records they lead to.
//
// Bad input prints one line and exits 2 without changing anything; a
// scenario file that can't be used exits 1 as qzadm does.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qz_stdout_check.h"
#include "sim/state/default_scenario.h"
#include "sim/rules/faults.h"
#include "sim/qzsim/records.h"
#include "sim/qzsim/replace_disk.h"
#include "sim/state/scenario.h"

namespace {

using qzsim::Events;
using qzsim::Json;

constexpr int kBadInput = 2;

const char kHelp[] =
    "usage: qzsim [-cg GROUP] COMMAND\n"
    "\n"
    "Changes the simulated controller that qzadm uses (the scenario file\n"
    "$QZADM_SIM_STATE, else $XDG_STATE_HOME/qzadm/simulator.json), as\n"
    "hardware would, and queues the events a controller raises.\n"
    "\n"
    "  reset [PRESET]     start again from the built-in default scenario, or\n"
    "                     from PRESET: a preset's name (default, transform)\n"
    "                     or a scenario file's path\n"
    "  fail-disk N        disk N fails; its arrays turn DEGRADED or OFFLINE\n"
    "  pull-disk N        disk N is pulled out of its slot\n"
    "  insert-disk N      the pulled disk N is put back\n"
    "  smart-error N      disk N reports SMART errors\n"
    "  advance SECONDS    running tasks move on by SECONDS\n"
    "  events             the pending events and the system event log\n"
    "  log                the system event log records, decoded\n"
    "  -h                 this help\n"
    "\n"
    "N is the disk number that qzadm -M -qa shows. GROUP is a controller\n"
    "group number (default: the first group).\n";

[[noreturn]] void bad_input(const std::string& why) {
    printf("qzsim: %s\n", why.c_str());
    exit(kBadInput);
}

// A whole decimal number in 0..max.
bool read_number(const char* text, long long max, long long* value) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    long long v = strtoll(text, &end, 10);
    if (*end != '\0' || v < 0 || v > max || text[0] == '-' || text[0] == '+') return false;
    *value = v;
    return true;
}

struct Request {
    long long group = -1;  // -1: the first group
    const char* command = nullptr;
    const char* argument = nullptr;
};

Request parse_request(int argc, char** argv) {
    Request r;
    int at = 1;
    if (at < argc && strcmp(argv[at], "-cg") == 0) {
        if (at + 1 >= argc || !read_number(argv[at + 1], 0xFFFFFFFFLL, &r.group))
            bad_input("-cg needs a controller group number");
        at += 2;
    }
    if (at >= argc) bad_input("no command given; qzsim -h shows the commands");
    r.command = argv[at++];
    if (at < argc) r.argument = argv[at++];
    if (at < argc) bad_input(std::string("unexpected argument \"") + argv[at] + "\"");
    return r;
}

}  // namespace

int run_model_command(const Request& r);
int run_reset(const char* preset);

static int run(int argc, char** argv) {
    Request r = parse_request(argc, argv);
    std::string command = r.command;
    if (command == "-h" || command == "--help") {
        printf("%s", kHelp);
        return 0;
    }
    if (command == "reset") return run_reset(r.argument);
    if (command == "events") return qzsim_print_events(r.argument != nullptr);
    if (command == "log") return qzsim_print_log(r.argument != nullptr);
    return run_model_command(r);
}

// A scenario that can't be used ends qzsim as it ends qzadm: one line on
// standard output, exit status 1.
static int run_reporting_faults(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const qzsim::ScenarioFault& e) {
        fflush(stdout);
        printf("Error: %s\n", e.what());
        return 1;
    }
}

int main(int argc, char** argv) { return qz_finish_stdout("qzsim", run_reporting_faults(argc, argv)); }

namespace {

// The scenario file a reset names: a path as given (it has a directory
// separator or exists), else the preset of that name shipped with the
// package: share/qzadm/presets beside the installed qzsim's bin, then the
// source tree's (a build that is not installed).
std::string preset_file(const char* preset) {
    std::error_code ec;
    const std::string given = preset;
    if (given.find_first_of("/\\") != std::string::npos || std::filesystem::exists(given, ec))
        return given;
    std::vector<std::filesystem::path> directories;
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
    if (!ec) directories.push_back(self.parent_path().parent_path() / "share/qzadm/presets");
    directories.push_back(QZSIM_SOURCE_PRESETS);
    for (const auto& d : directories) {
        const std::filesystem::path file = d / (given + ".json");
        if (std::filesystem::is_regular_file(file, ec)) return file.string();
    }
    return given;
}

}  // namespace

int run_reset(const char* preset) {
    Json doc = qzsim::default_scenario();
    if (preset != nullptr && strcmp(preset, "default") != 0) {
        std::string reason;
        int loaded = qzsim::load_scenario_file(preset_file(preset), &doc, &reason);
        if (loaded == 0) bad_input(std::string("preset ") + preset + " does not exist");
        if (loaded < 0) bad_input(std::string("preset ") + preset + " " + reason);
    }
    qzsim::Transaction tx;
    tx.doc() = doc;
    qzsim::settle_task_starts(&tx.doc(), qzsim::sim_now(qzsim::read_sim_environment(), tx.doc()));
    tx.mark_changed();
    tx.commit();
    printf("scenario %s reset from %s\n", tx.path().c_str(),
           preset != nullptr ? preset : "default");
    return 0;
}

namespace {

Json* find_group(Json& doc, long long group) {
    if (!doc.contains("groups") || doc["groups"].empty()) return nullptr;
    if (group < 0) return &doc["groups"][0];
    for (Json& g : doc["groups"])
        if (g.value("group_id", static_cast<int64_t>(-1)) == group) return &g;
    return nullptr;
}

// The fault a command names, run on the model; "" or why not. advance
// lets the simulated host's clock run on, for every group, by moving the
// scenario's clock offset (*clock_offset); the running tasks go on with it
// (paused ones stand still), and those due end now.
std::string apply_fault(const Request& r, qzsim::SimModel* model, Json* group, int64_t now,
                        Events* events, int64_t* clock_offset) {
    std::string command = r.command;
    long long n = 0;
    if (command == "advance") {
        if (!read_number(r.argument, 100LL * 365 * 86400, &n))
            bad_input("advance needs a number of seconds");
        if (n > qzsim::kMaxSimSeconds - *clock_offset)
            bad_input("the simulated clock has run on too far; qzsim reset starts it again");
        *clock_offset += n;
        qzsim::advance_tasks(model, now + n, events);
        return "";
    }
    if (command != "fail-disk" && command != "pull-disk" && command != "insert-disk" &&
        command != "smart-error" && command != "replace-disk")
        bad_input("unknown command \"" + command + "\"; qzsim -h shows the commands");
    if (!read_number(r.argument, 99, &n)) bad_input(command + " needs a disk number");
    int disk = static_cast<int>(n);
    if (command == "fail-disk") return qzsim::fail_disk(model, disk, events);
    if (command == "pull-disk") return qzsim::pull_disk(model, group, disk, events);
    if (command == "insert-disk") return qzsim::insert_disk(model, group, disk, events);
    if (command == "replace-disk") return qzsim::replace_disk(model, disk, now, events);
    return qzsim::smart_error(model, disk, events);
}

}  // namespace

int run_model_command(const Request& r) {
    qzsim::Transaction tx;
    Json* group = find_group(tx.doc(), r.group);
    if (group == nullptr) bad_input("there is no controller group " + std::to_string(r.group));
    if (group->contains("config_text"))
        bad_input("the controller group is in raw mode (config_text): it has no model to change");
    const int64_t now = qzsim::sim_now(qzsim::read_sim_environment(), tx.doc());
    int64_t clock_offset = tx.doc().value("clock_offset", int64_t{0});
    qzsim::SimModel model;
    bool normalised = false;
    std::string why = qzsim::load_model(*group, now, &model, &normalised);
    if (!why.empty()) qzsim::scenario_fault(tx.path(), "is not valid: " + why);
    Events events;
    qzsim::advance_tasks(&model, now, &events);  // what was due before the fault
    why = apply_fault(r, &model, group, now, &events, &clock_offset);
    if (!why.empty()) bad_input(why);
    std::string command = r.command;
    if (command != "pull-disk" && command != "insert-disk") qzsim::save_model(model, group);
    if (!group->contains("events")) (*group)["events"] = Json::array();
    for (const std::string& e : events) {
        (*group)["events"].push_back(e);
        printf("queued %s\n", e.c_str());
    }
    if (clock_offset != tx.doc().value("clock_offset", int64_t{0}))
        tx.doc()["clock_offset"] = clock_offset;
    tx.mark_changed();
    tx.commit();
    return 0;
}
