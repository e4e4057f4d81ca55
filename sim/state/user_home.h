// The user's home directory when $HOME is not set: the password database's
// entry on POSIX hosts, the user profile on Windows; "." when neither is
// known.
#pragma once

#include <string>

namespace qzsim {

std::string user_home_directory();

}  // namespace qzsim
