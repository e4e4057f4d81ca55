// Spare management: dedicated spares of arrays and global spares of the group.
#pragma once

#include <array>

#include "manage/operation_table.h"

// Defined in spares.cpp. Each walks the request's array and disk lists and returns 1 only when at
// least one spare was changed.
int add_spare_operation(const ManageRequest* request);
int remove_spare_operation(const ManageRequest* request);
int add_global_spare_operation(const ManageRequest* request);
int remove_global_spare_operation(const ManageRequest* request);
int remove_all_spares_operation(const ManageRequest* request);

// The listing keys 30 to 60 keep the four spare switches together, while -ras sits at 270 after
// other families. Its manual place 30 puts it between remove-spare and add-global-spare in the
// Spares subsection. Listing keys and (group, place) pairs must be unique across every family's
// rows, which sound() checks at compile time.
inline constexpr std::array kSpareOperationRows = std::to_array<ManageOperationRow>({
    {30, {"-as", "--add-spare", kManageOperation, "Adds a spare drive to an array"},
     ManageArgument::kNone, nullptr, add_spare_operation,
     {ManualGroup::kSpares, 10, nullptr,
      "Add the listed disks as dedicated spares of the listed arrays."}},
    {40, {"-rs", "--remove-spare", kManageOperation, "Removes a spare drive from an array"},
     ManageArgument::kNone, nullptr, remove_spare_operation,
     {ManualGroup::kSpares, 20, nullptr,
      "Remove the listed dedicated spares from the listed arrays."}},
    {50, {"-ags", "--add-global-spare", kManageOperation, "Adds a drive as a global spare"},
     ManageArgument::kNone, nullptr, add_global_spare_operation,
     {ManualGroup::kSpares, 40, nullptr, "Make the listed disks global spares for every array."}},
    {60, {"-rgs", "--remove-global-spare", kManageOperation, "Removes a drive as a global spare"},
     ManageArgument::kNone, nullptr, remove_global_spare_operation,
     {ManualGroup::kSpares, 50, nullptr, "Return the listed global spares to ordinary disks."}},
    {270, {"-ras", "--remove-all-spares", kManageOperation, "Remove all spares from the specified array"},
     ManageArgument::kNone, nullptr, remove_all_spares_operation,
     {ManualGroup::kSpares, 30, nullptr, "Remove every dedicated spare from the listed arrays."}},
});
