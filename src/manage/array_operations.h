// Array maintenance: caches, checks, task priority and control, unlink, recover, hide and unhide, prepare to remove, background scan, names.
#pragma once

#include "manage/request.h"

int cache_array_operation(const ManageRequest* request);
int check_start_operation(const ManageRequest* request);
int check_end_operation(const ManageRequest* request);
int check_bitmap_start_operation(const ManageRequest* request);
int check_bitmap_end_operation(const ManageRequest* request);
int priority_operation(const ManageRequest* request);
int task_operation(const ManageRequest* request);
int unlink_operation(const ManageRequest* request);
int recover_operation(const ManageRequest* request);
int hide_operation(const ManageRequest* request);
int unhide_operation(const ManageRequest* request);
int prepare_to_remove_operation(const ManageRequest* request);
int scan_array_operation(const ManageRequest* request);
int name_operation(const ManageRequest* request);
