// The checks of a scenario: its JSON shape and syntax, the fixed keys of
// the contract, the texts, and the models of model groups.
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

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool has_control(const std::string& s) {
    for (char c : s)
        if (is_control(static_cast<unsigned char>(c))) return true;
    return false;
}

// A text as an error line may show it: cut to 32 bytes, control
// characters and quotes written as escapes.
std::string shown_text(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size() && i < 32; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char hex[8];
        snprintf(hex, sizeof hex, "\\x%02x", c);
        out += is_control(c) || c == '"' || c == '\\' ? std::string(hex) : std::string(1, s[i]);
    }
    return s.size() > 32 ? out + "..." : out;
}

bool is_hex_text(const std::string& s) {
    if (s.size() % 2 != 0) return false;
    for (char c : s)
        if (!isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool is_int(const Json& v) { return v.is_number_integer(); }

bool all_strings(const Json& v) {
    if (!v.is_object()) return false;
    for (const auto& item : v.items())
        if (!item.value().is_string()) return false;
    return true;
}

bool is_text_list(const Json& v) {
    if (!v.is_array()) return false;
    for (const Json& e : v)
        if (!e.is_string()) return false;
    return true;
}

// "WHERE WHAT: found VALUE", the form of every refusal of a value.
std::string wrong(const std::string& where, const char* what, const Json& found) {
    return where + " " + what + ": found " + describe_json(found);
}

// Keys of a scripted-result entry and the type each must have.
std::string check_result_entry(const Json& entry, const std::string& where) {
    if (!entry.is_object()) return wrong(where, "is not an object", entry);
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
        if (!ok) return wrong(where + "." + key, "has the wrong type", v);
    }
    return "";
}

std::string check_group_results(const Json& g, const std::string& where) {
    const Json& r = g["results"];
    if (!r.is_object()) return wrong(where + ".results", "is not an object", r);
    for (const auto& fn : r.items()) {
        const std::string at = where + ".results." + fn.key();
        if (!fn.value().is_array()) return wrong(at, "is not a list", fn.value());
        for (size_t i = 0; i < fn.value().size(); ++i) {
            std::string why =
                check_result_entry(fn.value()[i], at + "[" + std::to_string(i) + "]");
            if (!why.empty()) return why;
        }
    }
    return "";
}

std::string check_group_buffers(const Json& g, const std::string& where) {
    const Json& b = g["buffers"];
    if (!b.is_object()) return wrong(where + ".buffers", "is not an object", b);
    for (const auto& disk : b.items()) {
        const std::string at = where + ".buffers." + disk.key();
        if (!all_strings(disk.value())) return wrong(at, "is not an object of hex texts", disk.value());
        for (const auto& op : disk.value().items())
            if (!is_hex_text(op.value().get<std::string>()))
                return wrong(at + "." + op.key(), "is not hex", op.value());
    }
    return "";
}

// The group's own keys, both modes.
std::string check_group_keys(const Json& g, const std::string& where) {
    if (g.contains("group_id") && !(is_int(g["group_id"]) && g["group_id"].get<int64_t>() >= 0 &&
                                    g["group_id"].get<int64_t>() <= 0xFFFFFFFFLL))
        return wrong(where + ".group_id", "is not an unsigned 32-bit number", g["group_id"]);
    for (const char* key : {"machine", "core_name", "stats_text"})
        if (g.contains(key) && !g[key].is_string())
            return wrong(where + "." + key, "is not a text", g[key]);
    if (g.contains("config_text")) {
        const Json& t = g["config_text"];
        if (!(t.is_string() || (is_text_list(t) && !t.empty())))
            return wrong(where + ".config_text", "is neither a text nor a list of texts", t);
    }
    if (g.contains("events") && !is_text_list(g["events"]))
        return wrong(where + ".events", "is not a list of texts", g["events"]);
    if (g.contains("os_devices") && !all_strings(g["os_devices"]))
        return wrong(where + ".os_devices", "is not an object of texts", g["os_devices"]);
    return "";
}

// A model group renders its OS device names into the configuration text,
// which has no way to carry a caret. The model loaded here is handed to
// `*kept` (when given) unless loading it had to settle task starts; a
// model that the quick reader loaded already (`*kept` holds it) is taken
// as it is.
std::string check_model_group(const Json& g, const std::string& where,
                              std::unique_ptr<SimModel>* kept) {
    if (g.contains("os_devices"))
        for (const auto& item : g["os_devices"].items())
            if (item.value().get<std::string>().find('^') != std::string::npos)
                return wrong(where + ".os_devices." + item.key(),
                             "holds a \"^\", which the configuration text can't carry",
                             item.value());
    if (kept != nullptr && *kept != nullptr) return "";
    auto model = std::make_unique<SimModel>();
    bool normalised = false;
    // Queries only read the models kept here; a change loads its own.
    std::string why = load_model(g, 0, model.get(), &normalised, Extras::kOwnKeys);
    if (why.empty() && !normalised && kept != nullptr) {
        model->rebuild_pending = rebuild_due(*model);
        *kept = std::move(model);
    }
    // The model names its keys from "group"; the file's reader knows which.
    if (why.rfind("group.", 0) == 0) return where + why.substr(5);
    return why.empty() ? "" : where + ": " + why;
}

std::string check_group(const Json& g, size_t index, std::unique_ptr<SimModel>* kept) {
    const std::string where = "groups[" + std::to_string(index) + "]";
    if (!g.is_object()) return wrong(where, "is not an object", g);
    std::string why = check_group_keys(g, where);
    if (why.empty() && g.contains("results")) why = check_group_results(g, where);
    if (why.empty() && g.contains("buffers")) why = check_group_buffers(g, where);
    if (why.empty() && !g.contains("config_text")) why = check_model_group(g, where, kept);
    return why;
}

// Every text and key of `v` must be free of control characters (bytes
// below 0x20 and 0x7f): they would break the configuration text's lines
// and reach the terminal through every listing.
std::string check_texts(const Json& v, const std::string& where) {
    if (v.is_string()) {
        if (has_control(v.get_ref<const std::string&>()))
            return wrong(where, "holds a control character", v);
        return "";
    }
    if (v.is_array()) {
        for (size_t i = 0; i < v.size(); ++i) {
            std::string why = check_texts(v[i], where + "[" + std::to_string(i) + "]");
            if (!why.empty()) return why;
        }
    } else if (v.is_object()) {
        for (const auto& item : v.items()) {
            const std::string at = where.empty() ? item.key() : where + "." + item.key();
            if (has_control(item.key()))
                return "the key \"" + shown_text(item.key()) + "\" in " +
                       (where.empty() ? "the document" : where) + " holds a control character";
            std::string why = check_texts(item.value(), at);
            if (!why.empty()) return why;
        }
    }
    return "";
}

// The raw texts (configuration, statistics, scripted texts) are multi-line
// by nature: a group's own raw texts, and the text of a scripted result.
bool is_raw_group_text(const std::string& key) {
    return key == "config_text" || key == "stats_text";
}
constexpr char kRawResultText[] = "text";

// The fast pass of the text checks: true when no text or key in `v`
// holds a control character. It builds no paths; check_texts runs only to
// name the place of a fault this finds.
bool texts_clean(const Json& v) {
    if (v.is_string()) return !has_control(v.get_ref<const std::string&>());
    if (v.is_array()) {
        for (const Json& e : v)
            if (!texts_clean(e)) return false;
    } else if (v.is_object()) {
        for (const auto& item : v.items())
            if (has_control(item.key()) || !texts_clean(item.value())) return false;
    }
    return true;
}

// texts_clean of one scripted-result entry, whose text is raw.
bool result_entry_clean(const Json& entry) {
    if (!entry.is_object()) return texts_clean(entry);
    for (const auto& item : entry.items()) {
        if (has_control(item.key())) return false;
        if (item.key() != kRawResultText && !texts_clean(item.value())) return false;
    }
    return true;
}

// texts_clean of a group, with the exemptions of check_group_texts.
bool group_texts_clean(const Json& g) {
    if (!g.is_object()) return true;
    for (const auto& item : g.items()) {
        const std::string& key = item.key();
        if (is_raw_group_text(key)) continue;
        if (has_control(key)) return false;
        const Json& value = item.value();
        if (key != "results" || !value.is_object()) {
            if (!texts_clean(value)) return false;
            continue;
        }
        for (const auto& fn : value.items()) {
            if (has_control(fn.key())) return false;
            if (!fn.value().is_array()) {
                if (!texts_clean(fn.value())) return false;
                continue;
            }
            for (const Json& entry : fn.value())
                if (!result_entry_clean(entry)) return false;
        }
    }
    return true;
}

// Every text of a group but the raw ones is checked.
std::string check_group_texts(const Json& g, const std::string& where) {
    if (!g.is_object()) return "";
    for (const auto& item : g.items()) {
        const std::string& key = item.key();
        if (is_raw_group_text(key)) continue;
        Json value = item.value();
        if (key == "results" && value.is_object())
            for (auto& fn : value.items())
                if (fn.value().is_array())
                    for (Json& entry : fn.value())
                        if (entry.is_object()) entry.erase(kRawResultText);
        std::string why = check_texts(Json::object({{key, value}}), where);
        if (!why.empty()) return why;
    }
    return "";
}

// The simulator's records of what the tool sent and started (mail
// sessions, programs) hold the bytes as they went out, line ends included;
// the tool never shows them.
bool is_outside_record(const std::string& key) { return key == "mail_sessions" || key == "programs"; }

std::string check_document_texts(const Json& doc) {
    for (const auto& item : doc.items()) {
        std::string why;
        if (is_outside_record(item.key())) continue;
        if (item.key() == "groups" && item.value().is_array()) {
            for (size_t i = 0; i < item.value().size() && why.empty(); ++i)
                if (!group_texts_clean(item.value()[i]))
                    why = check_group_texts(item.value()[i], "groups[" + std::to_string(i) + "]");
        } else if (has_control(item.key()) || !texts_clean(item.value())) {
            why = check_texts(Json::object({{item.key(), item.value()}}), "");
        }
        if (!why.empty()) return why;
    }
    return "";
}

// "line L, column C" of the byte at `offset` (0-based) of `text`.
std::string position_text(std::string_view text, size_t offset) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// A number of `text` from `begin` to `end` can only exceed a double's range
// (about 1.8e308) with an exponent or with more than 300 characters.
bool number_may_overflow(std::string_view text, size_t begin, size_t end) {
    if (end - begin > 300) return true;
    for (size_t i = begin; i < end; ++i)
        if (text[i] == 'e' || text[i] == 'E') return true;
    return false;
}

// What the parser would only find the hard way: lists and objects nested
// deeper than a scenario uses (the parser recurses on them), and numbers
// beyond a double's range.
std::string check_json_shape(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxScenarioNesting)
                return "lists and objects nest deeper than " +
                       std::to_string(kMaxScenarioNesting) + " levels at " + position_text(text, i);
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == '-' || isdigit(static_cast<unsigned char>(c))) {
            size_t end = text.find_first_not_of("0123456789+-.eE", i);
            if (end == std::string_view::npos) end = text.size();
            if (number_may_overflow(text, i, end)) {
                const std::string number(text.substr(i, end - i));
                if (std::isinf(strtod(number.c_str(), nullptr)))
                    return "the number " + shown_text(number) + " at " +
                           position_text(text, i) + " is out of range";
            }
            i = end - 1;
        }
    }
    return "";
}

// A syntax error in the scenario's own terms: where, what was found there
// and, when the parser says, what was expected.
std::string syntax_error_text(std::string_view text, const Json::parse_error& e) {
    const size_t at = e.byte > 0 ? e.byte - 1 : 0;
    std::string found = "the end of the file";
    if (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        char shown[16];
        snprintf(shown, sizeof shown, c < 0x20 || c >= 0x7f ? "byte 0x%02x" : "'%c'", c);
        found = shown;
    }
    std::string out = "JSON syntax error at " + position_text(text, at) + ": found " + found;
    const std::string what = e.what();
    const size_t expected = what.rfind("; expected ");
    if (expected != std::string::npos) out += ", " + shown_text(what.substr(expected + 2));
    return out;
}

}  // namespace

std::string describe_json(const Json& v) {
    switch (v.type()) {
        case Json::value_t::string:
            return "the text \"" + shown_text(v.get_ref<const std::string&>()) + "\"";
        case Json::value_t::array:
            return "a list";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::null:
            return "null";
        default:
            return shown_text(v.dump());
    }
}

namespace {

std::string check_message_table(const Json& t) {
    if (!t.is_array()) return wrong("message_table", "is not a list", t);
    for (size_t i = 0; i < t.size(); ++i) {
        const Json& e = t[i];
        if (!(e.is_array() && e.size() == 2 && is_int(e[0]) && is_int(e[1]) &&
              e[0].get<int64_t>() >= 0 && e[0].get<int64_t>() <= 0xFFFF &&
              e[1].get<int64_t>() >= 0 && e[1].get<int64_t>() <= 0xFF))
            return wrong("message_table[" + std::to_string(i) + "]",
                         "is not [number 0..65535, priority 0..255]", e);
    }
    return "";
}

// The fixed top-level keys other than groups.
std::string check_top_level_keys(const Json& doc) {
    for (const char* key : {"format", "core_instances_result", "system_array"})
        if (doc.contains(key) && !is_int(doc[key])) return wrong(key, "is not a whole number", doc[key]);
    for (const char* key : {"platform_fails", "event_log_device"})
        if (doc.contains(key) && !doc[key].is_boolean())
            return wrong(key, "is not true or false", doc[key]);
    if (doc.contains("computer_name") && !doc["computer_name"].is_string())
        return wrong("computer_name", "is not a text", doc["computer_name"]);
    if (doc.contains("drivers") && !all_strings(doc["drivers"]))
        return wrong("drivers", "is not an object of version texts", doc["drivers"]);
    if (doc.contains("clock_offset") &&
        !(is_int(doc["clock_offset"]) && doc["clock_offset"].get<int64_t>() >= 0 &&
          doc["clock_offset"].get<int64_t>() <= kMaxSimSeconds))
        return wrong("clock_offset", "is not a number of seconds from 0 to 100000000000",
                     doc["clock_offset"]);
    if (doc.contains("message_table")) {
        const std::string why = check_message_table(doc["message_table"]);
        if (!why.empty()) return why;
    }
    if (doc.contains("event_log") && !is_text_list(doc["event_log"]))
        return wrong("event_log", "is not a list of texts", doc["event_log"]);
    return "";
}

}  // namespace

std::string validate_scenario(const Json& doc, CheckedModels* models) {
    if (models != nullptr) models->clear();
    if (!doc.is_object()) return wrong("the document", "is not a JSON object", doc);
    std::string why = check_document_texts(doc);
    if (why.empty()) why = check_top_level_keys(doc);
    if (!why.empty() || !doc.contains("groups")) return why;
    const Json& groups = doc["groups"];
    if (!groups.is_array()) return wrong("groups", "is not a list", groups);
    if (models != nullptr) models->resize(groups.size());
    for (size_t i = 0; i < groups.size() && why.empty(); ++i)
        why = check_group(groups[i], i, models != nullptr ? &(*models)[i] : nullptr);
    if (!why.empty() && models != nullptr) models->clear();
    return why;
}

std::string parse_scenario_text(std::string_view text, Json* doc, CheckedModels* models) {
    std::string why = check_json_shape(text);
    if (!why.empty()) return why;
    Json parsed;
    try {
        parsed = Json::parse(text);
    } catch (const Json::parse_error& e) {
        return syntax_error_text(text, e);
    } catch (const Json::exception&) {
        return "a value is out of range";  // check_json_shape finds the ones known
    }
    why = validate_scenario(parsed, models);
    if (why.empty()) *doc = std::move(parsed);
    return why;
}
}  // namespace qzsim
