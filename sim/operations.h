// State-changing operations of the model. Each returns the library's
// result: 1 on success, 0 for a request a real controller refuses (unknown
// name, a disk in use, no task to act on). Names are the device names the
// tool passes. Events go to `events`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/model.h"

namespace qzsim {

int op_delete_array(SimModel* m, const std::string& array, std::vector<std::string>* events);
int op_set_attribute(SimModel* m, const std::string& array, uint32_t word);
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
