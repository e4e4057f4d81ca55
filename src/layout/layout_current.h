// The layout a controller group has now, read from its configuration
// snapshot, and `qzlayout show`'s writing of it as a layout file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "layout/declared_layout.h"
#include "model/snapshot.h"
#include "platform/system_array.h"

struct CurrentArray {
    int number = 0;
    std::string name;  // "" when it has none
    const LayoutLevelRow* level = nullptr;  // null for a raid_type the layout doesn't know
    std::string raid_type;
    std::vector<int> disks;  // members in element order
    int sets = 0;
    int per_set = 0;
    uint64_t size_mb = 0;
    uint64_t member_mb = 0;  // each member's share
    std::string cache;       // "rw", "r", "w", "nc"
    bool hidden = false;
    std::vector<int> spares;
    bool system = false;  // holds the running system
    std::string task;     // the running task's type, "" when none
    std::string state;
};

struct CurrentDisk {
    int number = 0;
    bool initialised = false;  // not "Unknown"/uninitialised, usable by create
    uint64_t size_mb = 0;
    uint64_t largest_free_mb = 0;
    bool global_spare = false;
};

struct CurrentLayout {
    std::vector<CurrentArray> arrays;
    std::vector<CurrentDisk> disks;
};

CurrentLayout current_layout(const ConfigSnapshot& snapshot, const SystemArrays& system);

const CurrentDisk* find_current_disk(const CurrentLayout& layout, int number);

// The layout file that declares `layout` as it is. An array without a
// name, or with a name an earlier array has, can't be declared: it is left
// out and named in `left_out` (the file does not prune, so it stays).
DeclaredLayout declared_layout(const CurrentLayout& layout, std::vector<std::string>* left_out);

// A layout as the file's JSON text, two-space indented, with a newline
// (layout_writer.cpp).
std::string layout_text(const DeclaredLayout& spec);
