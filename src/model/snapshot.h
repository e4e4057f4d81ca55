// The configuration snapshot: one controller group's controllers, disks,
// arrays, members, spares and tasks, as read from the core configuration
// string. Plain records with fixed tables; texts are NUL-terminated within
// their widths.
#pragma once

#include <cstdint>

#include "qz_vbdll.h"

constexpr int kMaxControllers = 4;
constexpr int kMaxDiskSlots = 33;  // PD numbers 0..32
constexpr int kMaxArrays = 256;
constexpr int kMaxLayouts = 2;
constexpr int kMaxElements = 32;
constexpr int kMaxSpares = 32;

struct ControllerRecord {
    int32_t number;
    char model[16];
    char bios_version[32];
    uint64_t serial_number;
    char bus_name[32];
    int32_t port_count;
    uint16_t pci_vendor_id;
    uint16_t pci_device_id;
};

struct DiskRecord {
    char type[8];
    char state[12];
    char device_name[40];
    int32_t rt;
    int32_t number;
    uint64_t id;
    uint64_t size_sectors;
    int32_t global_spare;
    uint32_t features;
    uint64_t largest_free_sectors;
    uint64_t free_sectors;
    char serial_number[64];
    char model[64];
    char firmware[32];
    uint32_t port_type;
    int32_t controller;
    int32_t channel;
};

struct ElementRecord {
    int32_t rt;
    int32_t disk_number;
    uint64_t disk_id;
    uint64_t start_offset;
    uint64_t size_sectors;
    uint64_t disk_offset;
    uint64_t ds;
    char error[32];
};

struct SpareRecord {
    int32_t rt;
    int32_t disk_number;
    uint64_t disk_id;
};

// device_name is the first field: the library's delete call receives a
// pointer to the layout and reads the name from its start. The element and
// spare tables come last: a layout mostly uses a few of their rows, and a
// configuration read then touches only the first part of each layout.
struct ArrayLayout {
    char device_name[32];
    int32_t rt;
    int32_t number;
    uint64_t id;
    uint64_t size_sectors;
    int32_t first_count;
    int32_t second_count;
    char cache[4];
    char state[12];
    char raid_type[8];
    uint32_t ge;
    char task_state[8];
    char task_substate[8];
    float task_percent;
    char task_type[16];
    char task_status[32];
    int32_t distributed_spare;
    int32_t pre;
    int32_t task_priority;
    uint32_t attributes;
    char display_name[40];
    int32_t spare_count;
    int32_t lock_count;
    uint64_t copy_from_id;
    uint64_t copy_to_id;
    ElementRecord elements[kMaxElements];
    SpareRecord spares[kMaxSpares];
};

struct ArrayRecord {
    int32_t layout_count;
    ArrayLayout layouts[kMaxLayouts];
};

struct ConfigSnapshot {
    int32_t controller_count;
    ControllerRecord controllers[kMaxControllers];
    int32_t disk_count;
    DiskRecord disks[kMaxDiskSlots];
    int32_t array_count;
    ArrayRecord arrays[kMaxArrays];
};

// ArrayLayout::attributes holds the library's attribute bits (kAttrHidden,
// kAttrScan in qz_vbdll.h).

// The process-wide snapshot that every command reads into.
extern ConfigSnapshot g_snapshot;
