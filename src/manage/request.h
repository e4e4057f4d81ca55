// The manage command's parsed request and its option table. The table of
// operations that take a request is manage/operation_table.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/options.h"
#include "model/snapshot.h"
#include "qz_vbdll.h"

// Room of the request's lists. An explicit list longer than its room is
// refused by the parser with a message, so no list ever holds more.
constexpr int kManageMaxDisks = 64;
constexpr int kManageMaxArrays = 256;
constexpr int kManageMaxControllers = 8;
constexpr int kManageMaxLogs = 6;
constexpr int kManageNameRoom = 32;  // 31 characters and the terminator
constexpr size_t kFlashFileNameRoom = 512;

// The value of acoustic, power and smart_poll while their switch is absent.
constexpr int kManageUnset = -1;
// task_op while -t is absent; no task control code is 0.
constexpr uint32_t kTaskOpUnset = 0;


// The log "number" that -at stands for: the SMART attributes.
constexpr int kSmartAttributesLog = 6;

// Codes of the switches the parser takes itself (lists and modifiers).
// Operation switches have no names here: the table gives each operation row
// a code of its own from kManageFirstOperationCode on.
enum ManageCode : int {
    kManageOperation = 0,  // an operation row's code until the table numbers it
    kManageArray,
    kManageController,
    kManageQueryAll,
    kManageDisk,
    kManageVerbose,
    kManageLogNumber,
    kManageAttributes,
    kManageNoSuchSwitch,
    kManageFirstOperationCode,
};

struct ManageRequest;

// An operation: nonzero = success.
using ManageOperation = int (*)(const ManageRequest* request);

struct ManageRequest {
    ConfigSnapshot* snapshot = nullptr;  // the group's snapshot, read at the start
    ManageOperation operation = nullptr;  // the selected operation; null none
    char name[kManageNameRoom] = {};     // -n
    uint32_t cache_mode = kCacheReadWrite;  // -ca / -cd
    int priority = 1;                    // library scale 1..99, 1 most urgent
    int verbose = 0;
    int disk_count = 0;
    int scan_array = 0;  // -sa: 1 on, 0 off
    int disks[kManageMaxDisks] = {};
    int array_count = 0;
    int arrays[kManageMaxArrays] = {};
    int controller_count = 0;
    // As typed after -ct; positions 0..n-1 in the snapshot's controller
    // table for "*", -qa and the single-controller -f default.
    int controllers[kManageMaxControllers] = {};
    uint32_t task_op = kTaskOpUnset;
    int log_numbers[kManageMaxLogs] = {};  // 0..5, or kSmartAttributesLog
    int log_count = 0;
    int acoustic = kManageUnset;
    int power = kManageUnset;
    int smart_poll = kManageUnset;
    // The image file name given to -f. Room for 511 characters; the parser
    // refuses a longer name.
    char flash_file_name[kFlashFileNameRoom] = {};
};

extern const OptionEntry* const kManageOptionRows;
extern const int kManageOptionRowCount;
extern const OptionTable kManageOptionTable;

// Walks arguments[1..count-1] (arguments[0] is the command switch) into
// `request`, whose snapshot must be set. Prints the message of the first
// broken rule and returns 0; returns 1 when the whole line was accepted.
// Does not dispatch.
int parse_manage_arguments(int count, char** arguments, ManageRequest* request);
