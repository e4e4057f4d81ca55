// The user's home directory when $HOME is not set: the password database's
// entry on POSIX hosts, the user profile on Windows; "." when neither is
// known.
#pragma once

#include <string>

namespace qzsim {

std::string user_home_directory();

// The system's scenario directory, for the superuser: /var/lib/qzadm when
// it is a directory (the package makes it, and its services use the
// scenario there), so that a root shell's qzsim and qzadm work on the
// scenario the services see. "" for other users, when it is missing, and
// on Windows.
std::string system_state_directory();

}  // namespace qzsim
