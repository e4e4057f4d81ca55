// The split command (-S): count and first argument behind its switch; nonzero = success.
#pragma once

int split_command(int count, char** arguments);
