// The program start of follow mode on a POSIX host: what the child gets
// (the words, the extra environment, /dev/null as input, none of our
// descriptors) and that ended children are collected.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/os.h"

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(StartProgram, ChildGetsWordsEnvironmentAndNothingElse) {
    char dir[] = "/tmp/qzadm-spawn-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string out = std::string(dir) + "/out";
    int leaked[2];
    ASSERT_EQ(pipe(leaked), 0);  // without close-on-exec on purpose
    std::string script = "{ [ -e /proc/self/fd/" + std::to_string(leaked[0]) +
                         " ] && echo leaked; read x || echo input-at-end; "
                         "echo \"$1|$QZADM_EVENT_TEXT|$PATH_KEPT\"; echo done; } > " + out;
    const char* arguments[] = {"/bin/sh", "-c", script.c_str(), "sh", "first", nullptr};
    const char* environment[] = {"QZADM_EVENT_TEXT=Disk failed", nullptr};
    setenv("PATH_KEPT", "kept", 1);
    ASSERT_EQ(os::start_program("/bin/sh", arguments, environment), 1);
    for (int i = 0; i < 500 && read_all(out).find("done") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read_all(out), "input-at-end\nfirst|Disk failed|kept\ndone\n");
    close(leaked[0]);
    close(leaked[1]);
    unsetenv("PATH_KEPT");

    // The child has ended: reaping leaves no child behind.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    os::reap_programs();
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    unlink(out.c_str());
    rmdir(dir);
}

TEST(StartProgram, NoSearchOfPath) {
    const char* arguments[] = {"sh", nullptr};
    EXPECT_EQ(os::start_program("sh", arguments, nullptr), 0);
    EXPECT_EQ(os::start_program("/no/such/program", arguments, nullptr), 0);
    os::reap_programs();
}

}  // namespace
