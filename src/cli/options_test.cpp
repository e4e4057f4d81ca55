#include <gtest/gtest.h>

#include "cli/options.h"
