#include <pwd.h>
#include <unistd.h>

#include "sim/state/user_home.h"

namespace qzsim {

std::string user_home_directory() {
    const passwd* pw = getpwuid(getuid());
    return (pw != nullptr && pw->pw_dir != nullptr) ? pw->pw_dir : ".";
}

}  // namespace qzsim
