// The manage operations that print reports: they hand the request's snapshot and lists to the reports.
#pragma once

#include <array>

#include "manage/operation_table.h"

// Each handler takes the parsed request and returns the report's result, where nonzero means
// success as ManageOperation defines.
int query_operation(const ManageRequest* request);
int smart_get_operation(const ManageRequest* request);
int get_acoustic_operation(const ManageRequest* request);
int get_power_operation(const ManageRequest* request);

// Every row's code is kManageOperation until listing_table numbers operation rows by their listing
// key. The listing puts -gpm (360) before -gam (370), but the manual places 50 and 60 put -gam
// first in Queries. A new row needs a listing key and a Queries place that no other family uses,
// or sound() fails the build.
inline constexpr std::array kReportOperationRows = std::to_array<ManageOperationRow>({
    {10, {"-q", "--query", kManageOperation, "Lists information for specific controllers, disks, and\n%s arrays"},
     ManageArgument::kNone, nullptr, query_operation,
     {ManualGroup::kQueries, 10, nullptr, R"(List the controllers, disks and arrays named with
.BR \-ct ,
.B \-d
and
.BR \-a ,
after the versions of the tool and the drivers.)"}},
    {300, {"-sg", "--smart-get", kManageOperation, "Get SMART data"},
     ManageArgument::kNone, nullptr, smart_get_operation,
     {ManualGroup::kQueries, 40, nullptr, R"(Print the SMART logs
.RB ( \-l )
or the SMART attributes
.RB ( \-at )
of the listed disks.)"}},
    {360, {"-gpm", "--get-power-management", kManageOperation, "get disk advanced power management"},
     ManageArgument::kNone, nullptr, get_power_operation,
     {ManualGroup::kQueries, 60, nullptr,
      "Tell whether advanced power management is on for each listed disk."}},
    {370, {"-gam", "--get-acoustic-management", kManageOperation, "get disk acoustic management"},
     ManageArgument::kNone, nullptr, get_acoustic_operation,
     {ManualGroup::kQueries, 50, nullptr,
      "Tell whether automatic acoustic management is on for each listed disk."}},
});
