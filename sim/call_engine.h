// How every export answers a call: one scenario transaction per call,
// answered by a scripted result of the group if it lists one (consumed),
// else in raw mode when the group has a config_text, else by the group's
// model, brought up to the call's time first. A query keeps the model it
// loaded for later queries on the same document in the same second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "qz_vbdll.h"
#include "sim/call_log.h"
#include "sim/model.h"
#include "sim/scenario.h"

namespace qzsim {

// One call on its way through its transaction.
struct Call {
    Transaction& tx;
    Json* group;      // null only for plain calls on a scenario without groups
    SimModel* model;  // null in raw mode
    int64_t now;
    bool model_changed = false;
    std::vector<std::string> events;  // raised by the call, queued after it
    bool restart = false;             // the lock changed: the call starts over

    bool raw() const { return model == nullptr; }

    // True when the call may change the scenario now. A query instead takes
    // the exclusive lock, which reads the scenario again, and is run anew:
    // then false, and the call must return without acting.
    bool writable() {
        if (tx.exclusive()) return true;
        tx.make_exclusive();
        restart = true;
        return false;
    }
};

// A callable handed down the engine for the length of one call: the
// caller's lambda by address and the function that calls it. Every export
// passes two of them on every call; std::function would wrap each anew.
template <class Signature>
class CallableRef;

template <class R, class... Args>
class CallableRef<R(Args...)> {
public:
    CallableRef(std::nullptr_t = nullptr) {}
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, CallableRef>>>
    CallableRef(F&& f)
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_([](void* object, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(object))(std::forward<Args>(args)...);
          }) {}

    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }
    explicit operator bool() const { return call_ != nullptr; }

private:
    void* object_ = nullptr;
    R (*call_)(void*, Args...) = nullptr;
};

using Fill = CallableRef<void(const Json& entry)>;
using Act = CallableRef<int64_t(Call& call)>;

// Runs `body`, one library call on the scenario. A scenario the call
// can't use fails it: the result is 0, and the fault is kept for the tool
// (take_scenario_fault).
template <class F>
int64_t guarded(F body) {
    try {
        return body();
    } catch (const ScenarioFault& e) {
        keep_scenario_fault(e.what());
    } catch (const std::exception& e) {
        // A scenario that passed the checks but still surprised the model;
        // the JSON library's "[json.exception...] " prefix is no help.
        std::string what = e.what();
        if (what.rfind("[json.exception.", 0) == 0 && what.find("] ") != std::string::npos)
            what = what.substr(what.find("] ") + 2);
        keep_scenario_fault(ScenarioFault(scenario_path(), "is not valid: " + what).what());
    }
    return 0;
}

// A call on the group of the record `g` (0 without one).
int64_t group_call(const char* fn, const ControllerGroup* g, const Fill& fill, const Act& act,
                   Access access = Access::kQuery);
// A call without a group record: scripted results come from the group
// `preferred_group` names, else from the first group that lists entries
// for `fn`, else the first group.
int64_t plain_call(const char* fn, int64_t preferred_group, const Fill& fill, const Act& act,
                   Access access = Access::kQuery);

// What most exports are: one call, logged under the export's name with the
// result it answers.
int logged_group_call(CallLog& log, const ControllerGroup* g, const Fill& fill, const Act& act,
                      Access access = Access::kQuery);
int logged_plain_call(CallLog& log, int64_t preferred_group, const Fill& fill, const Act& act,
                      Access access = Access::kQuery);

// The OS device name the call's group lists in its os_devices for array
// `number`, or null (the scenario's checks made every listed name a text).
const std::string* listed_os_device(Call& call, int number);

// Raw mode: success without change. Model mode: the operation's result;
// a successful operation writes the model back.
template <class Op>
int64_t model_op(Call& c, Op op) {
    if (c.raw()) return 1;
    if (!c.writable()) return 0;
    int r = op(*c.model);
    if (r == 1) c.model_changed = true;
    return r;
}

// A call whose only effect is one model operation, `op(call, model)`.
template <class Op>
int logged_model_op(CallLog& log, const ControllerGroup* g, Op op) {
    return logged_group_call(
        log, g, nullptr,
        [&](Call& c) -> int64_t { return model_op(c, [&](SimModel& m) { return op(c, m); }); },
        Access::kChange);
}

}  // namespace qzsim
