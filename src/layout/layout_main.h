// qzlayout: shows a controller group's arrays and spares as a layout file,
// plans the steps that make the group match a file, and applies them
// through qzadm's own command code.
#pragma once

int qzlayout_main(int argc, const char* const* argv);
