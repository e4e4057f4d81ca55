// The manage command (-M): element 0 of the arguments is "-M" itself; nonzero = success.
#pragma once

int manage_command(int count, char** arguments);
