// qzadm bound to a library that is not the simulator runs on the native
// host: no scenario file is read or created, wherever one could be.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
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

// Runs `program` with `arguments`, standard input from /dev/null, output to
// `output_path` and errors to `error_path` (or to the output when empty);
// returns the exit code.
int run_program(const char* program, const std::vector<std::string>& environment,
                std::vector<std::string> arguments, const std::string& output_path,
                const std::string& error_path = "") {
    arguments.insert(arguments.begin(), program);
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
    if (!error_path.empty())
        posix_spawn_file_actions_addopen(&actions, 2, error_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child;
    int failed = posix_spawn(&child, program, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_qzadm(const std::vector<std::string>& environment, std::vector<std::string> arguments,
              const std::string& output_path) {
    return run_program(QZADM_BINARY, environment, std::move(arguments), output_path);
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

// qzadm bound to the stub library on a Linux host: the native host's Linux
// layer tells which array holds the running system from /proc and /sys.
class LinuxHostEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        char directory[] = "/tmp/qzadm_linux_host_XXXXXX";
        ASSERT_NE(mkdtemp(directory), nullptr);
        directory_ = directory;
    }
    void TearDown() override {
        unlink((directory_ + "/out").c_str());
        unlink((directory_ + "/err").c_str());
        rmdir(directory_.c_str());
    }
    static std::string contents(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Runs the tool over `tree` (a fixture, or "" for this machine's own
    // /proc and /sys); the output and errors land in out_ and err_.
    int run(const std::string& tree, std::vector<std::string> arguments) {
        const std::vector<std::string> environment = {
            std::string("QZADM_LIBRARY=") + QZADM_STUB_LIBRARY, "HOME=" + directory_,
            "XDG_STATE_HOME=" + directory_, "PATH=/usr/bin:/bin"};
        const char* program = QZADM_BINARY;
        if (!tree.empty()) {
            program = QZADM_FIXTURE_HOST;
            arguments.insert(arguments.begin(), std::string(QZADM_LINUX_FIXTURES) + "/" + tree);
        }
        const int code = run_program(program, environment, std::move(arguments),
                                     directory_ + "/out", directory_ + "/err");
        out_ = contents(directory_ + "/out");
        err_ = contents(directory_ + "/err");
        return code;
    }

    std::string directory_;
    std::string out_, err_;
};

constexpr char kWarningStart[] = "Warning: can't tell which array holds the running system (";

TEST_F(LinuxHostEndToEnd, DeleteAllSkipsTheSystemArray) {
    run("root_on_partition", {"-D", "-a", "*", "-na"});
    EXPECT_EQ(out_,
              "\n\nskipping array 1, can't delete system array from qzadm, use bios\n"
              "deleting array 2\ndelete array failure array 2\n");
    EXPECT_EQ(err_, "");
}

TEST_F(LinuxHostEndToEnd, HideRefusesTheSystemArray) {
    run("root_on_partition", {"-M", "-a", "1", "-h"});
    EXPECT_NE(out_.find("skipping array 1, can't hide system array from qzadm, use bios\n"),
              std::string::npos)
        << out_;
    EXPECT_EQ(err_, "");
}

// A root the layer can't place: every array is tried, after one warning.
TEST_F(LinuxHostEndToEnd, UndeterminedSystemWarnsOnce) {
    run("root_on_nvme", {"-D", "-a", "*", "-na"});
    EXPECT_EQ(out_, "\n\ndeleting array 1\ndelete array failure array 1\n"
                    "deleting array 2\ndelete array failure array 2\n");
    EXPECT_EQ(err_.rfind(kWarningStart, 0), 0u) << err_;
    EXPECT_NE(err_.find("259:0"), std::string::npos) << err_;
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
}

// The tool itself on this machine's /proc and /sys: no error, and at most
// the one warning (here the root lies on a disk no RAID driver presents).
// The stub refuses every delete, so the command ends in failure (exit 1).
TEST_F(LinuxHostEndToEnd, RealHostGivesNoError) {
    EXPECT_EQ(run("", {"-D", "-a", "*", "-na"}), 1);
    EXPECT_EQ(out_.find("Error"), std::string::npos) << out_;
    if (!err_.empty()) {
        EXPECT_EQ(err_.rfind(kWarningStart, 0), 0u) << err_;
        EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
    }
    std::printf("stderr on this host: %s", err_.empty() ? "(nothing)\n" : err_.c_str());
}

}  // namespace
