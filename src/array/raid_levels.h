// What create, transform, copy and split share about RAID levels: the level
// table (message word, array type code, set layout), the per-level rule
// lists and the engine that checks them, the task priority mapping, the
// disk-name slot tables handed to the library, the OS size clamp and the
// readers of the values several commands take alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/snapshot.h"
#include "model/switches.h"
#include "qz_vbdll.h"

// Level codes: the codes of the level switches in every command that
// takes a level (also `raid_level` of a request before it becomes the type
// code). The commands number their other switches from kFirstOwnSwitch.
enum RaidLevelCode : int {
    kLevelLinear = 1,
    kLevelVolume = 2,
    kLevelRaid0 = 3,
    kLevelRaid1 = 4,
    kLevelRaid1n = 5,
    kLevelRaid10 = 6,
    kLevelRaid10n = 7,
    kLevelRaid5 = 8,
    kLevelRaid50 = 9,
};
constexpr int kRaidLevelCount = 9;
constexpr int kFirstOwnSwitch = kLevelRaid50 + 1;

// The level switches, declared once for create, create-copy and transform.
inline constexpr OptionEntry kLevelOptions[kRaidLevelCount] = {
    {"-l", "--linear", kLevelLinear, "Single disk or concatenation of disks"},
    {"-v", "--volume", kLevelVolume, "Single disk or concatenation of disks"},
    {"-r0", "--raid0", kLevelRaid0, "Stripe of two or more disks"},
    {"-r1", "--raid1", kLevelRaid1, "Mirror of two disks"},
    {"-r1n", "--raid1n", kLevelRaid1n, "Mirror of three or more disks"},
    {"-r10", "--raid10", kLevelRaid10, "Stripe set of mirror sets"},
    {"-r10n", "--raid10n", kLevelRaid10n, "Stripe set of n-way mirror sets"},
    {"-r5", "--raid5", kLevelRaid5, "Stripe set with parity, three to sixteen disks"},
    {"-r50", "--raid50", kLevelRaid50, "Stripe set of RAID5 sets"},
};

// The level switches of a command whose request is `Request`, all taken by
// `take` (which reads the level from the row's code).
template <typename Request>
constexpr std::array<SwitchDeclaration<Request>, kRaidLevelCount> level_switches(
    int (*take)(Request&, const SwitchArgs&)) {
    std::array<SwitchDeclaration<Request>, kRaidLevelCount> rows{};
    for (int i = 0; i < kRaidLevelCount; ++i) rows[i] = {kLevelOptions[i], take};
    return rows;
}

// Takes a level switch's code into `level`; "multiple raid levels
// specified" and kStop when a level was given already, else 1.
int take_level_code(uint32_t* level, int code);

// How N listed disks (S = sub-member count) are grouped into sets.
enum class SetLayout {
    kSetPerDisk,     // N sets of 1 disk
    kPair,           // 1 set of 2 disks
    kOneSet,         // 1 set of N disks
    kPairs,          // N / 2 sets of 2 disks
    kSubMemberSets,  // N / S sets of S disks
};

// One check of a level's rule list. A rule is *broken* when its condition
// holds; the first broken rule of a list decides the message.
enum class LevelCheck {
    kNoneListed,         // no disks listed
    kSpareGiven,         // spares listed
    kPriorityGiven,      // a priority was accepted
    kDSpareGiven,        // -ds given
    kSubGiven,           // -sub given with a value other than 0
    kNoSyncGiven,        // -ns given
    kFewerThan,          // N < limit
    kMoreThan,           // N > limit
    kNotExactly,         // N != limit
    kDSpareFewerThan,    // -ds given and N < limit
    kNoDSpareFewerThan,  // -ds not given and N < limit
    kOddCount,           // N odd
    kSubBelow,           // S (unsigned 32-bit) < limit
    kNotMultipleOfSub,   // N not a multiple of S (unsigned 32-bit); S = 0 counts as broken
};

struct LevelRule {
    LevelCheck check;
    uint32_t limit;  // used by the counting checks only
    // Printed with the command's switch ("-C", "-CC", "-T") as its one
    // argument; messages that name the command hold one "%s" for it.
    const char* message;
};

// The facts of a request that the rules look at.
struct LevelFacts {
    uint32_t disk_count;
    int spare_count;
    int priority;  // library priority, 0 when not given
    int d_spare;
    int32_t sub_member;  // as read; compared as unsigned 32-bit
    int no_sync;
};

// The message of the first broken rule of `rules`, or null when all pass.
const char* first_broken_rule(const LevelRule* rules, int rule_count, const LevelFacts& facts);

// The RAID types as the help texts of create, create-copy and transform
// list them; a literal, so each help text stays one string.
#define QZ_RAID_TYPES_HELP \
    "RAID Types:\n" \
    "       --linear   -l     Single disk or concatenation of disks (JBOD)\n" \
    "       --volume   -v     Single disk or concatenation of disks (JBOD)\n" \
    "       --raid0    -r0    Stripe of two or more disks\n" \
    "       --raid1    -r1    Mirror of two disks\n" \
    "       --raid1n   -r1n   Mirror of three or more disks\n" \
    "       --raid10   -r10   Stripe set of mirror sets\n" \
    "       --raid10n  -r10n  Stripe set of n-way mirror sets\n" \
    "       --raid5    -r5    Stripe set with parity, three to sixteen disks\n" \
    "       --raid50   -r50   Stripe set of RAID5 sets\n"

struct RaidLevel {
    int code;          // RaidLevelCode: the level switch's code
    const char* word;    // as the messages name it: "LINEAR", "RAID10n", ...
    uint32_t type_code;
    SetLayout layout;
    bool redundant;  // RAID1 to RAID50: -ns becomes the no-sync flag
    // The create command's rules for this level, in order (create-copy's too).
    const LevelRule* create_rules;
    int create_rule_count;
    // The transform command's rules for this level, in order.
    const LevelRule* transform_rules;
    int transform_rule_count;
};

// All nine levels, indexed by code - 1.
extern const RaidLevel kRaidLevels[kRaidLevelCount];

// The level with code `code` (1..9), or null for any other value.
const RaidLevel* raid_level_by_code(int code);

// Set count and disks per set of `layout` for `disk_count` disks and the
// sub-member count `sub_member` (unsigned 32-bit). A sub-member count of 0
// (only reachable when the rules were skipped) gives 0 sets of 0 disks
// rather than a division by zero.
void set_layout_for(SetLayout layout, uint32_t disk_count, uint32_t sub_member,
                    uint32_t* set_count, uint32_t* disks_per_set);


// Disk-name slot tables: contiguous 80-character slots whose first slot's
// address the library receives.
constexpr int kNameSlotWidth = 80;
constexpr int kDiskNameSlotCount = 256;
constexpr int kSpareNameSlotCount = 4;

struct DiskNameSlots {
    char slots[kDiskNameSlotCount][kNameSlotWidth];
};
struct SpareNameSlots {
    char slots[kSpareNameSlotCount][kNameSlotWidth];
};

// Copies `name` into slot `index` of a table of `slot_count` slots,
// truncated to kNameSlotWidth - 1 characters and always NUL-terminated.
// An index outside the table writes nothing and returns 0; else 1.
int fill_name_slot(char (*slots)[kNameSlotWidth], int slot_count, int index, const char* name);

// An unsigned 64-bit little-endian value at the start of `bytes` (the
// library's info records), and a 64-bit value's two 32-bit words.
uint64_t read_u64_le(const unsigned char* bytes);
inline uint32_t low_word(uint64_t value) { return static_cast<uint32_t>(value & 0xFFFFFFFFu); }
inline uint32_t high_word(uint64_t value) { return static_cast<uint32_t>(value >> 32); }

// Cuts a size in MB down to os_size_limit_mb, printing
// "OS limitation, adjusting size down to %uMB\n"; otherwise does nothing.
void clamp_to_os_limit(uint64_t& size_mb);

// Reads and checks a -p value; prints the message of the first broken rule
// and returns 0, or stores the library priority and returns 1. The
// bad-argument message reads "<label>, bad argument <%s>\n" ("priority" for
// create and copy, "task priority" for transform).
int read_priority_argument(const char* argument, const char* bad_argument_label, int* priority);

// Reads and checks a -pid value against the arrays of `snapshot`; prints
// the message of the first broken rule and returns 0, or stores the id and
// returns 1.
int read_preferred_id(const ConfigSnapshot* snapshot, const char* argument, uint64_t* id);
