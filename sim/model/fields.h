// The fields of each model record, declared once: the JSON key, the
// member, its kind, its range, when it is saved and its tag in the
// configuration text. Loading, checking, saving and rendering read these
// rows; what a record holds besides them (lists, numbered defaults, checks
// across fields) stays code beside them in model_json.cpp and render.cpp.
//
// A field's default is the value of a record as constructed (model.h):
// loading starts from it, and a field saved "unless default" is left out
// while it holds it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sim/model/model.h"

namespace qzsim {

// How a field is read, saved and rendered.
enum class FieldKind {
    kWhole,    // int in [lo, hi]; JSON number; text: decimal
    kCount,    // uint64_t; JSON number or hex text, saved as a number; text: 0x hex
    kHex64,    // uint64_t; as kCount, saved as "0x" and 16 hex digits
    kCount32,  // uint32_t; as kCount within 32 bits
    kHex32,    // uint32_t; as kCount32, saved as "0x" and at least 4 hex digits
    kText,     // std::string without a caret; text: one token
    kFlag,     // bool; text: Y or N
    kTime,     // int64_t seconds within kMaxSimSeconds of 0
    kSeconds,  // double seconds from 0 to kMaxSimSeconds
};

// When save_model writes a field.
enum class Saved {
    kAlways,         // into every record, whatever it holds
    kUnlessDefault,  // while it differs from a constructed record's
    kWhen,           // while the row's `when` holds of the record
};

template <class Rec>
struct Field {
    std::string_view key;
    FieldKind kind;
    // The member, of the pointer that the kind names.
    int Rec::*whole = nullptr;
    uint64_t Rec::*count = nullptr;
    uint32_t Rec::*count32 = nullptr;
    std::string Rec::*text = nullptr;
    bool Rec::*flag = nullptr;
    int64_t Rec::*time = nullptr;
    double Rec::*seconds = nullptr;
    int64_t lo = INT32_MIN, hi = INT32_MAX;  // of a kWhole
    Saved saved = Saved::kAlways;
    bool (*when)(const Rec&) = nullptr;
    const char* tag = nullptr;  // where the configuration text shows the value alone
};

using K = FieldKind;

// A disk's blink fields are saved once it has blinked, both together.
constexpr bool blinked(const SimDisk& d) { return d.blink_count != 0; }
// A task's copy pair is saved while either array is named.
constexpr bool copying(const SimTask& t) { return t.copy_from != 0 || t.copy_to != 0; }

// The number comes first: the defaults of the other fields follow from it.
inline constexpr Field<SimController> kControllerFields[] = {
    {.key = "number", .kind = K::kWhole, .whole = &SimController::number, .tag = "CD"},
    {.key = "model", .kind = K::kText, .text = &SimController::model, .tag = "CN"},
    {.key = "name", .kind = K::kText, .text = &SimController::name, .tag = "NM"},
    {.key = "bus", .kind = K::kText, .text = &SimController::bus, .tag = "BN"},
    {.key = "bios", .kind = K::kText, .text = &SimController::bios, .tag = "BB"},
    {.key = "serial", .kind = K::kHex64, .count = &SimController::serial, .tag = "CSN"},
    {.key = "max_mb", .kind = K::kCount, .count = &SimController::max_mb, .tag = "MX"},
    {.key = "ports", .kind = K::kWhole, .whole = &SimController::ports, .tag = "NP"},
    {.key = "vendor_id", .kind = K::kHex32, .count32 = &SimController::vendor_id, .tag = "VI"},
    {.key = "device_id", .kind = K::kHex32, .count32 = &SimController::device_id, .tag = "DI"},
};

inline constexpr Field<SimDisk> kDiskFields[] = {
    {.key = "number", .kind = K::kWhole, .whole = &SimDisk::number, .tag = "HD"},
    {.key = "name", .kind = K::kText, .text = &SimDisk::name, .tag = "NM"},
    {.key = "type", .kind = K::kText, .text = &SimDisk::type, .tag = "TY"},
    {.key = "state", .kind = K::kText, .text = &SimDisk::state, .tag = "ST"},
    {.key = "id", .kind = K::kHex64, .count = &SimDisk::id, .tag = "ID"},
    {.key = "controller", .kind = K::kWhole, .whole = &SimDisk::controller, .tag = "CD"},
    {.key = "channel", .kind = K::kWhole, .whole = &SimDisk::channel, .tag = "CH"},
    {.key = "rt", .kind = K::kWhole, .whole = &SimDisk::rt, .tag = "RT"},
    {.key = "size_sectors", .kind = K::kCount, .count = &SimDisk::size_sectors, .tag = "SI"},
    {.key = "global_spare", .kind = K::kFlag, .flag = &SimDisk::global_spare, .tag = "GS"},
    {.key = "write_cache", .kind = K::kFlag, .flag = &SimDisk::write_cache},
    {.key = "read_cache", .kind = K::kFlag, .flag = &SimDisk::read_cache},
    {.key = "smart_poll", .kind = K::kFlag, .flag = &SimDisk::smart_poll},
    {.key = "power_management", .kind = K::kFlag, .flag = &SimDisk::power_management},
    {.key = "acoustic_management", .kind = K::kFlag, .flag = &SimDisk::acoustic_management},
    {.key = "model", .kind = K::kText, .text = &SimDisk::model, .tag = "MO"},
    {.key = "serial", .kind = K::kText, .text = &SimDisk::serial, .tag = "SN"},
    {.key = "firmware", .kind = K::kText, .text = &SimDisk::firmware, .tag = "FW"},
    {.key = "port_type", .kind = K::kHex32, .count32 = &SimDisk::port_type, .tag = "PT"},
    {.key = "blink_phase", .kind = K::kWhole, .whole = &SimDisk::blink_phase, .saved = Saved::kWhen,
     .when = blinked},
    {.key = "blink_count", .kind = K::kWhole, .whole = &SimDisk::blink_count, .saved = Saved::kWhen,
     .when = blinked},
};

// Followed by the lists "spares" and "layouts" and the record "task".
inline constexpr Field<SimArray> kArrayFields[] = {
    {.key = "number", .kind = K::kWhole, .whole = &SimArray::number, .tag = "HD"},
    {.key = "id", .kind = K::kHex64, .count = &SimArray::id, .tag = "ID"},
    {.key = "name", .kind = K::kText, .text = &SimArray::name, .tag = "NM"},
    {.key = "display_name", .kind = K::kText, .text = &SimArray::display_name, .tag = "DP"},
    {.key = "state", .kind = K::kText, .text = &SimArray::state},
    {.key = "cache", .kind = K::kText, .text = &SimArray::cache, .tag = "CA"},
    {.key = "hidden", .kind = K::kFlag, .flag = &SimArray::hidden},
    {.key = "scan", .kind = K::kFlag, .flag = &SimArray::scan},
    {.key = "removed", .kind = K::kFlag, .flag = &SimArray::removed, .saved = Saved::kUnlessDefault},
    {.key = "lock_count", .kind = K::kWhole, .whole = &SimArray::lock_count, .tag = "RC"},
    {.key = "distributed_spare", .kind = K::kWhole, .whole = &SimArray::distributed_spare, .tag = "DS"},
};

// Followed by the list "members".
inline constexpr Field<SimLayout> kLayoutFields[] = {
    {.key = "raid_type", .kind = K::kText, .text = &SimLayout::raid_type, .tag = "TY"},
    {.key = "state", .kind = K::kText, .text = &SimLayout::state, .saved = Saved::kUnlessDefault},
    {.key = "first_count", .kind = K::kWhole, .whole = &SimLayout::first_count, .lo = 0,
     .hi = kModelMaxMembers, .tag = "1ST"},
    {.key = "second_count", .kind = K::kWhole, .whole = &SimLayout::second_count, .lo = 0,
     .hi = kModelMaxMembers, .tag = "2ND"},
    {.key = "size_sectors", .kind = K::kCount, .count = &SimLayout::size_sectors,
     .saved = Saved::kUnlessDefault},
};

inline constexpr Field<SimMember> kMemberFields[] = {
    {.key = "disk", .kind = K::kWhole, .whole = &SimMember::disk, .tag = "HD"},
    {.key = "offset", .kind = K::kCount, .count = &SimMember::offset, .tag = "SO"},
    {.key = "size", .kind = K::kCount, .count = &SimMember::size, .tag = "SS"},
    {.key = "error", .kind = K::kText, .text = &SimMember::error, .saved = Saved::kUnlessDefault,
     .tag = "ER"},
};

inline constexpr Field<SimTask> kTaskFields[] = {
    {.key = "type", .kind = K::kText, .text = &SimTask::type},
    {.key = "paused", .kind = K::kFlag, .flag = &SimTask::paused},
    {.key = "priority", .kind = K::kWhole, .whole = &SimTask::priority, .lo = 0, .hi = 100},
    {.key = "start", .kind = K::kTime, .time = &SimTask::start},
    {.key = "elapsed", .kind = K::kSeconds, .seconds = &SimTask::elapsed},
    {.key = "duration", .kind = K::kSeconds, .seconds = &SimTask::duration},
    {.key = "copy_from", .kind = K::kWhole, .whole = &SimTask::copy_from, .saved = Saved::kWhen,
     .when = copying},
    {.key = "copy_to", .kind = K::kWhole, .whole = &SimTask::copy_to, .saved = Saved::kWhen,
     .when = copying},
    {.key = "unlink_when_done", .kind = K::kFlag, .flag = &SimTask::unlink_when_done,
     .saved = Saved::kUnlessDefault},
    {.key = "linked", .kind = K::kFlag, .flag = &SimTask::linked, .saved = Saved::kUnlessDefault},
};

// The group's own fields, after its lists "controllers", "disks" and
// "arrays"; followed by the list "retired_names".
inline constexpr Field<SimModel> kGroupFields[] = {
    {.key = "core_id", .kind = K::kHex64, .count = &SimModel::core_id},
    {.key = "seed", .kind = K::kCount, .count = &SimModel::seed},
    {.key = "next_event_sequence", .kind = K::kCount32, .count32 = &SimModel::next_event_sequence},
};

}  // namespace qzsim
