/*
 * Loads, checks, stores and locks the simulator's JSON scenario file. A Transaction takes an
 * exclusive flock on PATH.lock, then reads and validates the scenario, or starts from the default
 * scenario when the file does not exist. It then settles relative task starts against the
 * simulated clock and fills the message lookup table from the document. commit writes the document
 * back only when changed_ is set, then drops the lock. Writes go through PATH.tmp, fsync and
 * rename, and every load, lock or write failure prints one "Error: simulator scenario" line and
 * exits with status 1.
 */
#include "sim/scenario.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "sim/default_scenario.h"
#include "sim/exports.h"
#include "sim/messages.h"
#include "sim/model.h"

namespace qzsim {

namespace {

// An empty variable counts as unset, so QZADM_SIM_STATE="" falls through to the next choice in
// scenario_path.
const char* env_value(const char* name) {
    const char* v = getenv(name);
    return (v != nullptr && v[0] != '\0') ? v : nullptr;
}

std::string errno_text() { return strerror(errno); }

// Only an even count of hex digits passes, so each pair maps to one byte: "0g" and "abc" both
// fail.
bool is_hex_text(const std::string& s) {
    if (s.size() % 2 != 0) return false;
    for (char c : s)
        if (!isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool is_int(const Json& v) { return v.is_number_integer(); }

// Any non-object fails. An empty object passes.
bool all_strings(const Json& v) {
    if (!v.is_object()) return false;
    for (const auto& item : v.items())
        if (!item.value().is_string()) return false;
    return true;
}

// Keys of a scripted-result entry and the type each must have.
std::string check_result_entry(const Json& entry) {
    // Keys outside the listed ones keep ok true and are not refused. max_mb and serial go through
    // json_u64, so they may be non-negative integers or decimal or 0x-hex texts.
    if (!entry.is_object()) return "a scripted result is not an object";
    for (const auto& item : entry.items()) {
        const std::string& key = item.key();
        const Json& v = item.value();
        uint64_t u = 0;
        bool ok = true;
        if (key == "result" || key == "frames")
            ok = is_int(v);
        else if (key == "max_mb" || key == "serial")
            ok = json_u64(v, &u);
        else if (key == "name" || key == "text" || key == "version")
            ok = v.is_string();
        else if (key == "data")
            ok = v.is_string() && is_hex_text(v.get<std::string>());
        if (!ok) return "scripted result key \"" + key + "\" has the wrong type";
    }
    return "";
}

// Returns "" for an acceptable group, otherwise the first problem with its path, e.g.
// "groups[2].events is not a list of texts".
std::string check_group(const Json& g, size_t index) {
    const std::string where = "groups[" + std::to_string(index) + "]";
    if (!g.is_object()) return where + " is not an object";
    // group_id must fit an unsigned 32-bit value, 0..0xFFFFFFFF, so -1 or 4294967296 is refused.
    if (g.contains("group_id") && !(is_int(g["group_id"]) && g["group_id"].get<int64_t>() >= 0 &&
                                    g["group_id"].get<int64_t>() <= 0xFFFFFFFFLL))
        return where + ".group_id is not an unsigned 32-bit number";
    for (const char* key : {"machine", "core_name", "stats_text"})
        if (g.contains(key) && !g[key].is_string()) return where + "." + key + " is not a text";
    if (g.contains("config_text")) {
        const Json& t = g["config_text"];
        // A single text is accepted, and so is a non-empty list of texts. An empty list fails
        // because of the !t.empty() test.
        bool ok = t.is_string() || (t.is_array() && !t.empty());
        if (t.is_array())
            for (const Json& e : t) ok = ok && e.is_string();
        if (!ok) return where + ".config_text is neither a text nor a list of texts";
    }
    if (g.contains("events")) {
        bool ok = g["events"].is_array();
        if (ok)
            for (const Json& e : g["events"]) ok = ok && e.is_string();
        if (!ok) return where + ".events is not a list of texts";
    }
    if (g.contains("results")) {
        const Json& r = g["results"];
        if (!r.is_object()) return where + ".results is not an object";
        for (const auto& fn : r.items()) {
            if (!fn.value().is_array()) return where + ".results." + fn.key() + " is not a list";
            for (const Json& entry : fn.value()) {
                std::string why = check_result_entry(entry);
                if (!why.empty()) return where + ".results." + fn.key() + ": " + why;
            }
        }
    }
    if (g.contains("buffers")) {
        const Json& b = g["buffers"];
        if (!b.is_object()) return where + ".buffers is not an object";
        for (const auto& disk : b.items()) {
            if (!all_strings(disk.value()))
                return where + ".buffers." + disk.key() + " is not an object of hex texts";
            // all_strings has already shown that every value is a string, so get<std::string>
            // cannot throw here.
            for (const auto& op : disk.value().items())
                if (!is_hex_text(op.value().get<std::string>()))
                    return where + ".buffers." + disk.key() + "." + op.key() + " is not hex";
        }
    }
    if (g.contains("os_devices") && !all_strings(g["os_devices"]))
        return where + ".os_devices is not an object of texts";
    // A group without config_text is a model group. It is checked by building a throwaway SimModel
    // through load_model, so load_model's complaints surface when the file is loaded, prefixed
    // with the group's path. The model and the normalised flag are then discarded.
    if (!g.contains("config_text")) {
        SimModel model;
        bool normalised = false;
        std::string why = load_model(g, 0, &model, &normalised);
        if (!why.empty()) return where + ": " + why;
    }
    return "";
}

// Failures are swallowed into ec. A directory that could not be made shows up afterwards, when
// opening the lock file fails.
void make_parent_directories(const std::string& path) {
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
}

// Writes all of `data` to `fd`; false on any failure.
bool write_all(int fd, const char* data, size_t size) {
    // write may accept fewer bytes than asked, so the loop advances past what was written. EINTR
    // is retried rather than treated as failure.
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// Turns each model-group task's relative started_ago into an absolute start = now - started_ago,
// e.g. now 1000 and started_ago 600.9 give start 400 after truncation. Tasks that already have
// start, and groups with config_text, are left alone. A true result tells the caller that the
// document must be written back.
bool settle_task_starts(Json* doc, int64_t now) {
    bool changed = false;
    if (!doc->contains("groups")) return false;
    for (Json& group : (*doc)["groups"]) {
        if (group.contains("config_text") || !group.contains("arrays")) continue;
        for (Json& array : group["arrays"]) {
            if (!array.contains("task")) continue;
            Json& task = array["task"];
            if (!task.is_object() || task.contains("start") || !task.contains("started_ago"))
                continue;
            task["start"] = now - static_cast<int64_t>(task["started_ago"].get<double>());
            task.erase("started_ago");
            changed = true;
        }
    }
    return changed;
}

// The order is QZADM_SIM_STATE as given, then XDG_STATE_HOME/qzadm/simulator.json, then a path
// under HOME.
std::string scenario_path() {
    if (const char* p = env_value("QZADM_SIM_STATE")) return p;
    if (const char* x = env_value("XDG_STATE_HOME"))
        return std::string(x) + "/qzadm/simulator.json";
    const char* home = env_value("HOME");
    std::string home_dir;
    if (home != nullptr) {
        home_dir = home;
    } else {
        // The password entry is consulted only when HOME is unset or empty. "." is the last
        // resort.
        const passwd* pw = getpwuid(getuid());
        home_dir = (pw != nullptr && pw->pw_dir != nullptr) ? pw->pw_dir : ".";
    }
    return home_dir + "/.local/state/qzadm/simulator.json";
}

// QZADM_SIM_NOW pins the clock only when it is a whole decimal number with nothing after it. "12x"
// or an out-of-range value falls back to wall-clock time.
int64_t sim_now() {
    if (const char* v = env_value("QZADM_SIM_NOW")) {
        char* end = nullptr;
        errno = 0;
        long long n = strtoll(v, &end, 10);
        if (errno == 0 && end != v && *end == '\0') return n;
    }
    return static_cast<int64_t>(time(nullptr));
}

// Accepts an unsigned or non-negative integer JSON number, or a text of decimal digits or
// "0x"/"0X" plus hex digits; "0x1F" gives 31. "0x" alone is read as decimal and fails on the 'x',
// while floats and negative numbers fail.
bool json_u64(const Json& value, uint64_t* out) {
    if (value.is_number_unsigned()) {
        *out = value.get<uint64_t>();
        return true;
    }
    if (value.is_number_integer()) {
        int64_t v = value.get<int64_t>();
        if (v < 0) return false;
        *out = static_cast<uint64_t>(v);
        return true;
    }
    if (!value.is_string()) return false;
    const std::string& s = value.get_ref<const std::string&>();
    if (s.empty()) return false;
    const char* text = s.c_str();
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        text += 2;
        base = 16;
    }
    // Checking every character first rules out the sign, leading spaces and trailing text that
    // strtoull would otherwise accept or skip. Overflow is caught through errno afterwards.
    for (const char* c = text; *c; ++c)
        if (!(base == 16 ? isxdigit(static_cast<unsigned char>(*c))
                         : isdigit(static_cast<unsigned char>(*c))))
            return false;
    errno = 0;
    unsigned long long v = strtoull(text, nullptr, base);
    if (errno != 0) return false;
    *out = v;
    return true;
}

// Only the listed top-level keys are type-checked, and other keys pass. Returns the first problem,
// or "" when the document is acceptable.
std::string validate_scenario(const Json& doc) {
    if (!doc.is_object()) return "the document is not a JSON object";
    for (const char* key : {"format", "core_instances_result", "system_array"})
        if (doc.contains(key) && !is_int(doc[key]))
            return std::string(key) + " is not a whole number";
    for (const char* key : {"platform_fails", "event_log_device"})
        if (doc.contains(key) && !doc[key].is_boolean())
            return std::string(key) + " is not true or false";
    if (doc.contains("computer_name") && !doc["computer_name"].is_string())
        return "computer_name is not a text";
    if (doc.contains("drivers") && !all_strings(doc["drivers"]))
        return "drivers is not an object of version texts";
    if (doc.contains("message_table")) {
        const Json& t = doc["message_table"];
        if (!t.is_array()) return "message_table is not a list";
        for (const Json& e : t) {
            // Each entry must be a [number, priority] pair whose ranges fit the uint16_t and
            // uint8_t fields that load_message_table casts them into.
            if (!(e.is_array() && e.size() == 2 && is_int(e[0]) && is_int(e[1]) &&
                  e[0].get<int64_t>() >= 0 && e[0].get<int64_t>() <= 0xFFFF &&
                  e[1].get<int64_t>() >= 0 && e[1].get<int64_t>() <= 0xFF))
                return "message_table entries must be [number 0..65535, priority 0..255]";
        }
    }
    if (doc.contains("event_log")) {
        bool ok = doc["event_log"].is_array();
        if (ok)
            for (const Json& e : doc["event_log"]) ok = ok && e.is_string();
        if (!ok) return "event_log is not a list of texts";
    }
    if (doc.contains("groups")) {
        const Json& groups = doc["groups"];
        if (!groups.is_array()) return "groups is not a list";
        for (size_t i = 0; i < groups.size(); ++i) {
            std::string why = check_group(groups[i], i);
            if (!why.empty()) return why;
        }
    }
    return "";
}

// Returns 1 with doc filled, 0 when the file does not exist (doc untouched), or -1 with reason.
// The reason completes the sentence "Error: simulator scenario PATH ...".
int load_scenario_file(const std::string& path, Json* doc, std::string* reason) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return 0;
        *reason = "can't be read: " + errno_text();
        return -1;
    }
    std::string text;
    char chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            *reason = "can't be read: " + errno_text();
            close(fd);
            return -1;
        }
        if (n == 0) break;
        text.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    Json parsed;
    try {
        parsed = Json::parse(text);
    } catch (const Json::parse_error& e) {
        // what() reads "[json.exception.parse_error.101] parse error at ...".
        std::string what = e.what();
        // Drops the bracketed exception id, so the message starts at "parse error".
        size_t bracket = what.find("] ");
        *reason =
            "is not valid: " + (bracket == std::string::npos ? what : what.substr(bracket + 2));
        return -1;
    }
    std::string why = validate_scenario(parsed);
    if (!why.empty()) {
        *reason = "is not valid: " + why;
        return -1;
    }
    *doc = std::move(parsed);
    return 1;
}

// Transaction::commit calls this while holding the lock, so one writer at a time uses the fixed
// PATH.tmp. O_TRUNC discards a stale temporary left by a killed writer. fsync comes before rename,
// so the file that replaces PATH already holds its full contents.
bool write_scenario_file(const std::string& path, const Json& doc, std::string* reason) {
    // Texts that arrive from the tool (array names) need not be UTF-8; they
    // are written with replacement characters rather than refused.
    std::string text = doc.dump(2, ' ', false, Json::error_handler_t::replace);
    text += '\n';
    const std::string tmp = path + ".tmp";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *reason = "can't be written: " + errno_text();
        return false;
    }
    if (!write_all(fd, text.data(), text.size()) || fsync(fd) != 0) {
        *reason = "can't be written: " + errno_text();
        close(fd);
        // On any failure the temporary is removed and the existing scenario stays as it was.
        unlink(tmp.c_str());
        return false;
    }
    if (close(fd) != 0 || rename(tmp.c_str(), path.c_str()) != 0) {
        *reason = "can't be written: " + errno_text();
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

// Pending output is flushed first, so the error line follows it in order. exit does not run
// destructors of live Transactions, but the flock is released as the process's descriptors close.
void scenario_fatal(const std::string& path, const std::string& reason) {
    fflush(stdout);
    printf("Error: simulator scenario %s %s\n", path.c_str(), reason.c_str());
    fflush(stdout);
    exit(1);
}

// The table is cleared first, so slots beyond the scenario's list read as zero. A scenario
// message_table, even an empty one, fully replaces the built-in table. Its entries are assumed
// already checked by validate_scenario.
void load_message_table(const Json& doc) {
    memset(KX_MessageLookupTable_1, 0, sizeof KX_MessageLookupTable_1);
    if (doc.is_object() && doc.contains("message_table")) {
        // Entries beyond the table's 125 are ignored.
        int i = 0;
        for (const Json& e : doc["message_table"]) {
            if (i >= kKxMessageTableEntries) break;
            KX_MessageLookupTable_1[i].number = static_cast<uint16_t>(e[0].get<int64_t>());
            KX_MessageLookupTable_1[i].priority = static_cast<uint8_t>(e[1].get<int64_t>());
            ++i;
        }
        return;
    }
    int count = 0;
    const CatalogEntry* entries = builtin_message_table(&count);
    for (int i = 0; i < count && i < kKxMessageTableEntries; ++i) {
        KX_MessageLookupTable_1[i].number = entries[i].number;
        KX_MessageLookupTable_1[i].priority = entries[i].priority;
    }
}

// The lock is taken before reading, so one process's read-modify-commit cannot interleave with
// another's, and flock blocks until it is free. A missing file yields the default document with
// changed_ set, so commit creates the file.
Transaction::Transaction() : path_(scenario_path()) {
    make_parent_directories(path_);
    const std::string lock_path = path_ + ".lock";
    lock_fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock_fd_ < 0) scenario_fatal(path_, "can't be locked: " + errno_text());
    while (flock(lock_fd_, LOCK_EX) != 0) {
        if (errno != EINTR) scenario_fatal(path_, "can't be locked: " + errno_text());
    }
    std::string reason;
    int loaded = load_scenario_file(path_, &doc_, &reason);
    if (loaded < 0) scenario_fatal(path_, reason);
    if (loaded == 0) {
        doc_ = default_scenario();
        changed_ = true;
    }
    if (settle_task_starts(&doc_, sim_now())) changed_ = true;
    // Refilled on every transaction from the document just read, so the table reflects the current
    // file.
    load_message_table(doc_);
}

// lock_fd_ becomes -1 after the first call, so the destructor's commit does nothing after an
// explicit one. The write happens before the unlock, so the next process to take the lock reads
// the new file.
void Transaction::commit() {
    if (lock_fd_ < 0) return;
    if (changed_) {
        std::string reason;
        if (!write_scenario_file(path_, doc_, &reason)) scenario_fatal(path_, reason);
        changed_ = false;
    }
    flock(lock_fd_, LOCK_UN);
    close(lock_fd_);
    lock_fd_ = -1;
}

Transaction::~Transaction() { commit(); }

}  // namespace qzsim
