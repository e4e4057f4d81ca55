// Disk maintenance: disk caches, power, acoustic and SMART-polling settings, initialisation, rescan, statistics and blinking.
#pragma once

#include "manage/request.h"

int cache_disk_operation(const ManageRequest* request);
int set_power_operation(const ManageRequest* request);
int set_acoustic_operation(const ManageRequest* request);
int smart_poll_operation(const ManageRequest* request);
int initialize_disk_operation(const ManageRequest* request);
int rescan_operation(const ManageRequest* request);
int get_stats_operation(const ManageRequest* request);
int blink_operation(const ManageRequest* request);
