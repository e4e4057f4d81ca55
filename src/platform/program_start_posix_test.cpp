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

// The pid a program wrote to `file` once it runs, or 0 after 5 s.
pid_t written_pid(const std::string& file) {
    for (int i = 0; i < 500; ++i) {
        std::string text = read_all(file);
        if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// A process that runs (a zombie has ended).
bool alive(pid_t pid) {
    if (kill(pid, 0) != 0) return false;
    std::string stat = read_all("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// What a program started ends with it: at its time limit, or when follow
// mode ends its programs, whether the program still waits for it, has
// ended already, or it ignores SIGTERM. The program keeps its place under
// the cap while any of it runs.
TEST(StartProgram, NothingOfAProgramOutlivesItsLimitOrFollowMode) {
    char dir[] = "/tmp/qzadm-group-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const struct {
        const char* name;
        const char* script;  // writes its grandchild's pid into $1
        int limit_seconds;
        bool end_programs;  // else wait for the limit
    } rows[] = {
        {"waited-for grandchild at the limit", "/bin/sleep 45 & echo $! > $1; wait", 1, false},
        {"left grandchild at the limit", "/bin/sleep 45 & echo $! > $1; exit 0", 1, false},
        {"grandchild that ignores SIGTERM", "trap '' TERM; /bin/sleep 45 & echo $! > $1; wait", 1,
         false},
        {"left grandchild when follow mode ends", "/bin/sleep 45 & echo $! > $1; exit 0", 60, true},
        {"grandchild running when follow mode ends", "/bin/sleep 45 & echo $! > $1; wait", 60,
         true},
    };
    for (const auto& r : rows) {
        const std::string pid_file = std::string(dir) + "/pid";
        unlink(pid_file.c_str());
        const char* arguments[] = {"/bin/sh", "-c", r.script, "sh", pid_file.c_str(), nullptr};
        char reason[128] = "";
        ASSERT_EQ(os::start_program("/bin/sh", arguments, nullptr, r.limit_seconds, reason,
                                    sizeof reason),
                  1)
            << r.name;
        const pid_t grandchild = written_pid(pid_file);
        ASSERT_GT(grandchild, 0) << r.name;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (r.end_programs) {
            os::end_programs();
            EXPECT_EQ(os::tend_programs(), 0) << r.name;
        } else {
            EXPECT_EQ(os::tend_programs(), 1) << r.name << ": running while its grandchild runs";
            EXPECT_TRUE(running_becomes(0, r.limit_seconds + host::kProgramKillGraceSeconds + 3))
                << r.name;
        }
        for (int i = 0; i < 100 && alive(grandchild); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(alive(grandchild)) << r.name << ": the grandchild lives on";
        if (alive(grandchild)) kill(grandchild, SIGKILL);
    }
    unlink((std::string(dir) + "/pid").c_str());
    rmdir(dir);
}

}  // namespace
