// qzadm bound to a library that is not the simulator runs on the native
// host: no scenario file is read or created, wherever one could be.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::vector<std::string> entries_of(const std::string& directory) {
    std::vector<std::string> names;
    DIR* d = opendir(directory.c_str());
    if (d == nullptr) return names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    return names;
}

// Runs qzadm with `arguments`, standard input from /dev/null and output to
// `output_path`; returns the exit code.
int run_qzadm(const std::vector<std::string>& environment, std::vector<std::string> arguments,
              const std::string& output_path) {
    arguments.insert(arguments.begin(), QZADM_BINARY);
    std::vector<char*> argv, envp;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_copy = environment;
    for (std::string& e : env_copy) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t child;
    int failed = posix_spawn(&child, QZADM_BINARY, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(VendorLibrary, NoScenarioFileIsReadOrCreated) {
    char state_template[] = "/tmp/qzadm_vendor_state_XXXXXX";
    char out_template[] = "/tmp/qzadm_vendor_out_XXXXXX";
    ASSERT_NE(mkdtemp(state_template), nullptr);
    ASSERT_NE(mkdtemp(out_template), nullptr);
    const std::string state = state_template;
    const std::string out = std::string(out_template) + "/output";
    const std::vector<std::string> environment = {
        std::string("QZADM_LIBRARY=") + QZADM_STUB_LIBRARY,
        "QZADM_SIM_STATE=" + state + "/simulator.json",
        "XDG_STATE_HOME=" + state,
        "HOME=" + state,
        "PATH=/usr/bin:/bin",
    };
    const std::vector<std::vector<std::string>> runs = {
        {"-M", "-qa"}, {"-M", "-q", "-a", "1", "-v"}, {"-D", "-a", "1"}, {"-C", "-r1", "-d", "1"}};
    for (const auto& arguments : runs) run_qzadm(environment, arguments, out);

    EXPECT_EQ(run_qzadm(environment, {"-M", "-qa"}, out), 0);
    EXPECT_TRUE(entries_of(state).empty()) << "state directory holds " << entries_of(state)[0];
    unlink(out.c_str());
    rmdir(out_template);
    rmdir(state_template);
}

}  // namespace
