/*
 * A table of the layout levels indexed by LayoutLevel, with lookups by file word and by controller
 * raid_type.
 */
#include <cstring>

#include "array/raid_levels.h"
#include "layout/declared_layout.h"

// Rows must stay in the enum's order, since level_row indexes by the enum's value. Legacy has no
// qzadm switch and code 0.
const LayoutLevelRow kLayoutLevels[10] = {
    {LayoutLevel::kLinear, "linear", "VOLUME", "-l", kLevelLinear, false},
    {LayoutLevel::kVolume, "volume", "VOLUME", "-v", kLevelVolume, false},
    {LayoutLevel::kRaid0, "raid0", "RAID0", "-r0", kLevelRaid0, false},
    {LayoutLevel::kRaid1, "raid1", "RAID1", "-r1", kLevelRaid1, false},
    {LayoutLevel::kRaid1n, "raid1n", "RAID1N", "-r1n", kLevelRaid1n, false},
    {LayoutLevel::kRaid10, "raid10", "RAID10", "-r10", kLevelRaid10, false},
    {LayoutLevel::kRaid10n, "raid10n", "RAID10N", "-r10n", kLevelRaid10n, true},
    {LayoutLevel::kRaid5, "raid5", "RAID5", "-r5", kLevelRaid5, false},
    {LayoutLevel::kRaid50, "raid50", "RAID50", "-r50", kLevelRaid50, true},
    {LayoutLevel::kLegacy, "legacy", "LEGACY", nullptr, 0, false},
};

const LayoutLevelRow& level_row(LayoutLevel level) {
    return kLayoutLevels[static_cast<int>(level)];
}

// Exact, case-sensitive match on the file word; an unknown word gives null.
const LayoutLevelRow* level_by_word(const std::string& word) {
    for (const LayoutLevelRow& row : kLayoutLevels)
        if (word == row.word) return &row;
    return nullptr;
}

// The controller names both linear and volume VOLUME; the layout says volume.
const LayoutLevelRow* level_by_controller(const char* raid_type) {
    // Skipping the linear row makes "VOLUME" resolve to the volume row. raid_type must not be
    // null, because strcmp reads it.
    for (const LayoutLevelRow& row : kLayoutLevels)
        if (row.level != LayoutLevel::kLinear && strcmp(raid_type, row.controller) == 0) return &row;
    return nullptr;
}

// Compares levels the way the controller sees them.
LayoutLevel same_level(LayoutLevel level) {
    return level == LayoutLevel::kLinear ? LayoutLevel::kVolume : level;
}
