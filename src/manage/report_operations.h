// The manage operations that print reports: they hand the request's snapshot and lists to the reports.
#pragma once

#include "manage/request.h"

int query_operation(const ManageRequest* request);
int smart_get_operation(const ManageRequest* request);
int get_acoustic_operation(const ManageRequest* request);
int get_power_operation(const ManageRequest* request);
