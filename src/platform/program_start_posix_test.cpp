// The program start of follow mode on a POSIX host: what the child gets
// (the words, the extra environment, /dev/null as input, none of our
// descriptors) and that ended children are collected.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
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
    char reason[128] = "";
    ASSERT_EQ(os::start_program("/bin/sh", arguments, environment, 60, reason, sizeof reason), 1);
    for (int i = 0; i < 500 && read_all(out).find("done") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read_all(out), "input-at-end\nfirst|Disk failed|kept\ndone\n");
    close(leaked[0]);
    close(leaked[1]);
    unsetenv("PATH_KEPT");

    // The child has ended: reaping leaves no child behind.
    for (int i = 0; i < 100 && os::tend_programs() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(os::tend_programs(), 0);
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    unlink(out.c_str());
    rmdir(dir);
}

TEST(StartProgram, FailureGivesTheReason) {
    const char* arguments[] = {"sh", nullptr};
    const struct {
        const char* path;
        const char* reason;
    } rows[] = {
        {"sh", "No such file or directory"},  // no search of PATH
        {"/no/such/program", "No such file or directory"},
        {"/tmp", "Permission denied"},
    };
    for (const auto& r : rows) {
        char reason[128] = "";
        EXPECT_EQ(os::start_program(r.path, arguments, nullptr, 60, reason, sizeof reason), 0);
        EXPECT_STREQ(reason, r.reason) << r.path;
    }
    EXPECT_EQ(os::tend_programs(), 0);
}

// Waits until tend_programs counts `running` programs, for at most `seconds`.
bool running_becomes(int running, int seconds) {
    for (int i = 0; i < seconds * 50; ++i) {
        if (os::tend_programs() == running) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(StartProgram, AtMostEightRunAtOnce) {
    const char* arguments[] = {"/bin/sleep", "1", nullptr};
    char reason[128] = "";
    for (int i = 0; i < host::kMaxRunningPrograms; ++i)
        ASSERT_EQ(os::start_program("/bin/sleep", arguments, nullptr, 60, reason, sizeof reason), 1);
    EXPECT_EQ(os::start_program("/bin/sleep", arguments, nullptr, 60, reason, sizeof reason), 0);
    EXPECT_STREQ(reason, host::kProgramsAtCap);
    EXPECT_TRUE(running_becomes(0, 5));
}

// A program past its limit is asked to end; one that ignores the request
// is ended for good after the grace period.
TEST(StartProgram, OverdueProgramsAreEnded) {
    const char* polite[] = {"/bin/sleep", "30", nullptr};
    const char* stubborn[] = {"/bin/sh", "-c", "trap '' TERM; sleep 30", nullptr};
    char reason[128] = "";
    ASSERT_EQ(os::start_program("/bin/sleep", polite, nullptr, 1, reason, sizeof reason), 1);
    ASSERT_EQ(os::start_program("/bin/sh", stubborn, nullptr, 1, reason, sizeof reason), 1);
    EXPECT_TRUE(running_becomes(1, 3));  // the polite one ended on SIGTERM
    EXPECT_TRUE(running_becomes(0, host::kProgramKillGraceSeconds + 3));
}

// One follower per group: a second process is refused with the holder's
// id, and the lock is free again once the holder is killed.
TEST(FollowLock, OneHolderAndFreedByKill) {
    char dir[] = "/tmp/qzadm-lock-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        long other = 0;
        char reason[256];
        int held = os::hold_follow_lock_in(dir, "group1", &other, reason, sizeof reason);
        (void)!write(ready[1], &held, sizeof held);
        pause();
        _exit(0);
    }
    int held = 0;
    ASSERT_EQ(read(ready[0], &held, sizeof held), static_cast<ssize_t>(sizeof held));
    ASSERT_EQ(held, 1);
    long other = 0;
    char reason[256] = "";
    EXPECT_EQ(os::hold_follow_lock_in(dir, "group1", &other, reason, sizeof reason), 0);
    EXPECT_EQ(other, static_cast<long>(holder));
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(os::hold_follow_lock_in(dir, "group1", &other, reason, sizeof reason), 1);
    close(ready[0]);
    close(ready[1]);
    std::string file = std::string(dir) + "/qzadm-follow-group1.lock";
    unlink(file.c_str());
    rmdir(dir);
}

}  // namespace
