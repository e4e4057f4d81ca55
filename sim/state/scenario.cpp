/*
 * Resolves where the scenario lives and what time the simulated host sees, reads, checks and
 * writes the scenario file, and runs each library call as a Transaction over it. A Transaction's
 * constructor calls begin, which either borrows the process-wide reading view (one shared lock and
 * one parse kept across nested queries) or takes its own lock and reads into own_doc_. A missing
 * file or a task still giving "started_ago" forces the exclusive lock, the default scenario or
 * settled starts, and a write at commit. The kept fault text and the exported message table are
 * process-wide state set here.
 */
#include "sim/state/scenario.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "sim/state/default_scenario.h"
#include "sim/exports/exports.h"
#include "sim/model/messages.h"
#include "sim/model/model.h"
#include "sim/rules/rebuild.h"
#include "sim/state/user_home.h"

namespace qzsim {

namespace {

// Calls `visit` with every task of a model group that gives "started_ago"
// but no "start", while it returns true.
template <class Doc, class Visit>
void for_each_unsettled_task(Doc& doc, Visit visit) {
    if (!doc.contains("groups")) return;
    for (auto& group : doc["groups"]) {
        // Groups with config_text are raw, and only model groups carry tasks inside their arrays.
        if (group.contains("config_text") || !group.contains("arrays")) continue;
        for (auto& array : group["arrays"]) {
            if (!array.contains("task")) continue;
            auto& task = array["task"];
            if (!task.is_object() || task.contains("start") || !task.contains("started_ago"))
                continue;
            // A false from `visit` ends the whole walk, not just this group.
            if (!visit(task)) return;
        }
    }
}

bool has_unsettled_task(const Json& doc) {
    bool found = false;
    // Setting found and returning false stops the walk at the first unsettled task.
    for_each_unsettled_task(doc, [&](const Json&) { return !(found = true); });
    return found;
}

}  // namespace

bool settle_task_starts(Json* doc, int64_t now) {
    bool changed = false;
    for_each_unsettled_task(*doc, [&](Json& task) {
        // started_ago is truncated toward zero: now 1000 and started_ago 30.7 give start 970.
        task["start"] = now - static_cast<int64_t>(task["started_ago"].get<double>());
        task.erase("started_ago");
        // Always true, so every unsettled task in the document is settled in one pass.
        return changed = true;
    });
    return changed;
}

std::string scenario_path() { return scenario_path(read_sim_environment()); }

std::string scenario_path(const SimEnvironment& env) {
    // The explicit state path from the environment wins over every default location.
    if (env.state != nullptr) return env.state;
    if (const char* x = environment_value("XDG_STATE_HOME")) return std::string(x) + "/qzadm/simulator.json";
    // root shares the services' scenario once the package has made its
    // directory (see user_home.h).
    if (std::string system = system_state_directory(); !system.empty())
        return system + "/simulator.json";
    const char* home = environment_value("HOME");
    // Without HOME the password database's home is used instead.
    const std::string base = home != nullptr ? std::string(home) : user_home_directory();
    return base + "/.local/state/qzadm/simulator.json";
}

int64_t sim_now() { return sim_now(read_sim_environment()); }

int64_t sim_now(const SimEnvironment& env) {
    if (const char* v = env.now) {
        char* end = nullptr;
        // errno is reset so that an ERANGE from strtoll can be told from a stale value.
        errno = 0;
        long long n = strtoll(v, &end, 10);
        // Only a whole decimal text in range counts: "12x", "-5", "" and overflowing texts fall
        // back to the real clock.
        if (errno == 0 && end != v && *end == '\0' && n >= 0 && n <= kMaxSimSeconds) return n;
    }
    return static_cast<int64_t>(time(nullptr));
}

int64_t sim_now(const SimEnvironment& env, const Json& doc) {
    // A document that isn't an object adds nothing; a real clock of 1000 with clock_offset 60
    // gives 1060.
    const int64_t offset = doc.is_object() ? doc.value("clock_offset", int64_t{0}) : 0;
    return sim_now(env) + offset;
}

bool json_u64(const Json& value, uint64_t* out) {
    if (value.is_number_unsigned()) {
        *out = value.get<uint64_t>();
        return true;
    }
    if (value.is_number_integer()) {
        int64_t v = value.get<int64_t>();
        // Negative integers can't be 64-bit unsigned values and are refused.
        if (v < 0) return false;
        *out = static_cast<uint64_t>(v);
        return true;
    }
    if (!value.is_string()) return false;
    const std::string& s = value.get_ref<const std::string&>();
    if (s.empty()) return false;
    const char* text = s.c_str();
    int base = 10;
    // "0x" alone has size 2, stays decimal and then fails the digit check on 'x'.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        text += 2;
        base = 16;
    }
    // Every character is checked because strtoull would accept leading spaces, a sign and trailing
    // junk; "0x1f" gives 31, "-1" and "1 " are refused.
    for (const char* c = text; *c; ++c)
        if (!(base == 16 ? isxdigit(static_cast<unsigned char>(*c))
                         : isdigit(static_cast<unsigned char>(*c))))
            return false;
    errno = 0;
    unsigned long long v = strtoull(text, nullptr, base);
    // strtoull sets ERANGE for values past 64 bits, such as a 21-digit decimal text.
    if (errno != 0) return false;
    *out = v;
    return true;
}

namespace {

void make_parent_directories(const std::string& path) {
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // Failures are ignored here; the lock acquisition that follows reports the problem.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
}

// Reads and checks the scenario at `file`: 1, 0 when it is missing, -1
// with `*reason` when it is refused.
int read_checked(const std::string& file, Json* doc, CheckedModels* models, std::string* reason) {
    std::string text;
    switch (read_state_file(file, kMaxScenarioBytes, &text, reason)) {
        case ReadResult::kMissing:
            return 0;
        case ReadResult::kFailed:
            return -1;
        case ReadResult::kRead:
            break;
    }
    // With `models`, the checks also keep the model of each model group by group index.
    const std::string why = parse_scenario_text(text, doc, models);
    if (!why.empty()) {
        *reason = "is not valid: " + why;
        return -1;
    }
    return 1;
}

}  // namespace

int load_scenario_file(const std::string& path, Json* doc, std::string* reason) {
    return read_checked(path, doc, nullptr, reason);
}

bool write_scenario_file(const std::string& path, const Json& doc, std::string* reason) {
    // Texts that arrive from the tool (array names) need not be UTF-8; they
    // are written with replacement characters rather than refused.
    std::string text = doc.dump(2, ' ', false, Json::error_handler_t::replace);
    text += '\n';
    // Never a file that the reader would refuse: the change is refused.
    if (text.size() > kMaxScenarioBytes) {
        *reason = "can't take this change: it would grow the file to " +
                  std::to_string(text.size()) + " bytes, more than " +
                  std::to_string(kMaxScenarioBytes);
        return false;
    }
    return replace_state_file(path, text, reason);
}

ScenarioFault::ScenarioFault(const std::string& path, const std::string& problem)
    : std::runtime_error("simulator scenario " + path + " " + problem) {}

void scenario_fault(const std::string& path, const std::string& problem) {
    throw ScenarioFault(path, problem);
}

namespace {

// The fault of the last call until the tool takes it; "" for none.
std::string& kept_fault() {
    // Allocated once and never freed, so it outlives static destruction at exit.
    static std::string* text = new std::string;
    return *text;
}

}  // namespace

void keep_scenario_fault(const std::string& text) { kept_fault() = text; }

bool take_scenario_fault(std::string* text) {
    if (kept_fault().empty()) return false;
    *text = std::move(kept_fault());
    kept_fault().clear();
    return true;
}

void load_message_table(const Json& doc) {
    // Cleared first so slots past the entries filled below read as zero.
    memset(KX_MessageLookupTable_1, 0, sizeof KX_MessageLookupTable_1);
    if (doc.is_object() && doc.contains("message_table")) {
        // Entries beyond the table's 125 are ignored.
        int i = 0;
        for (const Json& e : doc["message_table"]) {
            if (i >= kKxMessageTableEntries) break;
            // Validation keeps the number within 0..65535 and the priority within 0..255, so these
            // casts don't truncate.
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

Transaction::Transaction(Access access) : Transaction(read_sim_environment(), access) {}

Transaction::Transaction(const SimEnvironment& env, Access access) : path_(scenario_path(env)) {
    std::string reason;
    const LockMode mode = access == Access::kQuery ? LockMode::kShared : LockMode::kExclusive;
    if (begin(mode, &reason)) return;
    // The lock is released before throwing, so a refused scenario leaves nothing held.
    lock_.release();
    scenario_fault(path_, reason);
}

Transaction::Transaction(std::string* refusal, Access access)
    : path_(scenario_path(read_sim_environment())) {
    // An empty refusal on return means success; ok() tells whether the transaction holds the
    // scenario.
    refusal->clear();
    const LockMode mode = access == Access::kQuery ? LockMode::kShared : LockMode::kExclusive;
    if (!begin(mode, refusal)) lock_.release();
}

Transaction::~Transaction() = default;

const SimModel& Transaction::group_model(const Json& group, int64_t now, SimModel* scratch,
                                         bool* normalised) const {
    *normalised = false;
    // A change may have altered the document since it was checked.
    if (!exclusive() && doc_->contains("groups")) {
        const Json& groups = (*doc_)["groups"];
        // Only a query uses the kept models, found by the address of the group inside doc()'s
        // groups; null entries (raw groups, started_ago tasks) fall through to load_model.
        for (size_t i = 0; i < groups.size() && i < models_->size(); ++i)
            if (&groups[i] == &group && (*models_)[i] != nullptr) return *(*models_)[i];
    }
    // A change loads the model afresh at `now`, since its document may differ from the one the
    // checks saw.
    std::string why = load_model(group, now, scratch, normalised);
    if (!why.empty()) scenario_fault(path_, "is not valid: " + why);
    return *scratch;
}

void Transaction::mark_changed() {
    if (!exclusive()) {
        fprintf(stderr, "qzsim: a query changed the scenario %s\n", path_.c_str());
        // Ending the process keeps a query from silently dropping a change it was never going to
        // write.
        abort();
    }
    changed_ = true;
}

namespace {

// Takes the lock of the scenario `path` (resolved into `*file`); a first
// use makes the scenario's directory.
bool lock_scenario(const std::string& path, std::string* file, StateLock* lock, LockMode mode,
                   std::string* reason) {
    *file = resolve_state_path(path);
    if (lock->acquire(*file, mode, reason)) return true;
    // The first attempt can fail when the scenario's directory doesn't exist yet; it is made and
    // the path resolved again.
    make_parent_directories(path);
    *file = resolve_state_path(path);
    return lock->acquire(*file, mode, reason);
}

// The process's reading view (see begin_reading_view): its shared lock,
// and the document read under it, with what its checks loaded.
struct ReadingView {
    // How many begin_reading_view calls are still open.
    int depth = 0;
    std::string file;  // the kept document's, "" while the lock isn't held
    StateLock lock;
    Json doc;
    CheckedModels models;
};

ReadingView& reading_view() {
    // Never freed, like kept_fault, so it outlives static destruction.
    static ReadingView* view = new ReadingView;
    return *view;
}

// Lets go of the view's shared lock; the next query reads the file again.
void leave_reading_view() {
    ReadingView& view = reading_view();
    view.lock.release();
    view.file.clear();
}

}  // namespace

void begin_reading_view() { ++reading_view().depth; }

void end_reading_view() {
    ReadingView& view = reading_view();
    // An end without a begin is ignored; only the outermost end drops the lock, document and
    // models.
    if (view.depth == 0 || --view.depth > 0) return;
    leave_reading_view();
    view.doc = Json();
    view.models.clear();
}

int Transaction::load(std::string* reason) {
    return read_checked(file_, &own_doc_, &own_models_, reason);
}

bool Transaction::begin_viewed(std::string* reason, bool* must_change) {
    ReadingView& view = reading_view();
    *must_change = false;
    // The view is reused only while it holds the file this transaction's path resolves to;
    // otherwise it is dropped and read again.
    if (view.file.empty() || view.file != resolve_state_path(path_)) {
        leave_reading_view();
        std::string file;
        if (!lock_scenario(path_, &file, &view.lock, LockMode::kShared, reason)) return false;
        const int loaded = read_checked(file, &view.doc, &view.models, reason);
        // A missing file (0) or an unsettled task makes the caller switch to the exclusive lock; a
        // refused file (-1) returns false.
        if (loaded <= 0 || has_unsettled_task(view.doc)) {
            leave_reading_view();
            *must_change = loaded >= 0;
            return loaded >= 0;
        }
        view.file = file;
        // The message table is filled once per view read, not on every query.
        load_message_table(view.doc);
    }
    file_ = view.file;
    doc_ = &view.doc;
    models_ = &view.models;
    viewed_ = true;
    return true;
}

bool Transaction::begin(LockMode mode, std::string* reason) {
    // Queries inside an open reading view answer from the view.
    if (mode == LockMode::kShared && reading_view().depth > 0) {
        bool must_change = false;
        if (!begin_viewed(reason, &must_change)) return false;
        if (!must_change) return true;
        mode = LockMode::kExclusive;
    }
    // This process's own shared lock would keep the exclusive one from it.
    if (mode == LockMode::kExclusive) leave_reading_view();
    doc_ = &own_doc_;
    models_ = &own_models_;
    viewed_ = false;
    if (!lock_scenario(path_, &file_, &lock_, mode, reason)) return false;
    const int loaded = load(reason);
    if (loaded < 0) return false;
    const bool unsettled = loaded > 0 && has_unsettled_task(own_doc_);
    // A query that finds nothing to read or tasks to settle starts over exclusively, and the file
    // is read again under that lock since another process may have written it meanwhile.
    if (mode == LockMode::kShared && (loaded == 0 || unsettled)) {
        lock_.release();
        return begin(LockMode::kExclusive, reason);
    }
    if (loaded == 0) {
        own_doc_ = default_scenario();
        own_models_.clear();
        // Marked changed so commit creates the file from the default.
        changed_ = true;
    }
    // Starts are settled against the simulated clock, clock_offset included.
    if (settle_task_starts(&own_doc_, sim_now(read_sim_environment(), own_doc_))) changed_ = true;
    load_message_table(own_doc_);
    return true;
}

void Transaction::make_exclusive() {
    if (exclusive()) return;
    // The shared lock must go first, or the exclusive request would wait on this process's own
    // lock.
    lock_.release();
    std::string reason;
    if (!begin(LockMode::kExclusive, &reason)) scenario_fault(path_, reason);
}

void Transaction::commit() {
    // In a reading view lock_ is not held, so commit does nothing; neither does a second commit.
    if (!lock_.held()) return;
    if (changed_) {
        std::string reason;
        changed_ = false;
        if (!write_scenario_file(file_, *doc_, &reason)) {
            // The lock is released before the fault is thrown, and the file stays as it was.
            lock_.release();
            scenario_fault(path_, reason);
        }
    }
    lock_.release();
}

}  // namespace qzsim
