// The console key test of blink, on a real pseudo-terminal and on pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/os.h"

namespace {

// Puts `fd` in place of standard input while the object lives.
class StdinReplaced {
public:
    explicit StdinReplaced(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
    ~StdinReplaced() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }
    StdinReplaced(const StdinReplaced&) = delete;
    StdinReplaced& operator=(const StdinReplaced&) = delete;

private:
    int saved_;
};

class PseudoTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
        fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    void TearDown() override {
        close(slave_);
        close(master_);
    }
    tcflag_t local_flags() {
        termios t{};
        EXPECT_EQ(tcgetattr(slave_, &t), 0);
        return t.c_lflag;
    }
    // key_pressed() polls without waiting; the typed byte takes a moment to
    // cross the terminal.
    static bool key_within_a_second() {
        for (int i = 0; i < 100; ++i) {
            if (os::key_pressed()) return true;
            usleep(10000);
        }
        return false;
    }
    int master_ = -1, slave_ = -1;
};

TEST_F(PseudoTerminal, KeyIsReadWithoutEnterOrEchoAndTheTerminalComesBack) {
    ASSERT_NE(local_flags() & ICANON, 0u);
    ASSERT_NE(local_flags() & ECHO, 0u);
    {
        StdinReplaced input(slave_);
        os::key_watch_begin();
        EXPECT_EQ(local_flags() & (ICANON | ECHO), 0u);
        EXPECT_EQ(os::key_pressed(), 0);
        ASSERT_EQ(write(master_, "k", 1), 1);
        EXPECT_TRUE(key_within_a_second());
        EXPECT_EQ(os::key_pressed(), 0);  // the key was taken out of the input
        char echoed[8];
        EXPECT_LE(read(master_, echoed, sizeof echoed), 0);  // nothing was echoed
        os::key_watch_end();
    }
    EXPECT_NE(local_flags() & ICANON, 0u);
    EXPECT_NE(local_flags() & ECHO, 0u);
}

// A signal that ends the process during the wait leaves the terminal as
// it was found.
TEST_F(PseudoTerminal, EndingSignalRestoresTheTerminal) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(slave_, STDIN_FILENO);
            os::key_watch_begin();
            raise(signal_number);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number;
        EXPECT_NE(local_flags() & ICANON, 0u) << signal_number;
        EXPECT_NE(local_flags() & ECHO, 0u) << signal_number;
    }
}

// An exit during the wait (an error path) restores it too.
TEST_F(PseudoTerminal, ExitDuringTheWaitRestoresTheTerminal) {
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(slave_, STDIN_FILENO);
        os::key_watch_begin();
        exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    EXPECT_NE(local_flags() & (ICANON | ECHO), 0u);
}

// Standard input that is not a terminal: a byte or the end of the input is a key.
TEST(KeyWatch, PipeByteOrEndOfInputCountsAsAKey) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    StdinReplaced input(pipe_ends[0]);
    os::key_watch_begin();
    EXPECT_EQ(os::key_pressed(), 0);
    ASSERT_EQ(write(pipe_ends[1], "x", 1), 1);
    EXPECT_EQ(os::key_pressed(), 1);
    EXPECT_EQ(os::key_pressed(), 0);
    close(pipe_ends[1]);
    EXPECT_EQ(os::key_pressed(), 1);
    os::key_watch_end();
    close(pipe_ends[0]);
}

}  // namespace
