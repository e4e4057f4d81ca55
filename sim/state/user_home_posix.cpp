/*
 * Home comes from the real user's password entry; the system scenario directory is offered only to
 * an effective root.
 */
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/state/user_home.h"

namespace qzsim {

std::string user_home_directory() {
    const passwd* pw = getpwuid(getuid());
    return (pw != nullptr && pw->pw_dir != nullptr) ? pw->pw_dir : ".";
}

std::string system_state_directory() {
    static const char kDirectory[] = "/var/lib/qzadm";
    struct stat st{};
    // stat follows links, so a link to a directory also counts.
    if (geteuid() != 0 || stat(kDirectory, &st) != 0 || !S_ISDIR(st.st_mode)) return "";
    return kDirectory;
}

}  // namespace qzsim
