// The create command (-C): count and first argument behind its switch; nonzero = success.
#pragma once

int create_command(int count, char** arguments);
