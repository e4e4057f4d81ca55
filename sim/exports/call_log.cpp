/*
 * Builds one compact JSON line per library call and appends it to the call log. The constructor
 * reads the simulator environment and starts the line with fn, group and an empty args array. The
 * chained arg, text, null and names methods then append arguments in call order, and result adds
 * the result and writes the line. Each recording method checks enabled() first, so with no log
 * path every one of them returns at once and line_ stays empty.
 */
#include "sim/exports/call_log.h"

#include <cstring>

#include "sim/state/append_file.h"

namespace qzsim {

namespace {

// A zero or negative room reads nothing and gives an empty string, rather than turning a negative
// int into a huge size_t bound for strnlen.
std::string bounded(const char* value, int room) {
    return std::string(value, strnlen(value, room > 0 ? static_cast<size_t>(room) : 0));
}

}  // namespace

CallLog::CallLog(const char* fn, const ControllerGroup* group)
    : fn_(fn), env_(read_sim_environment()) {
    if (!enabled()) return;
    line_["fn"] = fn;
    line_["group"] = group != nullptr ? Json(group->group_id) : Json();
    line_["args"] = Json::array();
}

CallLog::CallLog(const char* fn) : CallLog(fn, nullptr) {}

CallLog& CallLog::arg(int64_t value) {
    if (enabled()) line_["args"].push_back(value);
    return *this;
}

CallLog& CallLog::arg_u(uint64_t value) {
    if (enabled()) line_["args"].push_back(value);
    return *this;
}

CallLog& CallLog::null() {
    if (enabled()) line_["args"].push_back(Json());
    return *this;
}

CallLog& CallLog::text(const char* value, int room) {
    if (!enabled()) return *this;
    line_["args"].push_back(value != nullptr ? Json(bounded(value, room)) : Json());
    return *this;
}

CallLog& CallLog::names(const char* table, int count, int slots) {
    if (!enabled()) return *this;
    if (table == nullptr) return null();
    Json list = Json::array();
    for (int i = 0; i < count && i < slots; ++i)
        list.push_back(bounded(table + static_cast<size_t>(i) * kNameSlot, kNameSlot));
    line_["args"].push_back(list);
    return *this;
}

void CallLog::result(int64_t value) {
    if (enabled()) write(Json(value));
}

void CallLog::result_u(uint64_t value) {
    if (enabled()) write(Json(value));
}

void CallLog::write(Json result) {
    line_["result"] = std::move(result);
    std::string text = line_.dump(-1, ' ', false, Json::error_handler_t::replace);
    text += '\n';
    // The log is a diagnostic; a call never fails for it.
    append_whole_line(env_.call_log, text);
}

}  // namespace qzsim
