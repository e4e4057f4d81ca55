// The call log: with $QZADM_SIM_CALL_LOG set, one compact JSON line per
// library call, {"fn":...,"group":...,"args":[...],"result":...}, appended
// with a single write(2) on an O_APPEND descriptor so that lines of
// concurrent processes never interleave.
#pragma once

#include <cstdint>

#include "qz_vbdll.h"
#include "sim/state/scenario.h"
#include "sim/state/sim_environment.h"

namespace qzsim {

// Width of one slot of the tool's name tables (disk names, spare names,
// split names, the offline and blink lists).
constexpr int kNameSlot = 80;

class CallLog {
public:
    // A call with a group record first (`group` may be null: logged as null).
    CallLog(const char* fn, const ControllerGroup* group);
    // A call without one.
    explicit CallLog(const char* fn);

    CallLog& arg(int64_t value);
    CallLog& arg_u(uint64_t value);
    CallLog& null();  // output buffers and records
    // A text; a null pointer is logged as null. At most `room` characters
    // are read, so an unterminated field never leads past its end.
    CallLog& text(const char* value, int room = 256);
    // `count` names from a table of 80-character slots (at most `slots`
    // of them are read; a negative count gives an empty list); a null
    // table is logged as null.
    CallLog& names(const char* table, int count, int slots);

    // The logged function's name.
    const char* fn() const { return fn_; }
    // The simulator's variables as this call read them; the call takes its
    // scenario and its clock from them too.
    const SimEnvironment& environment() const { return env_; }

    // Writes the line with the result; does nothing when logging is off.
    void result(int64_t value);
    void result_u(uint64_t value);

private:
    void write(Json result);
    bool enabled() const { return env_.call_log != nullptr; }
    const char* fn_;
    SimEnvironment env_;
    Json line_;
};

}  // namespace qzsim
