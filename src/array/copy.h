// The create-copy command (-CC): count and first argument behind its switch; nonzero = success.
#pragma once

int create_copy_command(int count, char** arguments);
