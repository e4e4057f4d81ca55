// The scenario file where others may write to its directory: planted links,
// FIFOs and narrow permissions, each met through the simulator's own write
// path (an event log record is one written transaction).
#include "sim/state_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "sim/exports.h"
#include "sim/host_facts.h"
#include "sim/scenario.h"
#include "sim/sim_test_support.h"

namespace {

using qzsim::Json;
using qzsim_test::read_file;
using qzsim_test::SimFixture;
using qzsim_test::write_file;

constexpr char kScenario[] = R"j({"groups": [{"group_id": 1, "config_text": "Done:"}]})j";

// Through the simulated host's export, which answers a scenario it can't
// use as a failure and keeps the fault.
bool write_one_record() {
    uint8_t record[44] = {0xab};
    return QZSIM_HostInterface.append_event_log(record, sizeof record) == 1;
}

bool is_link(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A link planted at the old fixed temporary name must not lead the write
// into another file.
TEST_F(SimFixture, PlantedTemporaryLinkIsNotFollowed) {
    write_scenario(kScenario);
    const std::string victim = dir_ + "/victim";
    write_file(victim, "precious");
    std::filesystem::create_symlink(victim, state_ + ".tmp");

    ASSERT_TRUE(write_one_record());
    EXPECT_EQ(read_file(victim), "precious");
    EXPECT_FALSE(is_link(state_));
    EXPECT_EQ(scenario()["event_log"].size(), 1u);
}

// A scenario path that is a link is read and replaced at its target, and
// stays a link.
TEST_F(SimFixture, LinkedScenarioIsUpdatedAtItsTarget) {
    std::filesystem::create_directory(dir_ + "/real");
    const std::string target = dir_ + "/real/scenario.json";
    write_file(target, kScenario);
    std::filesystem::create_symlink("real/scenario.json", state_);

    ASSERT_TRUE(write_one_record());
    ASSERT_TRUE(write_one_record());
    EXPECT_TRUE(is_link(state_));
    EXPECT_EQ(Json::parse(read_file(target))["event_log"].size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(target + ".lock"));
    EXPECT_FALSE(std::filesystem::exists(state_ + ".lock"));
}

// The replaced file keeps the old one's mode and owner; a new file gets
// the usual 0644 under the umask.
TEST_F(SimFixture, ReplacedScenarioKeepsItsModeAndOwner) {
    for (mode_t mode : {0600, 0640, 0664}) {
        write_scenario(kScenario);
        ASSERT_EQ(chmod(state_.c_str(), mode), 0);
        const bool may_give_away = geteuid() == 0;
        if (may_give_away) {
            ASSERT_EQ(chown(state_.c_str(), 4321, 4322), 0);
        }

        ASSERT_TRUE(write_one_record());
        struct stat st;
        ASSERT_EQ(stat(state_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        if (may_give_away) {
            EXPECT_EQ(st.st_uid, 4321u);
            EXPECT_EQ(st.st_gid, 4322u);
        }
        EXPECT_EQ(scenario()["event_log"].size(), 1u);
    }
    std::filesystem::remove(state_);
    const mode_t old_mask = umask(022);
    ASSERT_TRUE(write_one_record());
    umask(old_mask);
    struct stat st;
    ASSERT_EQ(stat(state_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Anything but a regular file at the scenario path is refused at once,
// the call failing with the fault; a FIFO used to hang every qzadm behind
// the lock.
TEST_F(SimFixture, ScenarioThatIsNotARegularFileIsRefused) {
    const std::string expected = "simulator scenario " + state_ + " is not a regular file";
    for (bool fifo : {true, false}) {
        std::filesystem::remove(state_);
        if (fifo)
            ASSERT_EQ(mkfifo(state_.c_str(), 0600), 0);
        else
            std::filesystem::create_directory(state_);
        EXPECT_EXIT(
            {
                alarm(10);  // a hang ends in SIGALRM, not in exit status 1
                if (write_one_record()) _exit(2);
                _exit(taken_fault() == expected ? 1 : 3);
            },
            ::testing::ExitedWithCode(1), "")
            << (fifo ? "FIFO" : "directory");
        std::filesystem::remove(state_);
    }
}

// The lock file is opened without following links too: a planted link
// would otherwise create any file the process may create.
TEST_F(SimFixture, PlantedLockLinkIsRefused) {
    write_scenario(kScenario);
    const std::string victim = dir_ + "/created-by-the-lock";
    std::filesystem::create_symlink(victim, state_ + ".lock");
    std::string refusal;
    {
        qzsim::Transaction tx(&refusal);
        EXPECT_FALSE(tx.ok());
    }
    EXPECT_EQ(refusal.rfind("can't be locked: ", 0), 0u) << refusal;
    EXPECT_FALSE(std::filesystem::exists(victim));
    EXPECT_EQ(scenario_text(), kScenario);
}

// The process keeps the lock file open between calls. One removed or
// replaced meanwhile is not the file other processes lock, so the next
// call must lock what is at PATH.lock now: the new file, or nothing at all
// when a link was planted there.
TEST_F(SimFixture, KeptLockFileIsLockedOnlyWhileItIsStillThere) {
    write_scenario(kScenario);
    ASSERT_TRUE(write_one_record());  // the process now keeps PATH.lock open
    const std::string lock = state_ + ".lock";
    ASSERT_EQ(unlink(lock.c_str()), 0);
    {
        qzsim::Transaction tx;
        ASSERT_TRUE(tx.ok());
        const int other = open(lock.c_str(), O_RDWR);
        ASSERT_GE(other, 0) << "the lock file was not made again";
        EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "locked a file nobody else locks";
        close(other);
    }

    const std::string victim = dir_ + "/created-by-the-lock";
    ASSERT_EQ(unlink(lock.c_str()), 0);
    std::filesystem::create_symlink(victim, lock);
    std::string refusal;
    {
        qzsim::Transaction tx(&refusal);
        EXPECT_FALSE(tx.ok());
    }
    EXPECT_EQ(refusal.rfind("can't be locked: ", 0), 0u) << refusal;
    EXPECT_FALSE(std::filesystem::exists(victim));
}

// A child of fork() inherits the kept lock file's open description, and a
// lock on one description doesn't exclude another holder of it: a child must
// lock a file of its own, or two children would hold the lock at once.
TEST_F(SimFixture, ForkedChildrenLockFilesOfTheirOwn) {
    write_scenario(kScenario);
    ASSERT_TRUE(write_one_record());  // the parent now keeps PATH.lock open
    int locked[2], finish[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(finish), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        qzsim::Transaction tx;
        char c = 'x';
        if (write(locked[1], &c, 1) != 1) _exit(2);
        (void)!read(finish[0], &c, 1);  // holds the lock until the parent says
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(locked[0], &c, 1), 1);
    pid_t waiter = fork();
    ASSERT_GE(waiter, 0);
    if (waiter == 0) _exit(write_one_record() ? 0 : 1);
    usleep(300 * 1000);
    int status = 0;
    EXPECT_EQ(waitpid(waiter, &status, WNOHANG), 0) << "took the lock another child holds";
    ASSERT_EQ(write(finish[1], &c, 1), 1);
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    ASSERT_EQ(waitpid(waiter, &status, 0), waiter);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {locked[0], locked[1], finish[0], finish[1]}) close(fd);
}

}  // namespace

// A file's text is read whole into room that nothing filled before: the
// sizes around a page and an empty file, each followed by the NUL that
// the readers stop at; a text kept while the room grows (a file that grew
// while it was read) stays.
TEST_F(SimFixture, FileTextHoldsTheWholeFileAndANulAfterIt) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{10000}}) {
        std::string contents(size, 'x');
        for (size_t i = 0; i < size; ++i) contents[i] = static_cast<char>('a' + i % 26);
        write_file(state_, contents);
        qzsim::FileText text;
        qzsim::FileStamp stamp;
        std::string reason;
        ASSERT_EQ(qzsim::read_state_file(state_, 1 << 20, nullptr, &text, &stamp, &reason),
                  qzsim::ReadResult::kRead)
            << reason;
        EXPECT_EQ(text.view(), contents) << size;
        EXPECT_EQ(text.view().data()[size], '\0') << size;
        // Known stamp: not read again, the text stays as it was.
        EXPECT_EQ(qzsim::read_state_file(state_, 1 << 20, &stamp, &text, &stamp, &reason),
                  qzsim::ReadResult::kUnchanged);
        EXPECT_EQ(text.view(), contents) << size;
    }
    qzsim::FileText grown;
    memcpy(grown.make_room(3, 0), "abc", 3);
    grown.make_room(6, 3);
    grown.set_size(3);
    EXPECT_EQ(grown.view(), "abc");
}
