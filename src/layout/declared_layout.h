// A declared layout: the arrays a controller group should have, by name,
// and its global spares. What a layout file says, once read and checked
// (layout_reader.h), and what `qzlayout show` writes (layout_current.h).
//
// A field the file leaves out is not managed: an array without "cache"
// keeps the cache it has, a file without "global_spares" keeps the global
// spares there are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The levels as a layout file names them, in the order of qzadm's level
// switches; kLinear and kVolume are the same array to the controller.
enum class LayoutLevel { kLinear, kVolume, kRaid0, kRaid1, kRaid1n, kRaid10, kRaid10n, kRaid5, kRaid50, kLegacy };

struct LayoutLevelRow {
    LayoutLevel level;
    const char* word;         // in the layout file
    const char* controller;   // the controller's raid_type for it
    const char* level_switch; // qzadm's switch, null for none (legacy)
    int level_code;           // RaidLevelCode, 0 for none
    bool sub_members;         // its sets are of "sub_member" disks
};

// Every level, by LayoutLevel.
extern const LayoutLevelRow kLayoutLevels[10];
const LayoutLevelRow& level_row(LayoutLevel level);
// The row whose word is `word`, or null.
const LayoutLevelRow* level_by_word(const std::string& word);
// The row of a controller raid_type ("VOLUME", "RAID1N", ...), or null.
const LayoutLevelRow* level_by_controller(const char* raid_type);
// Linear and volume are one level to the controller.
LayoutLevel same_level(LayoutLevel level);

// Where a part of the file starts; line 0 when it has no place (a layout
// that was not read from a file).
struct LayoutPlace {
    int line = 0;
    int column = 0;
};

struct DeclaredArray {
    std::string name;
    bool absent = false;  // "state": "absent": the array must not exist
    LayoutLevel level = LayoutLevel::kVolume;
    std::vector<int> disks;
    int sub_member = 0;  // disks per set of RAID10n and RAID50; 0 when not given
    std::optional<uint64_t> size_mb;
    std::optional<std::string> cache;  // "rw", "r", "w" or "nc"
    std::optional<bool> hidden;
    std::optional<std::vector<int>> spares;  // dedicated spares
    LayoutPlace place;
};

struct DeclaredLayout {
    std::vector<DeclaredArray> arrays;
    std::optional<std::vector<int>> global_spares;
    bool prune = false;  // delete every array the file doesn't name
};

// Room of a name (qzadm's -n rule) and of the file.
constexpr size_t kLayoutNameMaximum = 31;
constexpr size_t kLayoutFileMaximum = 1024 * 1024;
// Disk numbers a layout may name (the controller's PD numbers).
constexpr int kLayoutDiskMaximum = 32;
