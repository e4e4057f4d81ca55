// The reports of data the disks keep: acoustic and power
// management state (-gam, -gpm) and the SMART logs and attributes (-sg).
#pragma once

#include "model/snapshot.h"
#include "report/smart_report.h"

// The disks a report covers (numbers as typed) and, for -sg, the logs
// (0..5, or 6 for the attributes), in the order given.
struct DiskReportRequest {
    const ConfigSnapshot* snapshot = nullptr;
    const int* disks = nullptr;
    int disk_count = 0;
    const int* logs = nullptr;
    int log_count = 0;
};

// Each returns 1 after a complete report, 0
// when a rule was broken or (for -gam and -gpm) a library failure ended
// the listing.
int get_acoustic_management(const DiskReportRequest* request);
int get_power_management(const DiskReportRequest* request);
int smart_get(const DiskReportRequest* request);

// Reads the SMART attribute data of one disk of the current group into
// `out` (room kSmartAttributeSlots). Returns the count, or -1 when there is
// none: a SAS disk, a library failure, or a device that reports no values.
int read_disk_smart_attributes(const DiskRecord& disk, SmartAttributeReading* out);
