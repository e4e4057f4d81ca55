// The firmware update (-f): writes an image file into the listed
// controllers of the current group, frame by frame, with progress.
#pragma once

#include <array>
#include <cstddef>

#include "manage/operation_table.h"

// The largest image the update sends; a longer file is refused.
constexpr size_t kFlashImageRoom = 2097152;

// Returns 1 when every listed controller was worked through (some may have
// refused the image), 0 when the update stopped early.
int flash_firmware(const ManageRequest* request);

inline constexpr std::array kFirmwareOperationRows = std::to_array<ManageOperationRow>({
    {330, {"-f", "--flash", kManageOperation, "program FLASH"},
     ManageArgument::kFlash, nullptr, flash_firmware,
     {ManualGroup::kControllers, 10, R"(\fIimage_file\fR)", R"(Write a firmware image into the listed controllers
.RB ( \-ct );
with a single controller no list is needed.)"}},
});
