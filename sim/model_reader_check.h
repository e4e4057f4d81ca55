// The quick read of a scenario against the document path, for the tests
// and the fuzz target: whatever the quick reader accepts, the document path
// must accept too, with the very same models and the same document but for
// the model groups' model keys.
#pragma once

#include <string>

#include "sim/json_identical.h"
#include "sim/model.h"
#include "sim/scenario.h"

namespace qzsim {

// The keys of a model group that the quick reader loads into its model.
inline const char* const kModelGroupKeys[] = {"controllers", "disks", "arrays", "core_id",
                                              "seed", "next_event_sequence", "retired_names"};

inline bool identical_extras(const SimModel& a, const SimModel& b) {
    for (size_t i = 0; i < a.controllers.size(); ++i)
        if (!identical_json(a.controllers[i].extra, b.controllers[i].extra)) return false;
    for (size_t i = 0; i < a.disks.size(); ++i)
        if (!identical_json(a.disks[i].extra, b.disks[i].extra)) return false;
    for (size_t i = 0; i < a.arrays.size(); ++i)
        if (!identical_json(a.arrays[i].extra, b.arrays[i].extra)) return false;
    return true;
}

// "" when both paths agree on `text` (or the quick one declines it), else
// what differs. `*accepted` tells whether the quick reader took it.
inline std::string quick_read_disagreement(const std::string& text, bool* accepted) {
    Json thin;
    CheckedModels quick;
    *accepted = read_query_scenario_text(text, &thin, &quick);
    if (!*accepted) return "";
    Json doc;
    CheckedModels full;
    const std::string why = parse_scenario_text(text, &doc, &full);
    if (!why.empty()) return "the document path refuses it: " + why;
    if (doc.contains("groups"))
        for (Json& g : doc["groups"])
            if (g.is_object() && !g.contains("config_text"))
                for (const char* key : kModelGroupKeys) g.erase(key);
    if (!identical_json(thin, doc)) return "the documents differ";
    if (quick.size() != full.size()) return "the numbers of models differ";
    for (size_t i = 0; i < quick.size(); ++i) {
        const std::string at = "the models of groups[" + std::to_string(i) + "]";
        if ((quick[i] == nullptr) != (full[i] == nullptr)) return at + ": one is missing";
        if (quick[i] != nullptr && !(*quick[i] == *full[i] && identical_extras(*quick[i], *full[i])))
            return at + " differ";
    }
    return "";
}

}  // namespace qzsim
