/*
 * Holds the level table, the rule lists each level is checked against, and small helpers that
 * several array commands share. Each RaidLevel row points at one create list and one transform
 * list. A caller fills LevelFacts from a request and passes one list to first_broken_rule, which
 * walks the list in order and returns the message of the first rule whose condition holds.
 * raid_level_by_code maps a level switch's code to its row, and set_layout_for turns that row's
 * layout and the disk count into a set count and a disk count per set. The remaining functions vet
 * -p and -pid values, clamp sizes to os_size_limit_mb and fill fixed-width name slots.
 */
#include "array/raid_levels.h"

#include <bit>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "model/options.h"
#include "model/config_parser.h"
#include "model/queries.h"
#include "text/console.h"

namespace {

using C = LevelCheck;

// The create command's rules, level by level, in the order they are checked
// (create-copy checks the same lists; "%s" is the command's switch).
constexpr LevelRule kLinearRules[] = {
    {C::kNoneListed, 0, "no disks were selected, qzadm %s -? for help\n"},
    {C::kSpareGiven, 0, "--spare-disk option not available for LINEAR\n"},
    {C::kPriorityGiven, 0, "--priority option not available for LINEAR\n"},
    {C::kDSpareGiven, 0, "--d-spare option not available for LINEAR\n"},
    {C::kSubGiven, 0, "--sub-member option not available for LINEAR\n"},
    {C::kNoSyncGiven, 0, "--no-sync option not available for LINEAR\n"},
};
// Identical in shape to the LINEAR list; only the level word in the messages differs.
constexpr LevelRule kVolumeRules[] = {
    {C::kNoneListed, 0, "no disks were selected, qzadm %s -? for help\n"},
    {C::kSpareGiven, 0, "--spare-disk option not available for VOLUME\n"},
    {C::kPriorityGiven, 0, "--priority option not available for VOLUME\n"},
    {C::kDSpareGiven, 0, "--d-spare option not available for VOLUME\n"},
    {C::kSubGiven, 0, "--sub-member option not available for VOLUME\n"},
    {C::kNoSyncGiven, 0, "--no-sync option not available for VOLUME\n"},
};
// The count rule comes last, so option misuse is reported first: one disk with --spare-disk prints
// the spare-disk message, not "requires at least two drives".
constexpr LevelRule kRaid0Rules[] = {
    {C::kNoneListed, 0, "no disks were selected, qzadm %s -? for help\n"},
    {C::kSpareGiven, 0, "--spare-disk option not available for RAID0\n"},
    {C::kPriorityGiven, 0, "--priority option not available for RAID0\n"},
    {C::kDSpareGiven, 0, "--d-spare option not available for RAID0\n"},
    {C::kSubGiven, 0, "--sub-member option not available for RAID0\n"},
    {C::kNoSyncGiven, 0, "--no-sync option not available for RAID0\n"},
    {C::kFewerThan, 2, "RAID0 requires at least two drives\n"},
};
// --priority, --no-sync and spares are not refused here. Three disks with --d-spare print the
// d-spare message, because kNotExactly is checked after it.
constexpr LevelRule kRaid1Rules[] = {
    {C::kNoneListed, 0, "no disks were selected, qzadm %s -? for help\n"},
    {C::kSubGiven, 0, "--sub-member option not available for RAID1\n"},
    {C::kDSpareGiven, 0, "--d-spare option not available for RAID1\n"},
    {C::kNotExactly, 2, "RAID1 requires 2 drives\n"},
};
constexpr LevelRule kRaid1nRules[] = {
    {C::kNoneListed, 0, "no disks were selected, qzadm %s -? for help\n"},
    {C::kSubGiven, 0, "--sub-member option not available for RAID1n\n"},
    {C::kDSpareGiven, 0, "--d-spare option not available for RAID1n\n"},
    {C::kFewerThan, 3, "RAID1n requires 3 or more drives\n"},
    {C::kMoreThan, 16, "RAID1n is limited to 16 drives\n"},
};
// Apart from the d-spare case, the only count rules are "not zero" and "even". Two disks without
// -ds pass all four rules.
constexpr LevelRule kRaid10Rules[] = {
    {C::kNoneListed, 0, "no disks were selected, qzadm %s -? for help\n"},
    {C::kDSpareFewerThan, 6, "--d-spare option requires at least 6 disks for RAID10\n"},
    {C::kSubGiven, 0, "--sub-member option not available for RAID10\n"},
    {C::kOddCount, 0, "an even number of disks must be supplied\n"},
};
// kSubBelow runs before the divisibility rule, so a sub-member of 0 or 1 gets the sub-member
// message. A negative sub-member wraps to a large unsigned value and passes kSubBelow. It then
// fails the divisibility rule, because 6 % 4294967295 is 6.
constexpr LevelRule kRaid10nRules[] = {
    {C::kNoneListed, 0, "no disks were selected, qzadm %s -? for help\n"},
    {C::kDSpareFewerThan, 9, "--d-spare option requires at least 9 disks for RAID10n\n"},
    {C::kSubBelow, 2, "sub-member must be 2 or greater for RAID10n\n"},
    {C::kNotMultipleOfSub, 0, "number of disks not evenly divisible by sub count\n"},
};
// With -ds and 3 disks, the d-spare rule (4) fires before the general minimum (3), so the message
// names the distributed spare.
constexpr LevelRule kRaid5Rules[] = {
    {C::kNoneListed, 0, "no disks were selected, qzadm %s -? for help\n"},
    {C::kDSpareFewerThan, 4, "--d-spare option requires at least 4 disks for RAID5\n"},
    {C::kFewerThan, 3, "must select at least 3 drives for a RAID5, qzadm %s -? for help\n"},
    {C::kMoreThan, 16, "RAID5 is limited to 16 drives, use RAID50, qzadm %s -? for help\n"},
    {C::kSubGiven, 0, "--sub-member option not available for RAID5\n"},
};
// 6 disks with sub-member 4 pass the first four rules and fail only the last one (6 % 4 = 2). 7
// disks with -ds stop at the d-spare rule (8).
constexpr LevelRule kRaid50Rules[] = {
    {C::kNoneListed, 0, "no disks were selected, qzadm %s -? for help\n"},
    {C::kDSpareFewerThan, 8, "--d-spare option requires at least 8 disks for RAID50\n"},
    {C::kFewerThan, 6, "must select at least 6 drives for a RAID50, qzadm %s -? for help\n"},
    {C::kSubBelow, 3, "--sub-member must be 3 or greater for RAID50\n"},
    {C::kNotMultipleOfSub, 0, "number of disks not evenly divisible by sub count\n"},
};

// The transform command's rules: no spare, no-sync or priority rules, other
// minimums (with and without the distributed spare), no RAID1n or RAID5
// limit of its own kind and no divisibility rule for RAID50.
constexpr LevelRule kTransformLinearRules[] = {
    {C::kNoneListed, 0, "no disks were selected, qzadm %s -? for help\n"},
    {C::kDSpareGiven, 0, "--d-spare option not available for LINEAR\n"},
    {C::kSubGiven, 0, "--sub-member option not available for LINEAR\n"},
};
constexpr LevelRule kTransformVolumeRules[] = {
    {C::kNoneListed, 0, "no disks were selected, qzadm %s -? for help\n"},
    {C::kDSpareGiven, 0, "--d-spare option not available for VOLUME\n"},
    {C::kSubGiven, 0, "--sub-member option not available for VOLUME\n"},
};
constexpr LevelRule kTransformRaid0Rules[] = {
    {C::kNoneListed, 0, "no disks were selected, qzadm %s -? for help\n"},
    {C::kDSpareGiven, 0, "--d-spare option not available for RAID0\n"},
    {C::kSubGiven, 0, "--sub-member option not available for RAID0\n"},
    {C::kFewerThan, 2, "RAID0 requires at least two drives\n"},
};
// Unlike the create list, the exact-count rule comes before the d-spare rule. Three disks with -ds
// therefore print "RAID1 requires 2 drives".
constexpr LevelRule kTransformRaid1Rules[] = {
    {C::kNoneListed, 0, "no disks were selected, qzadm %s -? for help\n"},
    {C::kSubGiven, 0, "--sub-member option not available for RAID1\n"},
    {C::kNotExactly, 2, "RAID1 requires 2 drives\n"},
    {C::kDSpareGiven, 0, "--d-spare option not available for RAID1\n"},
};
constexpr LevelRule kTransformRaid1nRules[] = {
    {C::kNoneListed, 0, "no disks were selected, qzadm %s -? for help\n"},
    {C::kSubGiven, 0, "--sub-member option not available for RAID1n\n"},
    {C::kDSpareGiven, 0, "--d-spare option not available for RAID1n\n"},
    {C::kFewerThan, 3, "RAID1n requires 3 or more drives\n"},
};
// The two minimums never both apply. With -ds, 6 disks are needed; without it, 4. Five disks
// without -ds pass the minimum and then fail the even-count rule.
constexpr LevelRule kTransformRaid10Rules[] = {
    {C::kNoneListed, 0, "no disks were selected, qzadm %s -? for help\n"},
    {C::kDSpareFewerThan, 6, "--d-spare option requires at least 6 disks for RAID10\n"},
    {C::kNoDSpareFewerThan, 4, "RAID10 requires a minimum of 4 disks\n"},
    {C::kSubGiven, 0, "--sub-member option not available for RAID10\n"},
    {C::kOddCount, 0, "an even number of disks must be supplied\n"},
};
constexpr LevelRule kTransformRaid10nRules[] = {
    {C::kNoneListed, 0, "no disks were selected, qzadm %s -? for help\n"},
    {C::kDSpareFewerThan, 9, "--d-spare option requires at least 9 disks for RAID10n\n"},
    {C::kNoDSpareFewerThan, 6, "RAID10n requires a minimum of 6 disks\n"},
    {C::kSubBelow, 2, "sub-member must be 2 or greater for RAID10n\n"},
    {C::kNotMultipleOfSub, 0, "number of disks not evenly divisible by sub count\n"},
};
constexpr LevelRule kTransformRaid5Rules[] = {
    {C::kNoneListed, 0, "no disks were selected, qzadm %s -? for help\n"},
    {C::kDSpareFewerThan, 4, "--d-spare option requires at least 4 disks for RAID5\n"},
    {C::kNoDSpareFewerThan, 3, "RAID5 requires at least 3 disks\n"},
    {C::kSubGiven, 0, "--sub-member option not available for RAID5\n"},
    {C::kMoreThan, 16, "RAID5 allows a maximum of 16 drives, use RAID50\n"},
};
// 7 disks with sub-member 3 and no -ds pass every rule here.
constexpr LevelRule kTransformRaid50Rules[] = {
    {C::kNoneListed, 0, "no disks were selected, qzadm %s -? for help\n"},
    {C::kDSpareFewerThan, 8, "--d-spare option requires at least 8 disks for RAID50\n"},
    {C::kNoDSpareFewerThan, 6, "RAID50 requires at least 6 disks\n"},
    {C::kSubBelow, 3, "--sub-member must be 3 or greater for RAID50\n"},
};

// The array length is deduced from the table itself, so QZ_RULES pairs each table with its own
// length and no count is kept by hand.
template <size_t N>
constexpr int rule_count(const LevelRule (&)[N]) {
    return static_cast<int>(N);
}

// One case per LevelCheck. The disk count and the sub-member are compared unsigned against
// rule.limit, which the non-counting checks ignore.
bool rule_broken(const LevelRule& rule, const LevelFacts& f) {
    const uint32_t n = f.disk_count;
    // The cast wraps a negative sub-member, for example -2 to 4294967294, so kSubBelow never flags
    // it. Only kNotMultipleOfSub can, when the disk count is smaller.
    const uint32_t s = static_cast<uint32_t>(f.sub_member);
    switch (rule.check) {
        case C::kNoneListed: return n == 0;
        case C::kSpareGiven: return f.spare_count > 0;
        case C::kPriorityGiven: return f.priority != 0;
        case C::kDSpareGiven: return f.d_spare != 0;
        case C::kSubGiven: return f.sub_member != 0;
        case C::kNoSyncGiven: return f.no_sync != 0;
        case C::kFewerThan: return n < rule.limit;
        case C::kMoreThan: return n > rule.limit;
        case C::kNotExactly: return n != rule.limit;
        case C::kDSpareFewerThan: return f.d_spare != 0 && n < rule.limit;
        case C::kNoDSpareFewerThan: return f.d_spare == 0 && n < rule.limit;
        case C::kOddCount: return (n % 2) != 0;
        case C::kSubBelow: return s < rule.limit;
        // A zero count can't divide anything; it is a broken rule, not a trap.
        case C::kNotMultipleOfSub: return s == 0 || (n % s) != 0;
    }
    // A check value outside the listed cases counts as broken, so the list stops there with that
    // rule's message.
    return true;
}

}  // namespace

// Expands one table name into the pointer and the count, filling two RaidLevel fields at once; it
// is undefined again right after the table.
#define QZ_RULES(table) table, rule_count(table)

// Code, word, type code, set layout, redundancy, and
// each command's rule list.
const RaidLevel kRaidLevels[kRaidLevelCount] = {
    {kLevelLinear, "LINEAR", kTypeConcatenation, SetLayout::kSetPerDisk, false,
     QZ_RULES(kLinearRules), QZ_RULES(kTransformLinearRules)},
    {kLevelVolume, "VOLUME", kTypeConcatenation, SetLayout::kSetPerDisk, false,
     QZ_RULES(kVolumeRules), QZ_RULES(kTransformVolumeRules)},
    {kLevelRaid0, "RAID0", kTypeStripeMirror, SetLayout::kSetPerDisk, false,
     QZ_RULES(kRaid0Rules), QZ_RULES(kTransformRaid0Rules)},
    {kLevelRaid1, "RAID1", kTypeStripeMirror, SetLayout::kPair, true, QZ_RULES(kRaid1Rules),
     QZ_RULES(kTransformRaid1Rules)},
    {kLevelRaid1n, "RAID1n", kTypeStripeMirror, SetLayout::kOneSet, true,
     QZ_RULES(kRaid1nRules), QZ_RULES(kTransformRaid1nRules)},
    {kLevelRaid10, "RAID10", kTypeStripeMirror, SetLayout::kPairs, true,
     QZ_RULES(kRaid10Rules), QZ_RULES(kTransformRaid10Rules)},
    {kLevelRaid10n, "RAID10n", kTypeStripeMirror, SetLayout::kSubMemberSets, true,
     QZ_RULES(kRaid10nRules), QZ_RULES(kTransformRaid10nRules)},
    {kLevelRaid5, "RAID5", kTypeParity, SetLayout::kOneSet, true, QZ_RULES(kRaid5Rules),
     QZ_RULES(kTransformRaid5Rules)},
    {kLevelRaid50, "RAID50", kTypeParity, SetLayout::kSubMemberSets, true,
     QZ_RULES(kRaid50Rules), QZ_RULES(kTransformRaid50Rules)},
};

#undef QZ_RULES

// Linear walk in list order. An empty list, or a count of 0 or less, returns null. The returned
// message may still hold the "%s" that the caller fills with its switch.
const char* first_broken_rule(const LevelRule* rules, int rule_count, const LevelFacts& facts) {
    for (int i = 0; i < rule_count; ++i) {
        if (rule_broken(rules[i], facts)) return rules[i].message;
    }
    return nullptr;
}

// Works because kRaidLevels lists the rows in code order: code 8 gives index 7, the RAID5 row. 0,
// 10 and negative codes give null.
const RaidLevel* raid_level_by_code(int code) {
    if (code < 1 || code > kRaidLevelCount) return nullptr;
    return &kRaidLevels[code - 1];
}

// 0 means no level yet. Every code is at least 1, so storing one makes a second level switch, even
// a repeat of the same one, stop the command.
int take_level_code(uint32_t* level, int code) {
    if (*level != 0) {
        qz_printf("multiple raid levels specified\n");
        return kStop;
    }
    *level = static_cast<uint32_t>(code);
    return 1;
}

// Walks from byte 7 down to byte 0, shifting left each time, so bytes[0] ends up lowest. The bytes
// 01 00 00 00 00 00 00 00 read as 1. Exactly eight bytes are read.
uint64_t read_u64_le(const unsigned char* bytes) {
    uint64_t value = 0;
    for (int b = 7; b >= 0; --b) value = (value << 8) | bytes[b];
    return value;
}

// Examples: RAID10 with 6 disks gives 3 sets of 2; RAID10n with 9 disks and sub-member 3 gives 3
// sets of 3; kPair gives 1 set of 2 whatever the count.
void set_layout_for(SetLayout layout, uint32_t disk_count, uint32_t sub_member,
                    uint32_t* set_count, uint32_t* disks_per_set) {
    switch (layout) {
        case SetLayout::kSetPerDisk:
            *set_count = disk_count;
            *disks_per_set = 1;
            return;
        case SetLayout::kPair:
            *set_count = 1;
            *disks_per_set = 2;
            return;
        case SetLayout::kOneSet:
            *set_count = 1;
            *disks_per_set = disk_count;
            return;
        case SetLayout::kPairs:
            *set_count = disk_count / 2;
            *disks_per_set = 2;
            return;
        case SetLayout::kSubMemberSets:
            *set_count = sub_member == 0 ? 0 : disk_count / sub_member;
            *disks_per_set = sub_member;
            return;
    }
    *set_count = 0;
    *disks_per_set = 0;
}

int fill_name_slot(char (*slots)[kNameSlotWidth], int slot_count, int index, const char* name) {
    if (slots == nullptr || index < 0 || index >= slot_count) return 0;
    // The name is passed as an argument to "%s", so a name containing '%' is copied as-is rather
    // than read as a format.
    snprintf(slots[index], kNameSlotWidth, "%s", name != nullptr ? name : "");
    return 1;
}

// A size equal to the limit is left alone and prints nothing; only a strictly larger size is cut
// and reported.
void clamp_to_os_limit(uint64_t& size_mb) {
    if (size_mb > os_size_limit_mb) {
        size_mb = os_size_limit_mb;
        qz_printf("OS limitation, adjusting size down to %uMB\n", os_size_limit_mb);
    }
}

// Three checks in order: a number must be readable, the string must pass is_number_string, and the
// value must be 1 to 10. Only then is it converted with library_priority. 0 and 11 both reach the
// range message.
int read_priority_argument(const char* argument, const char* bad_argument_label, int* priority) {
    long long value = 0;
    if (!read_number(argument, &value)) {
        qz_printf("priority missing\n");
        return 0;
    }
    if (!is_number_string(argument, 3)) {
        qz_printf("%s, bad argument <%s>\n", bad_argument_label, argument);
        return 0;
    }
    if (value < 1 || value > 10) {
        qz_printf("Priority must be between 1 and 10, with 10 being the highest\n");
        return 0;
    }
    *priority = library_priority(static_cast<int>(value));
    return 1;
}

// Checks run in order: hex parse, character check, clash with an existing array id, then the
// bit-count rules. The first failure prints its message and leaves *id unchanged.
int read_preferred_id(const ConfigSnapshot* snapshot, const char* argument, uint64_t* id) {
    uint64_t value = 0;
    const char* p = argument;
    while (*p != '\0' && isspace(static_cast<unsigned char>(*p))) ++p;
    // A blank argument holds nothing to refuse and reads as the id 0 (which
    // the bit-count rule below then turns away).
    if (*p != '\0') {
        char* end = nullptr;
        errno = 0;
        // Base 16 accepts an optional "0x" prefix and leading spaces.
        value = strtoull(argument, &end, 16);  // saturates beyond 64 bits
        if (end == argument) {
            qz_printf("id missing, id is a 64bit hex number, exp (0xabcdef9871234748)\n");
            return 0;
        }
    }
    const size_t length = strlen(argument);
    // The first two characters are left to strtoull, where a "0x" prefix may sit. Every later
    // character must be a hex digit, so "0x12g4" is refused even though strtoull would stop at
    // 'g'.
    for (size_t i = 2; i < length; ++i) {
        if (!isxdigit(static_cast<unsigned char>(argument[i]))) {
            qz_printf("invalid hex number %s\n", argument);
            return 0;
        }
    }
    const int array_count = clamp_count(snapshot->array_count, kMaxArrays);
    for (int i = 0; i < array_count; ++i) {
        // Only each array's first layout id is compared.
        if (snapshot->arrays[i].layouts[0].id == value) {
            qz_printf("Id 0x%0" PRIx64 " is already in use\n", value);
            return 0;
        }
    }
    const int bits = std::popcount(value);
    // For example, 0x7F has 7 set bits and is refused, while 0xFF has 8 and passes.
    if (bits < 8) {
        qz_printf("--preferred-id 0x%0" PRIx64 " not unique enough\n", value);
        return 0;
    }
    // All 64 bits set is the value -1. An overlong hex string that strtoull saturates also ends up
    // here.
    if (bits == 64) {
        qz_printf("--preferred-id 0x%0" PRIx64 " can not be -1\n", value);
        return 0;
    }
    *id = value;
    return 1;
}
