// Whether two documents are identical: the same value of the same type in
// the same key order. Json's own == takes 1, 1u and 1.0 for equal and
// ignores key order; the quick reader's checks need the stricter sense.
#pragma once

#include "sim/scenario.h"

namespace qzsim {

inline bool identical_json(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        auto ib = b.items().begin();
        for (const auto& ia : a.items()) {
            if (ia.key() != ib.key() || !identical_json(ia.value(), ib.value())) return false;
            ++ib;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!identical_json(a[i], b[i])) return false;
        return true;
    }
    if (a.is_number_float()) return a.dump() == b.dump();  // tells -0.0 from 0.0
    return a == b;
}

}  // namespace qzsim
