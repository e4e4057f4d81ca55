/*
 * One flag makes a repeated begin, or an end with no view open, return without calling the host.
 */
#include "model/reading_view.h"

namespace {

bool g_command_view_open = false;

}  // namespace

void begin_command_view() {
    if (g_command_view_open) return;
    g_command_view_open = true;
    host::operations.begin_reading_view();
}

void end_command_view() {
    if (!g_command_view_open) return;
    g_command_view_open = false;
    host::operations.end_reading_view();
}
