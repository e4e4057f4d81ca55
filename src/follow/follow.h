// The follow command (-F): count and first argument behind its switch; nonzero = success.
#pragma once

int follow_command(int count, char** arguments);
