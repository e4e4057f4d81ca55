// The scenario file: the simulated host's whole state, one JSON object.
//
// Every library call is one transaction over it: take the lock, read and
// check the file, act, write it back atomically when something changed,
// release the lock. Several qzadm processes may run at once; the lock makes
// their read-modify-write cycles strictly sequential, so none loses an
// update, and the rename makes every write all-or-nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/state/sim_environment.h"
#include "sim/state/state_file.h"

namespace qzsim {

// Keeps the user's key order when the file is written back.
using Json = nlohmann::ordered_json;

struct SimModel;
using CheckedModels = std::vector<std::unique_ptr<SimModel>>;

// Limits of a scenario file, checked before anything in it is used. Eight
// full groups take well under a megabyte; the format nests 9 levels deep
// (groups, arrays, layouts, members), and records may carry keys of their
// own, nested a little further.
constexpr size_t kMaxScenarioBytes = 4 * 1024 * 1024;
constexpr int kMaxScenarioNesting = 16;

// Times (seconds since the epoch, and task durations) lie within this much
// of zero: about 3,000 years, so no progress arithmetic can overflow.
constexpr int64_t kMaxSimSeconds = 100000000000;

// $QZADM_SIM_STATE, else $XDG_STATE_HOME/qzadm/simulator.json, else for
// root /var/lib/qzadm/simulator.json when that directory exists, else
// $HOME/.local/state/qzadm/simulator.json. Empty variables count as unset;
// without HOME the password database's home directory is used, and failing
// that the current directory. The second form takes $QZADM_SIM_STATE from
// the variables a library call read (see sim_environment.h).
std::string scenario_path();
std::string scenario_path(const SimEnvironment& env);

// Seconds since the epoch: $QZADM_SIM_NOW when it holds a number from 0 to
// kMaxSimSeconds, else the real clock.
int64_t sim_now();
int64_t sim_now(const SimEnvironment& env);
// The simulated host's clock: that clock moved on by the scenario's
// clock_offset, the seconds that qzsim advance let pass (0 when absent).
int64_t sim_now(const SimEnvironment& env, const Json& doc);

// Checks the fixed keys of the contract, the texts (no control characters
// except in the multi-line raw texts) and, for groups in model mode, the
// model. Returns "" when the document is a valid scenario, else the reason,
// naming the key, what it must be and what it holds.
//
// The checks load the model of every model group; with `models`, they are
// kept there by group index (null for raw groups, and for groups whose
// tasks give "started_ago", which loads differently at every time), and
// the list is empty when the document is refused.
std::string validate_scenario(const Json& doc, CheckedModels* models = nullptr);

// Parses and checks a scenario's text: the nesting limit, JSON syntax (the
// reason gives line and column), then validate_scenario. Returns "" with
// `*doc` filled, else the reason.
std::string parse_scenario_text(std::string_view text, Json* doc,
                                CheckedModels* models = nullptr);

// Reads and checks the file at `path` (already resolved, see
// resolve_state_path). Returns 1 with `*doc` filled, 0 when the file does
// not exist, -1 when it can't be read, is not a regular file, is larger
// than kMaxScenarioBytes or isn't a valid scenario (`*reason` says so, e.g.
// "is not valid: groups is not a list: found an object").
int load_scenario_file(const std::string& path, Json* doc, std::string* reason);

// Writes `doc` to `path` atomically (see replace_state_file). Returns false
// with `*reason` on failure; PATH is then untouched.
bool write_scenario_file(const std::string& path, const Json& doc, std::string* reason);

// What a transaction may do with the scenario: a query only reads it and
// shares the lock with other queries; a change holds the lock alone.
enum class Access { kQuery, kChange };

// One transaction. The constructor resolves the scenario path, takes the
// lock on PATH.lock (shared for a query, exclusive for a change), reads
// the scenario and creates it from the built-in default when it is
// missing. A file that is not a valid scenario throws a ScenarioFault, and
// the file is left as it is. commit() writes the document back when
// mark_changed() was called; the destructor only releases the lock, so a
// transaction left by a fault writes nothing.
//
// A query that finds it must change the scenario after all (a missing
// file, a task to settle, an entry to consume) calls make_exclusive() and
// starts over on the document read under the exclusive lock.
class Transaction {
public:
    explicit Transaction(Access access = Access::kChange);
    // On the scenario that `env` names (see scenario_path).
    Transaction(const SimEnvironment& env, Access access);
    // Reports a refused scenario in `*refusal` instead of throwing; the
    // transaction then holds no lock and writes nothing.
    explicit Transaction(std::string* refusal, Access access = Access::kChange);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool ok() const { return viewed_ || lock_.held(); }
    bool exclusive() const { return lock_.exclusive(); }
    Json& doc() { return *doc_; }
    // The model of `group` (an element of doc()'s groups) at `now`: in a
    // query, the one the checks loaded when the file was read, which is
    // what load_model gives at any time; else loaded into `*scratch`, with
    // `*normalised` as load_model says. A group whose model can't be
    // loaded throws a ScenarioFault.
    const SimModel& group_model(const Json& group, int64_t now, SimModel* scratch,
                                bool* normalised) const;
    const std::string& path() const { return path_; }
    // Only with the exclusive lock: a query that changes the document is
    // a fault of the simulator, and ends the process.
    void mark_changed();

    // Trades the shared lock for the exclusive one and reads the file
    // again: references into doc() taken before are stale.
    void make_exclusive();

    // Writes the document (when changed) and releases the lock; a write
    // that fails throws a ScenarioFault, and the file stays as it was.
    void commit();

private:
    // Locks and reads; false with `*reason` when the scenario is refused.
    bool begin(LockMode mode, std::string* reason);
    // Reads the file: 1, 0 when it is missing, -1 with `*reason` when it
    // is refused.
    int load(std::string* reason);

    // Locks and reads under the process's reading view: false with
    // `*reason` when the scenario is refused; `*must_change` when the file
    // is missing or has tasks to settle, which takes the exclusive lock.
    bool begin_viewed(std::string* reason, bool* must_change);

    std::string path_;  // as configured: faults name it
    std::string file_;  // resolved: what is locked, read and replaced
    StateLock lock_;
    Json own_doc_;
    CheckedModels own_models_;  // what the checks of a query's document loaded, by group
    // The document in use: this transaction's own, or in a reading view
    // the view's, which its shared lock keeps as the file holds it.
    Json* doc_ = &own_doc_;
    const CheckedModels* models_ = &own_models_;
    bool viewed_ = false;
    bool changed_ = false;
};

// The reading view of this process: the tool opens one around library
// calls that only read and between which it waits on nothing. While one is
// open, the first query takes the shared lock and reads and checks the
// file, and the lock stays held until the view ends: the queries that
// follow answer from that one parse, since no writer can change the file
// meanwhile. A call that must change the scenario first lets go of the
// view's shared lock (a process that asked for the exclusive lock while
// holding the shared one on another descriptor would wait for itself
// forever), and the next query reads the file again. Views nest; the
// outermost end releases the lock. Library calls come from one thread.
void begin_reading_view();
void end_reading_view();

// A scenario the library can't use. Its text, "simulator scenario PATH
// PROBLEM", is what the tool reports; the library never ends the process
// for it: the call that meets it is answered as failed (see guarded).
class ScenarioFault : public std::runtime_error {
public:
    ScenarioFault(const std::string& path, const std::string& problem);
};

[[noreturn]] void scenario_fault(const std::string& path, const std::string& problem);

// The fault of the last call, kept until the tool takes it: true with its
// text, once.
void keep_scenario_fault(const std::string& text);
bool take_scenario_fault(std::string* text);

// Fills the exported message table from the document's message_table, or
// from the built-in table when the document has none.
void load_message_table(const Json& doc);

// Tasks of a scenario may give "started_ago" (seconds) instead of "start",
// so a preset shows its tasks running whenever it is first used; this
// turns them into absolute starts at `now`. Returns true when it did.
// Expects a validated document.
bool settle_task_starts(Json* doc, int64_t now);

// A JSON value as error lines show what they found: a text quoted (cut,
// control characters escaped), a number as written, "a list", ...
std::string describe_json(const Json& v);

// Reads a 64-bit value written either as a JSON number or as a text
// ("0x1f" hexadecimal, else decimal). Returns false for anything else.
bool json_u64(const Json& value, uint64_t* out);

}  // namespace qzsim
