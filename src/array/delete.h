// The delete command (-D): count and first argument behind its switch; nonzero = success.
#pragma once

int delete_command(int count, char** arguments);
