/*
 * Parses and checks the create request that create and create-copy build from their switches, then
 * makes the two library calls that use it. reset_create_request zeroes every count, flag, name and
 * name slot and sets read-write caching before any switch handler writes to the request. Each
 * handler returns the arguments it used (2 for a switch with its value) or kStop. After parsing,
 * the checks look up disks and spares in the snapshot and copy their device names into fixed-width
 * name slots, and level_rules_pass replaces the level code with the library's type code and set
 * layout. create_maximum_known and create_array_call then pass that layout, the counts and the
 * first slot of each name table to the library.
 */
#include "array/create_request.h"

#include <cinttypes>
#include <cstring>

#include "array/array_arguments.h"
#include "model/config_parser.h"
#include "model/group_context.h"
#include "model/queries.h"
#include "model/snapshot.h"
#include "text/console.h"
#include "platform/kx_api.h"

namespace {

// An empty string passes, because the loop never runs; size_value_taken refuses that case with its
// own empty check just after this one.
bool all_digits(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    return true;
}

// Decimal digits read modulo 2^64 and taken as a signed value.
int64_t read_wrapping_int64(const char* digits) {
    uint64_t value = 0;
    // Stops at the first non-digit. Unsigned arithmetic wraps instead of overflowing, so
    // "18446744073709551615" (2^64 - 1) comes back as -1.
    for (const char* p = digits; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10u + static_cast<uint64_t>(*p - '0');
    }
    return static_cast<int64_t>(value);
}

}  // namespace

// Value-initialising zeroes the counts, so the list handlers start appending at index 0; only the
// snapshot and the read-write cache default are set on top of that.
void reset_create_request(CreateRequest& r, const ConfigSnapshot* snapshot) {
    r = CreateRequest{};
    r.snapshot = snapshot;
    r.cache_mode = kCacheReadWrite;
}

// The level switch only stores its code here; it is turned into a type code later, in
// level_rules_pass.
int take_create_level(CreateRequest& r, const SwitchArgs& a) {
    return take_level_code(&r.raid_level, a.code);
}

int take_sub_member(CreateRequest& r, const SwitchArgs& a) {
    return take_sub_member_value(a, &r.sub_member);
}

// An empty string counts as a missing value. The 2 covers the switch and its value.
int take_sub_member_value(const SwitchArgs& a, int32_t* sub_member) {
    if (!a.has_value() || a.value()[0] == '\0') {
        qz_printf("missing submember\n");
        return kStop;
    }
    // Out-of-range values saturate; they fail the level rules either way.
    if (!read_int(a.value(), sub_member)) {
        qz_printf("sub memeber, bad argument <%s>\n", a.value());
        return kStop;
    }
    return 2;
}

int take_spares(CreateRequest& r, const SwitchArgs& a) {
    // The tests tie the messages to their cases: "no spare disk argument" when nothing follows
    // -sp, "missing spare drives" when a switch follows it, and "error, duplicate disk" both for a
    // repeated spare and for a spare already in the disk list passed as the list to check against.
    static constexpr ListRules kRules = {
        "no spare disk argument\n",   ListStar::kNothing,          "spare disk, bad argument <%s>\n",
        "error, duplicate disk %d\n", "error, duplicate disk %d\n", "missing spare drives\n",
        nullptr};
    return take_number_list(a, r.snapshot, kRules,
                          {r.spares, &r.spare_count, kMaxCreateSpares, r.disks, r.disk_count});
}

// Unlike the spares, "*" takes every disk, and a non-number right after -d prints "parse error".
// Each list is checked against the other as it stands, so whichever of -d and -sp comes second
// reports the overlap.
int take_disk_list(CreateRequest& r, const SwitchArgs& a) {
    static constexpr ListRules kRules = {
        "no disk argument\n",   ListStar::kEveryDisk,        "disk, bad argument <%s>\n",
        "duplicate disk %d\n", "error, duplicate disk %d\n", "parse error <%s>\n",
        "missing disk list\n"};
    return take_number_list(a, r.snapshot, kRules,
                          {r.disks, &r.disk_count, kMaxCreateDisks, r.spares, r.spare_count});
}

bool disks_and_spares_present(const CreateRequest& r) {
    // Both checks run so that every missing number is reported.
    const int disks_ok = check_disks_present(r.snapshot, r.disks, r.disk_count);
    const int spares_ok = check_disks_present(r.snapshot, r.spares, r.spare_count);
    return disks_ok && spares_ok;
}

// kZeroFirst means eleven zeros get the zero message, not the length message.
int take_size(CreateRequest& r, const SwitchArgs& a) {
    if (!a.has_value()) {
        qz_printf("no size argument\n");
        return kStop;
    }
    return size_value_taken(a.value(), SizeRuleOrder::kZeroFirst, &r.size_mb) ? 2 : kStop;
}

// Refusals for create, in order: "12a" or "-5" fail the digit check, "" the empty check, "0" the
// sign check and "12345678901" the length check. "3000000" passes and, being above the default
// limit, is cut down to that limit.
bool size_value_taken(const char* text, SizeRuleOrder order, uint64_t* size_mb) {
    if (!all_digits(text)) {
        qz_printf("invalid size argument\n");
        return false;
    }
    if (text[0] == '\0') {
        qz_printf("missing array size\n");
        return false;
    }
    // The digits are read as a signed 64-bit number that wraps around, so
    // a long enough string can read as negative; it is refused as such.
    const int64_t value = read_wrapping_int64(text);
    // Past 10 digits a size is refused. An accepted size is therefore at most 9999999999, which
    // cannot wrap.
    const bool too_long = strlen(text) > 10;
    // With kLengthFirst an 11-digit string of zeros gets the length message here, instead of the
    // zero message below.
    if (order == SizeRuleOrder::kLengthFirst && too_long) {
        qz_printf("array size, bad argument <%s>\n", text);
        return false;
    }
    if (value <= 0) {
        qz_printf("size cannot be 0 or negative\n");
        return false;
    }
    if (too_long) {
        qz_printf("array size, bad argument <%s>\n", text);
        return false;
    }
    *size_mb = static_cast<uint64_t>(value);
    // A size above the limit is cut rather than refused; the caller still gets true, with the
    // limit stored.
    if (*size_mb > os_size_limit_mb) {
        qz_printf("size too large, setting to OS limit %dMB\n", static_cast<int>(os_size_limit_mb));
        *size_mb = os_size_limit_mb;
    }
    return true;
}

int take_cache(CreateRequest& r, const SwitchArgs& a) {
    if (!a.has_value()) {
        qz_printf("missing cache options <nc,r,w,rw>\n");
        return kStop;
    }
    // The tests show "nc", "r", "w", "rw" and "wr" accepted and "RW" refused.
    if (!cache_mode_of(a.value(), &r.cache_mode)) {
        qz_printf("cache option not one of <nc,r,w,rw>\n");
        return kStop;
    }
    return 2;
}

// Callers check beforehand that the value exists; on success 2 covers the switch and its value.
int take_priority_value(CreateRequest& r, const char* value) {
    return read_priority_argument(value, "priority", &r.priority) ? 2 : kStop;
}

int take_preferred_id_value(CreateRequest& r, const char* value) {
    return read_preferred_id(r.snapshot, value, &r.preferred_id) ? 2 : kStop;
}

// Stops at the first spare that is not found, after the lookup's own message. Spare s gets name
// slot s, so the slots follow the command-line order.
bool spares_present(CreateRequest& r) {
    for (int s = 0; s < r.spare_count; ++s) {
        const int index = find_disk_index_checked(r.snapshot, r.spares[s]);
        if (index < 0) {
            qz_printf("spare disk %d not present\n", r.spares[s]);
            return false;
        }
        fill_name_slot(r.spare_names.slots, kSpareNameSlotCount, s,
                       r.snapshot->disks[index].device_name);
    }
    return true;
}

// Only counts and switch settings go into the facts. The first rule found broken is printed with
// command_switch as its format argument, and no later rule is checked.
bool level_rules_pass(CreateRequest& r, const char* command_switch) {
    const RaidLevel* level = raid_level_by_code(static_cast<int>(r.raid_level));
    // A request with no level switch gets null here.
    if (level == nullptr) {
        qz_printf("error, no RAID type specified\n");
        return false;
    }
    const LevelFacts facts = {static_cast<uint32_t>(r.disk_count), r.spare_count, r.priority,
                              r.d_spare, r.sub_member, r.no_sync};
    if (const char* message =
            first_broken_rule(level->create_rules, level->create_rule_count, facts)) {
        qz_printf(message, command_switch);
        return false;
    }
    // From here raid_level holds the type code that both library calls take; the tests show RAID0,
    // RAID1 and RAID10 all reaching the library as the same type.
    r.raid_level = level->type_code;
    // Examples from the tests: RAID10 over 6 disks gives 3 sets of 2, RAID10n with -sub 3 over 6
    // gives 2 sets of 3, and RAID5 over 16 gives 1 set of 16.
    set_layout_for(level->layout, static_cast<uint32_t>(r.disk_count),
                   static_cast<uint32_t>(r.sub_member), &r.set_count, &r.disks_per_set);
    // A -ns that the rules let through is kept, as kCreateNoSync, only for a redundant level;
    // otherwise it becomes 0.
    r.no_sync = (level->redundant && r.no_sync) ? static_cast<int>(kCreateNoSync) : 0;
    return true;
}

bool spares_apart_from_disks(const CreateRequest& r) {
    // Reports only the first spare that overlaps the disk list.
    for (int s = 0; s < r.spare_count; ++s) {
        if (list_holds(r.disks, r.disk_count, r.spares[s])) {
            qz_printf("spare disk %d is in array disk list\n", r.spares[s]);
            return false;
        }
    }
    return true;
}

// Returns false without a message of its own; the tests show the lookup printing one for an
// uninitialised disk.
bool disk_names_filled(CreateRequest& r) {
    for (int d = 0; d < r.disk_count; ++d) {
        const int index = find_disk_index_checked(r.snapshot, r.disks[d]);
        if (index < 0) return false;
        fill_name_slot(r.disk_names.slots, kDiskNameSlotCount, d,
                       r.snapshot->disks[index].device_name);
    }
    return true;
}

// In every layout the tests cover, this equals the number of listed disks. Both library calls
// receive it as the disk count.
int total_disk_count(const CreateRequest& r) {
    return static_cast<int>(r.set_count * r.disks_per_set);
}

// The name tables go in as the address of their first slot, with the fixed-width slots laid end to
// end. The answer is written into the zeroed buffer.
bool create_maximum_known(const CreateRequest& r, uint64_t* maximum_mb) {
    unsigned char info[kCreateInfoBytes] = {};
    const int result = kx::KX_ApiGetCreateInfo(
        current_group_record(), static_cast<int>(r.raid_level), total_disk_count(r),
        r.spare_count, 0, 0, 0, 0, static_cast<int>(r.set_count),
        static_cast<int>(r.disks_per_set), r.disk_names.slots[0], r.spare_names.slots[0], 0, 0,
        r.d_spare, 0, 0, 1, info);
    return maximum_from_answer(result, info + kCreateInfoMaxOffset, maximum_mb);
}

// SMART errors are tested before the general failure so they get their own message. On any failure
// maximum_mb is left untouched.
bool maximum_from_answer(int result, const unsigned char* maximum, uint64_t* maximum_mb) {
    if (result == kKxSmartErrors) {
        qz_printf("The command failed because one of the drives is displaying SMART errors\n");
        return false;
    }
    if (result != kKxSuccess) {
        qz_printf("error determining maximum possible size, check arguments\n");
        return false;
    }
    *maximum_mb = read_u64_le(maximum);
    return true;
}

// The 64-bit size and preferred id each go as two 32-bit words, e.g. id 0xabcdef9871234748 as low
// 0x71234748 and high 0xabcdef98. The name length is its strlen, so an unnamed array goes with 0.
// The output buffer is dropped on return.
int create_array_call(const CreateRequest& r, uint32_t flags) {
    char output[kCreateOutputBytes] = {};
    return kx::KX_ApiCreateLogicalDevice(
        current_group_record(), static_cast<int>(r.raid_level), total_disk_count(r),
        r.spare_count, r.cache_mode, flags, low_word(r.size_mb), high_word(r.size_mb),
        static_cast<int>(r.set_count), static_cast<int>(r.disks_per_set), r.disk_names.slots[0],
        r.spare_names.slots[0], r.name, static_cast<int>(strlen(r.name)), r.priority, 0,
        r.d_spare, low_word(r.preferred_id), high_word(r.preferred_id), 0, output);
}
