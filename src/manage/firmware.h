// Firmware update of the listed controllers.
#pragma once

#include "manage/request.h"

int flash_operation(const ManageRequest* request);
