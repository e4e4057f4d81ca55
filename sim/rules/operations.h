// State-changing operations of the model. Each returns the library's
// result: 1 on success, 0 for a request a real controller refuses (unknown
// name, a disk in use, no task to act on). Names are the device names the
// tool passes. Events go to `events`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qz_vbdll.h"
#include "sim/model/model.h"

namespace qzsim {

// A create request as the library receives it, names already taken out of
// the caller's slot tables.
struct CreateRequest {
    int type_code = 0;
    int set_count = 0;
    int disks_per_set = 0;
    std::vector<std::string> disks;   // set-major order
    std::vector<std::string> spares;  // dedicated spares
    bool d_spare = false;
    uint32_t cache_mode = kCacheReadWrite;
    uint32_t flags = 0;               // kCreateScanArray, kCreateNoSync, kCreateZero
    uint64_t size_mb = 0;
    std::string name;                 // display name; empty: none
    int priority = 0;                 // library scale 1..99; 0: the default
    uint64_t preferred_id = 0;        // 0: the controller draws one
};

// The largest array in MB the request's disks allow (spares and options
// other than the level, set layout and distributed spare don't matter).
// Returns 1, kKxSmartErrors, or 0 for a request the controller refuses.
int op_create_info(const SimModel& m, const CreateRequest& r, uint64_t* max_mb);

// Creates the array; on success *device_name is the new array's device
// name. Returns 1, kKxSmartErrors, or 0 with the model unchanged.
int op_create_array(SimModel* m, const CreateRequest& r, int64_t now, std::string* device_name,
                    std::vector<std::string>* events);

// Initialises a disk: it becomes a "Disk" with all its space free.
int op_initialize_disk(SimModel* m, const std::string& disk, std::vector<std::string>* events);

// Removes the array; its device name is retired and never given again.
int op_delete_array(SimModel* m, const std::string& array, std::vector<std::string>* events);
int op_set_attribute(SimModel* m, const std::string& array, uint32_t word);
// Display names (at create too) keep 39 characters, a caret becomes "_",
// and a name holding a control character is refused.
int op_set_display_name(SimModel* m, const std::string& array, const std::string& name);
int op_set_cache(SimModel* m, const std::string& array, uint32_t cache_mode);
int op_set_priority(SimModel* m, const std::string& array, int priority);
int op_task_control(SimModel* m, const std::string& array, uint32_t code, int64_t now);
int op_check(SimModel* m, const std::string& array, bool bitmap, bool stop, int64_t now);
int op_manage_spare(SimModel* m, const std::string* array, const std::string& disk, bool add,
                    bool global, std::vector<std::string>* events);
int op_remove_all_spares(SimModel* m, const std::string& array);
int op_disk_setting(SimModel* m, const std::string& disk, int op);

}  // namespace qzsim
