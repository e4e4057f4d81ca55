// The transform command (-T): count and first argument behind its switch; nonzero = success.
#pragma once

int transform_command(int count, char** arguments);
