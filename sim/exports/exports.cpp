// The simulated management library's exported functions. Each logs its
// call and answers it through the call engine (call_engine.h): one
// scenario transaction, a scripted result, raw mode or the group's model.
// Calls that name an unknown group, or pass no group record, fail with 0
// and change nothing. The firmware exports are in firmware_exports.cpp.
#include "sim/exports/exports.h"

#include <cctype>
#include <charconv>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "sim/exports/call_engine.h"
#include "sim/exports/call_log.h"
#include "sim/exports/encoders.h"
#include "sim/state/event_queue.h"
#include "sim/rules/firmware.h"
#include "sim/rules/maintenance.h"
#include "sim/model/model.h"
#include "sim/rules/operations.h"
#include "sim/rules/rebuild.h"
#include "sim/rules/reshape.h"
#include "sim/state/scenario.h"
#include "sim/rules/smart_data.h"
#include "sim/state/state_file.h"

KxMessageEntry KX_MessageLookupTable_1[kKxMessageTableEntries];

namespace qzsim {

namespace {

// Fills the exported table before the first call, so a caller that reads
// it before any scenario was loaded still sees plausible priorities.
struct MessageTableInit {
    // Runs during static initialisation of this translation unit, with an empty Json in place of a
    // scenario.
    MessageTableInit() { load_message_table(Json()); }
} message_table_init;

// The group's next event (see event_queue.h): from its queue while one is
// queued, else the first of its `events`, the others moving to the queue.
// The text is handed to `deliver` before the take is final (the cursor
// moved, or the scenario written), as a controller that copies a message
// out before it lets go of it. False when there is none, or when the call
// must start over with the exclusive lock.
bool take_event(Call& c, const std::function<void(const std::string&)>& deliver) {
    // The queue is kept in the file resolve_state_path derives from the scenario path.
    // take_queued_event reports a negative count on failure and a positive one when it delivered a
    // queued text.
    const std::string file = resolve_state_path(c.tx.path());
    std::string reason, text;
    int taken = take_queued_event(file, *c.group, &text, &reason, deliver);
    // A negative count is a fault in the queue file and is reported with its reason.
    if (taken < 0) scenario_fault(c.tx.path(), reason);
    if (taken > 0) return true;
    // With nothing queued, the group's events list is the next source. When it is absent or empty
    // there is no message, and nothing needs writing.
    if (!c.group->contains("events") || (*c.group)["events"].empty()) return false;
    // Moving the events to the queue is a write, so it needs a writable call. Otherwise false is
    // returned, and the caller looks at c.restart.
    if (!c.writable()) return false;
    if (!move_events_to_queue(file, c.group, &text, &reason)) scenario_fault(c.tx.path(), reason);
    // The text is delivered after the move but before the transaction commits the shortened events
    // list.
    deliver(text);
    // Marks the transaction so that its commit saves the group without the events just moved.
    c.tx.mark_changed();
    return true;
}

// The derived OS device name with number `k` (at most 11 digits and a
// sign) into a 32-byte field, without a string.
void put_derived_os_device(char* field32, int k) {
    // sizeof on the character array counts its NUL, hence the minus one.
    constexpr size_t kPrefix = sizeof kDerivedOsDevicePrefix - 1;
    // to_chars may write up to field32+31, which leaves byte 31 for the NUL stored at the end it
    // returns; k = -42 puts "-42" right after the prefix.
    memcpy(field32, kDerivedOsDevicePrefix, kPrefix);
    *std::to_chars(field32 + kPrefix, field32 + 31, k).ptr = '\0';
}

// A scripted entry's `max_mb` into the info record's size field at
// `offset` (the create and the transform info records differ in where).
Fill scripted_max_mb(void* info, size_t offset) {
    // The lambda captures the pointer and offset by value, so it stays usable after this function
    // returns; the record itself must outlive the call.
    return [info, offset](const Json& e) {
        uint64_t mb = 0;
        // A missing max_mb, or one json_u64 refuses, leaves the record untouched. put_u64_le also
        // skips a null info.
        if (e.contains("max_mb") && json_u64(e["max_mb"], &mb)) put_u64_le(info, offset, mb);
    };
}

}  // namespace

}  // namespace qzsim

using namespace qzsim;

extern "C" {

int KX_APIGetCoreInstances(ControllerGroup* table, int table_bytes, int* group_count, int a4,
                           int a5) {
    // Takes no group record, so it logs with the one-argument CallLog and runs its own query
    // transaction instead of going through the call engine.
    CallLog log("KX_APIGetCoreInstances");
    log.null().arg(table_bytes).null().arg(a4).arg(a5);
    int64_t result = guarded([&]() -> int64_t {
        Transaction tx(log.environment(), Access::kQuery);
        const Json& doc = tx.doc();
        // The table takes as many records as its size holds; the count
        // says how many were filled, never more.
        int room = (table != nullptr && table_bytes > 0)
                       ? table_bytes / static_cast<int>(sizeof(ControllerGroup))
                       : 0;
        // filled counts records written. With room for three records and five groups, three are
        // filled and the count reports 3.
        int filled = 0;
        if (doc.contains("groups")) {
            const Json& groups = doc["groups"];
            for (size_t i = 0; i < groups.size() && filled < room; ++i) {
                const Json& g = groups[i];
                ControllerGroup record{};
                // Same id rule as the call engine's group_id_at, so an id reported here is the one
                // find_group later matches.
                record.group_id = g.contains("group_id") ? g["group_id"].get<uint32_t>()
                                                         : static_cast<uint32_t>(i + 1);
                // Longer texts are cut to the record's 15 characters.
                std::string machine = g.contains("machine") ? g["machine"].get<std::string>() : ".";
                // Without core_name the name comes from the id: group_id 2 gives Core2.
                std::string core = g.contains("core_name")
                                       ? g["core_name"].get<std::string>()
                                       : "Core" + std::to_string(record.group_id);
                // snprintf cuts to the field size and always terminates within it.
                snprintf(record.machine, sizeof record.machine, "%s", machine.c_str());
                snprintf(record.core_name, sizeof record.core_name, "%s", core.c_str());
                // filled < room keeps this index inside the caller's table.
                table[filled++] = record;
            }
        }
        // A null count pointer is accepted; the table is still filled.
        if (group_count != nullptr) *group_count = filled;
        // The scenario can set the return value through core_instances_result. It defaults to 1,
        // whatever the number of groups found.
        const int64_t answer =
            doc.contains("core_instances_result") ? doc["core_instances_result"].get<int64_t>() : 1;
        tx.commit();  // a missing scenario was just made
        return answer;
    });
    log.result(result);
    return static_cast<int>(result);
}

int KX_GetTokenNumber(const char* text, const char* prefix) {
    if (text == nullptr || prefix == nullptr) return 0;
    // Only the first occurrence of prefix counts, and the digits must follow it directly: "id=12x"
    // with prefix "id=" gives 12. No digits there gives 0, and no sign is read.
    const char* at = strstr(text, prefix);
    if (at == nullptr) return 0;
    // Digits beyond INT_MAX saturate.
    int64_t value = 0;
    for (const char* p = at + strlen(prefix); isdigit(static_cast<unsigned char>(*p)); ++p) {
        value = value * 10 + (*p - '0');
        // Clamping at every step keeps value at or below INT_MAX before the next multiply, so the
        // int64 arithmetic never overflows.
        if (value > INT_MAX) value = INT_MAX;
    }
    return static_cast<int>(value);
}

// The memory comes from malloc, so it is released through KXTL_Free, which calls free.
void* KXTL_Alloc(uint32_t size) { return malloc(size); }

void KXTL_Free(void* buffer) { free(buffer); }

void kx_w_to_s_copy(char* destination, const void* wide_source) {
    narrow_copy(destination, wide_source);
}

int KX_ApiGetCoreConfigString(ControllerGroup* g, char* buffer, int size, int a4, int a5, int a6) {
    // The group record goes to CallLog so the line carries its id. The buffer pointer is an output
    // and is logged as null.
    CallLog log("KX_ApiGetCoreConfigString", g);
    log.null().arg(size).arg(a4).arg(a5).arg(a6);
    return logged_group_call(
        log, g,
        [&](const Json& e) {
            // A scripted entry writes its text straight into the buffer, and the engine returns
            // the entry's result, or 1.
            if (e.contains("text")) copy_text(buffer, size, e["text"].get<std::string>());
        },
        [&](Call& c) -> int64_t {
            // Checked before either branch, so neither the raw text nor the rendering reaches a
            // missing buffer.
            if (buffer == nullptr || size <= 0) return 0;
            if (c.raw()) {
                // A single string is handed out unchanged on every call.
                Json& t = (*c.group)["config_text"];
                if (t.is_string()) {
                    copy_text(buffer, size, t.get_ref<const std::string&>());
                } else {
                    // A list is consumed one text per call; the last repeats.
                    if (t.size() > 1 && !c.writable()) return 0;
                    copy_text(buffer, size, t[0].get_ref<const std::string&>());
                    // With ["a","b"] the first call gives "a" and leaves ["b"]; every later call
                    // gives "b".
                    if (t.size() > 1) {
                        t.erase(0);
                        c.tx.mark_changed();
                    }
                }
                return 1;
            }
            // os_devices is optional, and render_config receives null when the group has none.
            const Json* os = c.group->contains("os_devices") ? &(*c.group)["os_devices"] : nullptr;
            render_config(*c.model, os, c.now, buffer, static_cast<size_t>(size));
            return 1;
        });
}

int KX_ApiArrayToOsDevice(ControllerGroup* g, int array_number, char* name32) {
    CallLog log("KX_ApiArrayToOsDevice", g);
    // name32 is an output field, so only its place is logged.
    log.arg(array_number).null();
    return logged_group_call(
        log, g,
        [&](const Json& e) {
            // The scripted name is cut to 31 characters plus the NUL.
            if (e.contains("name")) copy_text(name32, 32, e["name"].get<std::string>());
        },
        [&](Call& c) -> int64_t {
            if (name32 == nullptr) return 0;
            // Looked up once, ahead of the mode split: the first os_devices name listed for this
            // number, or null.
            const std::string* listed = listed_os_device(c, array_number);
            if (c.raw()) {
                // Raw mode has no model: an unscripted call succeeds, with
                // the listed name or none.
                if (listed != nullptr) {
                    copy_text(name32, 32, *listed);
                } else {
                    name32[0] = '\0';
                }
                return 1;
            }
            const SimArray* a = find_array(*c.model, array_number);
            // A missing or hidden array fails with 0 and leaves name32 as it was, even when
            // os_devices lists a name for it.
            if (a == nullptr || a->hidden) return 0;
            // A name from os_devices takes precedence over the derived one.
            if (listed != nullptr) {
                copy_text(name32, 32, *listed);
            } else {
                put_derived_os_device(name32, derived_os_device_number(*c.model, *a));
            }
            return 1;
        });
}

int KX_ApiManagePhysicalDeviceBuf(ControllerGroup* g, int count, const char* names, int a4, int op,
                                  void* data, int size, int a8, int a9) {
    CallLog log("KX_ApiManagePhysicalDeviceBuf", g);
    // Name tables are logged up to 256 slots, the size of the tool's disk table.
    log.arg(count).names(names, count, 256).arg(a4).arg(op).null().arg(size).arg(a8).arg(a9);
    return logged_group_call(
        log, g,
        [&](const Json& e) {
            if (e.contains("data")) put_hex(data, size, e["data"].get<std::string>());
        },
        [&](Call& c) -> int64_t {
            // Only the first name in the table is used; count just has to be at least 1.
            if (names == nullptr || count < 1) return 0;
            const std::string name = slot_name(names, 0);
            char op_key[16];
            // The key is op in lowercase hex after "0x", so op 177 gives "0xb1", the form the
            // group's buffers map uses.
            snprintf(op_key, sizeof op_key, "0x%x", static_cast<unsigned>(op));
            // A buffers entry for this disk and op answers before any model lookup, in either
            // mode.
            if (c.group->contains("buffers")) {
                const Json& b = (*c.group)["buffers"];
                if (b.contains(name) && b[name].contains(op_key)) {
                    put_hex(data, size, b[name][op_key].get<std::string>());
                    return 1;
                }
            }
            if (c.raw()) return 1;
            const SimDisk* d = find_disk_by_name(*c.model, name.c_str());
            // Only entries of type Disk are answered. Any other type, an unknown name, a null data
            // pointer or no room fails with 0.
            if (d == nullptr || d->type != "Disk" || data == nullptr || size <= 0) return 0;
            uint8_t* p = static_cast<uint8_t*>(data);
            if (op == kDiskAcousticQuery || op == kDiskPowerQuery) {
                // One byte, 1 or 0, comes from the disk's flag; the rest of data is left as it
                // was.
                p[0] = (op == kDiskAcousticQuery ? d->acoustic_management : d->power_management) ? 1 : 0;
                return 1;
            }
            // An inclusive range. Any op outside it that is not one of the two queries fails with
            // 0.
            if (op >= kSmartFirstCode && op <= kSmartLastCode) {
                if (d->port_type & kPortSas) return 0;  // SAS disks keep no ATA SMART logs
                return fill_smart_data(*d, op, p, static_cast<size_t>(size)) ? 1 : 0;
            }
            return 0;
        });
}

int KX_ApiGetCreateInfo(ControllerGroup* g, int type_code, int disk_count, int spare_count, int a5,
                        int a6, int a7, int a8, int set_count, int disks_per_set,
                        const char* disk_names, const char* spare_names, int a13, int a14,
                        int d_spare, int a16, int a17, int a18, void* info168) {
    CallLog log("KX_ApiGetCreateInfo", g);
    // Each parameter gets one args entry, in signature order, so log positions match the C call.
    // info168 is an output and logs as null.
    log.arg(type_code)
        .arg(disk_count)
        .arg(spare_count)
        .arg(a5)
        .arg(a6)
        .arg(a7)
        .arg(a8)
        .arg(set_count)
        .arg(disks_per_set)
        .names(disk_names, disk_count, 256)
        .names(spare_names, spare_count, 4)
        .arg(a13)
        .arg(a14)
        .arg(d_spare)
        .arg(a16)
        .arg(a17)
        .arg(a18)
        .null();
    return logged_group_call(
        log, g, scripted_max_mb(info168, 20),
        [&](Call& c) -> int64_t {
            if (c.raw()) return 1;
            CreateRequest r;
            uint64_t max_mb = 0;
            // The name tables are checked before the model is consulted. A refused request returns
            // 0 and writes nothing to info168.
            if (!read_create_request(type_code, disk_count, spare_count, set_count, disks_per_set,
                                     disk_names, spare_names, d_spare, &r))
                return 0;
            int result = op_create_info(*c.model, r, &max_mb);
            // Only a result of 1 writes the size; any other result leaves info168 unchanged.
            if (result == 1) put_u64_le(info168, 20, max_mb);
            return result;
        });
}

int KX_ApiCreateLogicalDevice(ControllerGroup* g, int type_code, int disk_count, int spare_count,
                              uint32_t cache_mode, uint32_t flags, uint32_t size_low,
                              uint32_t size_high, int set_count, int disks_per_set,
                              const char* disk_names, const char* spare_names, const char* name,
                              int name_length, int priority, int a16, int d_spare, uint32_t id_low,
                              uint32_t id_high, int a20, char* out132) {
    CallLog log("KX_ApiCreateLogicalDevice", g);
    log.arg(type_code)
        .arg(disk_count)
        .arg(spare_count)
        .arg_u(cache_mode)
        .arg_u(flags)
        .arg_u(size_low)
        .arg_u(size_high)
        .arg(set_count)
        .arg(disks_per_set)
        .names(disk_names, disk_count, 256)
        .names(spare_names, spare_count, 4)
        .text(name, 256)
        .arg(name_length)
        .arg(priority)
        .arg(a16)
        .arg(d_spare)
        .arg_u(id_low)
        .arg_u(id_high)
        .arg(a20)
        .null();
    // There is no fill, so a scripted entry supplies only the result and out132 stays untouched.
    // Change access is requested from the start.
    return logged_group_call(log, g, nullptr, [&](Call& c) -> int64_t {
        // Cleared first, so every unscripted outcome leaves a terminated, possibly empty, name.
        if (out132 != nullptr) out132[0] = '\0';
        if (c.raw()) return 1;
        CreateRequest r;
        if (!read_create_request(type_code, disk_count, spare_count, set_count, disks_per_set,
                                 disk_names, spare_names, d_spare, &r))
            return 0;
        r.cache_mode = cache_mode;
        r.flags = flags;
        // The two 32-bit halves form the size: high 1 and low 0 give 4294967296.
        r.size_mb = (static_cast<uint64_t>(size_high) << 32) | size_low;
        // The name is as long as the caller says, and never beyond its end.
        r.name = bounded_text(name, name_length > 0 ? static_cast<size_t>(name_length) : 0);
        r.priority = priority;
        // The preferred id is combined from its halves the same way.
        r.preferred_id = (static_cast<uint64_t>(id_high) << 32) | id_low;
        std::string device_name;
        return model_op(c, [&](SimModel& m) {
            int result = op_create_array(&m, r, c.now, &device_name, &c.events);
            // Up to 131 characters and the NUL fit the 132-byte output, and only a successful
            // create fills it.
            if (result == 1) copy_text(out132, 132, device_name);
            return result;
        });
    }, Access::kChange);
}

int KX_ApiDeleteLogicalDevice(ControllerGroup* g, int count, const void* layout, int a4, int a5,
                              int a6) {
    CallLog log("KX_ApiDeleteLogicalDevice", g);
    // The layout's device name is the text at its start (32 bytes).
    log.arg(count).text(static_cast<const char*>(layout), 32).arg(a4).arg(a5).arg(a6);
    return logged_model_op(log, g, [&](Call& c, SimModel& m) {
        // The device name is the layout's first 32 bytes, up to a NUL.
        return op_delete_array(&m, bounded_text(static_cast<const char*>(layout), 32), &c.events);
    });
}

int KX_ApiInitializePhysicalDevice(ControllerGroup* g, int count, const char* name, int a4, int a5,
                                   int a6) {
    CallLog log("KX_ApiInitializePhysicalDevice", g);
    log.arg(count).names(name, count, 256).arg(a4).arg(a5).arg(a6);
    return logged_group_call(log, g, nullptr, [&](Call& c) -> int64_t {
        // In raw mode the call succeeds without looking at the names.
        if (c.raw()) return 1;
        // At most 256 names, the size of the disk table; a null table or a count under 1 fails.
        if (name == nullptr || count < 1 || count > 256) return 0;
        return model_op(c, [&](SimModel& m) {
            // Every named disk or none: a refusal leaves the model as it was.
            SimModel changed = m;
            std::vector<std::string> events;
            // Disks are initialised on the copy in table order. The first refusal returns 0 with m
            // and c.events untouched, so with [a, b] and b refused, a is not initialised either.
            for (int i = 0; i < count; ++i)
                if (op_initialize_disk(&changed, slot_name(name, i), &events) != 1) return 0;
            m = changed;
            // Events are appended only after every disk succeeded, so they always match the model
            // that is kept.
            c.events.insert(c.events.end(), events.begin(), events.end());
            return 1;
        });
    }, Access::kChange);
}

int KX_ApiGetTransformInfo(ControllerGroup* g, const char* source_name, int type_code,
                           int disk_count, int a5, int a6, int a7, int a8, int set_count,
                           int disks_per_set, const char* disk_names, int a12, int a13, int a14,
                           int d_spare, int a16, void* info140) {
    CallLog log("KX_ApiGetTransformInfo", g);
    // The source name is logged up to 80 characters, one name slot.
    log.text(source_name, 80)
        .arg(type_code)
        .arg(disk_count)
        .arg(a5)
        .arg(a6)
        .arg(a7)
        .arg(a8)
        .arg(set_count)
        .arg(disks_per_set)
        .names(disk_names, disk_count, 256)
        .arg(a12)
        .arg(a13)
        .arg(a14)
        .arg(d_spare)
        .arg(a16)
        .null();
    return logged_group_call(
        log, g, scripted_max_mb(info140, 32),
        [&](Call& c) -> int64_t {
            if (c.raw()) return 1;
            CreateRequest r;
            uint64_t max_mb = 0;
            // A transform has no spares: a spare count of 0 and a null spare table are passed, so
            // only the disk table is checked.
            if (!read_create_request(type_code, disk_count, 0, set_count, disks_per_set,
                                     disk_names, nullptr, d_spare, &r))
                return 0;
            const int result =
                op_transform_info(*c.model, bounded_text(source_name, kNameSlot), r, &max_mb);
            if (result == 1) put_u64_le(info140, 32, max_mb);
            return result;
        });
}

int KX_ApiTransformLogicalDevice(ControllerGroup* g, const char* source_name, int type_code,
                                 int disk_count, int a5, int a6, uint32_t size_low,
                                 uint32_t size_high, int set_count, int disks_per_set,
                                 const char* disk_names, int a12, int priority, int a14,
                                 int d_spare, int a16) {
    CallLog log("KX_ApiTransformLogicalDevice", g);
    log.text(source_name, 80)
        .arg(type_code)
        .arg(disk_count)
        .arg(a5)
        .arg(a6)
        .arg_u(size_low)
        .arg_u(size_high)
        .arg(set_count)
        .arg(disks_per_set)
        .names(disk_names, disk_count, 256)
        .arg(a12)
        .arg(priority)
        .arg(a14)
        .arg(d_spare)
        .arg(a16);
    return logged_group_call(log, g, nullptr, [&](Call& c) -> int64_t {
        if (c.raw()) return 1;
        CreateRequest r;
        if (!read_create_request(type_code, disk_count, 0, set_count, disks_per_set, disk_names,
                                 nullptr, d_spare, &r))
            return 0;
        // The 64-bit size is built from its halves, as in the create.
        r.size_mb = (static_cast<uint64_t>(size_high) << 32) | size_low;
        r.priority = priority;
        return model_op(c, [&](SimModel& m) {
            return op_transform(&m, bounded_text(source_name, kNameSlot), r, c.now, &c.events);
        });
    }, Access::kChange);
}

int KX_ApiCopyLogicalDevice(ControllerGroup* g, const char* source_name,
                            const char* destination_name, int a4, int a5, int unlink, int priority,
                            int a8) {
    CallLog log("KX_ApiCopyLogicalDevice", g);
    log.text(source_name, 80)
        .text(destination_name, 80)
        .arg(a4)
        .arg(a5)
        .arg(unlink)
        .arg(priority)
        .arg(a8);
    return logged_model_op(log, g, [&](Call& c, SimModel& m) {
        // unlink becomes a bool: any nonzero value counts as true.
        return op_copy(&m, bounded_text(source_name, kNameSlot),
                       bounded_text(destination_name, kNameSlot), unlink != 0, priority, c.now,
                       &c.events);
    });
}

int KX_ApiSplitLogicalDevice(ControllerGroup* g, const char* array_name, int type_code,
                             int disk_count, int first_count, int per_mirror,
                             const char* disk_names, int hide, int a9) {
    CallLog log("KX_ApiSplitLogicalDevice", g);
    log.text(array_name, 80)
        .arg(type_code)
        .arg(disk_count)
        .arg(first_count)
        .arg(per_mirror)
        .names(disk_names, disk_count, 256)
        .arg(hide)
        .arg(a9);
    return logged_model_op(log, g, [&](Call& c, SimModel& m) {
        // Without names the controller chooses; with names, as many as
        // the count says (at most the tool's 256 slots).
        std::vector<std::string> disks;
        // A negative count or more than 256 fails. A count of 0 hands op_split an empty list, and
        // then disk_names may be null.
        if (disk_count < 0 || disk_count > 256 || (disk_count > 0 && disk_names == nullptr))
            return 0;
        // The names keep the table's order.
        for (int i = 0; i < disk_count; ++i) disks.push_back(slot_name(disk_names, i));
        return op_split(&m, bounded_text(array_name, kNameSlot), type_code, first_count,
                        per_mirror, disks, hide != 0, &c.events);
    });
}

int KX_ApiRescan(ControllerGroup* g, int a2, int a3) {
    CallLog log("KX_ApiRescan", g);
    log.arg(a2).arg(a3);
    return logged_model_op(log, g,
                           [&](Call& c, SimModel& m) { return maintain_rescan(&m, &c.events); });
}

int KX_ApiManageSpare(ControllerGroup* g, const char* array_name, int a3, const char* disk_name,
                      int add, int global, int a7) {
    CallLog log("KX_ApiManageSpare", g);
    log.text(array_name, 80).arg(a3).text(disk_name, 80).arg(add).arg(global).arg(a7);
    return logged_model_op(log, g, [&](Call& c, SimModel& m) {
        std::string array = bounded_text(array_name, kNameSlot);
        // A null array_name reaches maintain_spare as a null pointer, not as the empty string
        // bounded_text would give.
        return maintain_spare(&m, array_name != nullptr ? &array : nullptr,
                              bounded_text(disk_name, kNameSlot), add != 0, global != 0,
                              &c.events);
    });
}

int KX_ApiRemoveAllSpareLogicalDevice(ControllerGroup* g, const char* array_name, int a3) {
    CallLog log("KX_ApiRemoveAllSpareLogicalDevice", g);
    log.text(array_name, 80).arg(a3);
    return logged_model_op(log, g, [&](Call& c, SimModel& m) {
        return maintain_remove_all_spares(&m, bounded_text(array_name, kNameSlot), &c.events);
    });
}

int KX_ApiManageCacheLogicalDevice(ControllerGroup* g, const char* array_name, uint32_t cache_mode,
                                   int a4) {
    CallLog log("KX_ApiManageCacheLogicalDevice", g);
    log.text(array_name, 80).arg_u(cache_mode).arg(a4);
    return logged_model_op(log, g, [&](Call& c, SimModel& m) {
        return maintain_cache(&m, bounded_text(array_name, kNameSlot), cache_mode, &c.events);
    });
}

int KX_ApiCheckLogicalDevice(ControllerGroup* g, const char* array_name, int bitmap, int stop,
                             int a5) {
    CallLog log("KX_ApiCheckLogicalDevice", g);
    log.text(array_name, 80).arg(bitmap).arg(stop).arg(a5);
    return logged_model_op(log, g, [&](Call& c, SimModel& m) {
        // bitmap and stop become flags: any nonzero value is true.
        return maintain_check(&m, bounded_text(array_name, kNameSlot), bitmap != 0, stop != 0,
                              c.now, &c.events);
    });
}

int KX_ApiManagePriorityLogicalDevice(ControllerGroup* g, const char* array_name, int priority,
                                      int a4) {
    CallLog log("KX_ApiManagePriorityLogicalDevice", g);
    log.text(array_name, 80).arg(priority).arg(a4);
    return logged_model_op(log, g, [&](Call& c, SimModel& m) {
        return maintain_priority(&m, bounded_text(array_name, kNameSlot), priority, &c.events);
    });
}

int KX_ApiTaskControlLogicalDevice(ControllerGroup* g, uint32_t task_code, int a3,
                                   const char* array_name, int a5, int a6) {
    CallLog log("KX_ApiTaskControlLogicalDevice", g);
    log.arg_u(task_code).arg(a3).text(array_name, 80).arg(a5).arg(a6);
    return logged_model_op(log, g, [&](Call& c, SimModel& m) {
        // The task code is passed unchanged, together with the call's time.
        return maintain_task(&m, bounded_text(array_name, kNameSlot), task_code, c.now,
                             &c.events);
    });
}

int KX_ApiManageRecoverLogicalDevice(ControllerGroup* g, const char* array_name, int a3) {
    CallLog log("KX_ApiManageRecoverLogicalDevice", g);
    log.text(array_name, 80).arg(a3);
    return logged_model_op(log, g, [&](Call& c, SimModel& m) {
        return maintain_recover(&m, bounded_text(array_name, kNameSlot), &c.events);
    });
}

int KX_ApiManageAttributeLogicalDevice(ControllerGroup* g, const char* array_name,
                                       uint32_t attribute_word, int a4) {
    CallLog log("KX_ApiManageAttributeLogicalDevice", g);
    log.text(array_name, 80).arg_u(attribute_word).arg(a4);
    return logged_model_op(log, g, [&](Call& c, SimModel& m) {
        return maintain_attribute(&m, bounded_text(array_name, kNameSlot), attribute_word,
                                  &c.events);
    });
}

int KX_ApiOfflineLogicalDevice(ControllerGroup* g, int count, const char* names, int a4, int a5) {
    CallLog log("KX_ApiOfflineLogicalDevice", g);
    // The names are logged up to the offline list's slots.
    log.arg(count).names(names, count, 8).arg(a4).arg(a5);
    return logged_model_op(log, g, [&](Call& c, SimModel& m) {
        // The offline list has 8 slots.
        if (names == nullptr || count < 1 || count > 8) return 0;
        std::vector<std::string> arrays;
        // The arrays keep the table's order.
        for (int i = 0; i < count; ++i) arrays.push_back(slot_name(names, i));
        return maintain_offline(&m, arrays, &c.events);
    });
}

int KX_ApiManageDevicePrivateLogicalDevice(ControllerGroup* g, const char* array_name,
                                           const char* name, int name_length, int a5) {
    CallLog log("KX_ApiManageDevicePrivateLogicalDevice", g);
    log.text(array_name, 80).text(name, 256).arg(name_length).arg(a5);
    return logged_model_op(log, g, [&](Call& c, SimModel& m) {
        // The name is as long as the caller says, and never beyond its end.
        std::string text =
            bounded_text(name, name_length > 0 ? static_cast<size_t>(name_length) : 0);
        return maintain_name(&m, bounded_text(array_name, kNameSlot), text, &c.events);
    });
}

int KX_ApiManagePhysicalDevice(ControllerGroup* g, int count, const char* names, int a4, int op,
                               int a6) {
    CallLog log("KX_ApiManagePhysicalDevice", g);
    log.arg(count).names(names, count, 256).arg(a4).arg(op).arg(a6);
    return logged_group_call(log, g, nullptr, [&](Call& c) -> int64_t {
        // A null table or a count under 1 succeeds in raw mode and fails otherwise.
        if (names == nullptr || count < 1) return c.raw() ? 1 : 0;
        return model_op(c, [&](SimModel& m) {
            // Every named disk is set; the first refusal decides the result.
            int result = 1;
            // Names past 256 are not read, so a count of 300 sets only the first 256.
            for (int i = 0; i < count && i < 256; ++i) {
                int r = maintain_disk(&m, slot_name(names, i), op, &c.events);
                // Every disk is still tried after a refusal. With results 1, 3, 5 the call returns
                // 3.
                if (result == 1 && r != 1) result = r;
            }
            return result;
        });
    }, Access::kChange);
}

int KX_BufferPrintApiGetStats(ControllerGroup* g, char* buffer, int a3, int a4, int a5) {
    CallLog log("KX_BufferPrintApiGetStats", g);
    log.null().arg(a3).arg(a4).arg(a5);
    // The call has no size argument; the tool's statistics buffer holds
    // 32768 bytes, so longer texts are cut to that.
    constexpr int kStatsRoom = 32768;
    return logged_group_call(
        log, g,
        [&](const Json& e) {
            if (e.contains("text")) copy_text(buffer, kStatsRoom, e["text"].get<std::string>());
        },
        [&](Call& c) -> int64_t {
            if (buffer == nullptr) return 0;
            // A group's stats_text answers in either mode. Without it, raw mode gives an empty
            // text, and otherwise statistics_text renders the model at the call's time.
            std::string text = c.group->contains("stats_text")
                                   ? (*c.group)["stats_text"].get<std::string>()
                               : c.raw() ? ""
                                         : statistics_text(*c.model, c.now);
            // copy_text keeps at most 32767 characters plus the NUL.
            copy_text(buffer, kStatsRoom, text);
            return 1;
        });
}

int KX_ApiGetUserMessage(ControllerGroup* g, void* buffer8192, int size_wide, uint32_t* sequence,
                         int a5) {
    CallLog log("KX_ApiGetUserMessage", g);
    // size_wide counts 16-bit units, not bytes, as put_wide takes it.
    log.null().arg(size_wide).null().arg(a5);
    return logged_group_call(
        log, g,
        [&](const Json& e) {
            // Scripted text needs a buffer and a positive size, and put_wide keeps its terminator
            // within size_wide units.
            if (e.contains("text") && buffer8192 != nullptr && size_wide > 0)
                put_wide(buffer8192, size_wide, e["text"].get<std::string>());
        },
        [&](Call& c) -> int64_t {
            if (buffer8192 == nullptr || size_wide <= 0) return 0;
            const auto deliver = [&](const std::string& text) {
                put_wide(buffer8192, size_wide, text);
            };
            // If c.restart is set, run_in discards this 0 and transaction_call runs the call
            // again. Otherwise there was no message, and the call succeeds with 1 and the buffer
            // untouched.
            if (!take_event(c, deliver)) return c.restart ? 0 : 1;
            // The caller's counter advances only when a message was delivered.
            if (sequence != nullptr) ++*sequence;
            // A delivered message returns kKxUserMessage instead of 1, which tells it apart from
            // an empty poll.
            return kKxUserMessage;
        });
}

}  // extern "C"
