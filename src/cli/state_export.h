// Installs qzstat's textfile writer for follow mode (model/state_export.h)
// in qzadm, where the build has qzstat (POSIX hosts); elsewhere nothing.
#pragma once

void install_command_exports();
