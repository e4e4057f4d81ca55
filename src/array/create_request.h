// The request of the create command and the stages that parse and check it.
// Create-copy makes its destination array under the same rules, so it takes
// its values and checks from here; each command declares its own switches.
//
// The stages print the message of the rule they find broken and report it;
// the caller then ends with failure. They read the snapshot the request
// names, which the command has read before.
#pragma once

#include <cstdint>

#include "array/raid_levels.h"
#include "model/options.h"
#include "model/switches.h"

constexpr int kMaxCreateDisks = 64;
constexpr int kMaxCreateSpares = kSpareNameSlotCount;
constexpr int kMaxArraysPerGroup = 8;
constexpr size_t kCreateInfoBytes = 168;
constexpr size_t kCreateInfoMaxOffset = 20;
constexpr size_t kCreateOutputBytes = 132;
constexpr uint64_t kMinimumDefaultSizeMb = 50;

// The codes of create's and create-copy's own switches (the level switches
// have theirs); the two commands share the switches they have alike.
namespace create_codes {
enum CreateSwitchCode : int {
    kCodeSubMember = kFirstOwnSwitch,
    kCodeSpare,
    kCodeDisk,
    kCodeSize,
    kCodeNoSync,
    kCodeDSpare,
    kCodeCache,
    kCodeMaxSize,
    kCodeName,
    kCodePriority,
    kCodePreferredId,
    kCodeLeaveData,
    kCodeZero,
    kCodeScanArray,
    kCodeUnlink,  // create-copy only
    kCodeArray,   // create-copy only
    kCodeNoMatch,
};
}  // namespace create_codes

struct CreateRequest {
    const ConfigSnapshot* snapshot;  // the group's, read by the command
    uint32_t raid_level;  // level code until the rules pass, then the type code
    int disks[kMaxCreateDisks];
    int disk_count;
    int spares[kMaxCreateSpares];
    int spare_count;
    int32_t sub_member;
    uint64_t size_mb;
    int no_sync;  // 0/1 while parsing; kCreateNoSync once the level allows it
    int d_spare;
    int max_size;
    int scan_array;
    uint32_t cache_mode;
    char name[kArrayNameRoom];
    int priority;
    uint64_t preferred_id;
    uint32_t leave_existing_data;
    uint32_t zero;
    uint32_t set_count;
    uint32_t disks_per_set;
    DiskNameSlots disk_names;
    SpareNameSlots spare_names;
};

// An empty request with create's defaults (cache "rw") over `snapshot`.
void reset_create_request(CreateRequest& r, const ConfigSnapshot* snapshot);

// The handlers of the switches create and create-copy share; each returns
// the arguments used (the switch included) or kStop.
int take_create_level(CreateRequest& r, const SwitchArgs& a);
int take_sub_member(CreateRequest& r, const SwitchArgs& a);
int take_spares(CreateRequest& r, const SwitchArgs& a);
// The disk list without the presence check; create runs it behind.
int take_disk_list(CreateRequest& r, const SwitchArgs& a);
// Presence of every listed disk, then of every spare listed so far.
bool disks_and_spares_present(const CreateRequest& r);
int take_size(CreateRequest& r, const SwitchArgs& a);
int take_cache(CreateRequest& r, const SwitchArgs& a);

// The -sub value behind the switch `a` (transform reads it alike).
int take_sub_member_value(const SwitchArgs& a, int32_t* sub_member);
// A -s value: digits only, not empty, above 0, at most 10 digits (create
// checks the zero rule before the length, transform the other way round),
// cut to the host's limit with a message. False after printing why not.
enum class SizeRuleOrder { kZeroFirst, kLengthFirst };
bool size_value_taken(const char* text, SizeRuleOrder order, uint64_t* size_mb);
// The priority and the preferred id once their value is known to be there.
int take_priority_value(CreateRequest& r, const char* value);
int take_preferred_id_value(CreateRequest& r, const char* value);

// Each spare must name an initialised disk; keeps the spares' names.
bool spares_present(CreateRequest& r);
// The level's rules; on success the level becomes its type code with its
// set layout, and -ns the no-sync flag where the level allows it.
// `command_switch` completes the messages that name the command.
bool level_rules_pass(CreateRequest& r, const char* command_switch);
// A spare that is also a listed disk ("-d *" after "-sp" gets this far).
bool spares_apart_from_disks(const CreateRequest& r);
// The listed disks' names; an uninitialised disk is refused by the lookup.
bool disk_names_filled(CreateRequest& r);
// The largest size the library allows for the request's disks.
bool create_maximum_known(const CreateRequest& r, uint64_t* maximum_mb);
// The library's answer to a size question (create's or transform's): the
// maximum read from `maximum`, or false after saying why there is none.
bool maximum_from_answer(int result, const unsigned char* maximum, uint64_t* maximum_mb);
// The set count times the disks per set.
int total_disk_count(const CreateRequest& r);
// The create call with `flags`; returns the library's result.
int create_array_call(const CreateRequest& r, uint32_t flags);
