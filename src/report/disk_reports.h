// The manage operations that read data the disks keep: acoustic and power
// management state (-gam, -gpm) and the SMART logs and attributes (-sg).
#pragma once

#include "manage/request.h"

// Each takes the parsed request and returns 1 after a complete report, 0
// when a rule was broken or (for -gam and -gpm) a library failure ended
// the listing.
int get_acoustic_management(const ManageRequest* request);
int get_power_management(const ManageRequest* request);
int smart_get(const ManageRequest* request);
