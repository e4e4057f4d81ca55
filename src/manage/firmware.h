// The firmware update (-f): writes an image file into the listed
// controllers of the current group, frame by frame, with progress.
#pragma once

#include <cstddef>

#include "manage/request.h"

// The largest image the update sends; a longer file is refused.
constexpr size_t kFlashImageRoom = 2097152;

// Returns 1 when every listed controller was worked through (some may have
// refused the image), 0 when the update stopped early.
int flash_firmware(const ManageRequest* request);
