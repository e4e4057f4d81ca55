// Spare management: dedicated spares of arrays and global spares of the group.
#pragma once

#include "manage/request.h"

int add_spare_operation(const ManageRequest* request);
int remove_spare_operation(const ManageRequest* request);
int add_global_spare_operation(const ManageRequest* request);
int remove_global_spare_operation(const ManageRequest* request);
int remove_all_spares_operation(const ManageRequest* request);
