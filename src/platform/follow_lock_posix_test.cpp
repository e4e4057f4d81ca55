// The follow lock and the spool beside it on a POSIX host: one holder,
// named as the OS tells it; files that another user planted refused; the
// spool's landing place and records kept across processes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/follow_spool.h"
#include "platform/os.h"

namespace {

class FollowLockTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(mkdtemp(dir_), nullptr);
        lock_ = std::string(dir_) + "/qzadm-follow-group1.lock";
    }
    void TearDown() override {
        for (pid_t pid : children_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        unlink(lock_.c_str());
        unlink((std::string(dir_) + "/qzadm-follow-group1.spool").c_str());
        rmdir(dir_);
    }
    // A process that holds the lock until it is killed; its id.
    pid_t holder_process() {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        if (pid == 0) {
            host::FollowLock lock;
            int held = os::hold_follow_lock_in(dir_, "group1", &lock);
            (void)!write(ready[1], &held, sizeof held);
            pause();
            _exit(0);
        }
        int held = 0;
        EXPECT_EQ(read(ready[0], &held, sizeof held), static_cast<ssize_t>(sizeof held));
        EXPECT_EQ(held, 1);
        close(ready[0]);
        close(ready[1]);
        children_.push_back(pid);
        return pid;
    }
    void write_lock_file(const char* text) {
        FILE* f = fopen(lock_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text, f);
        fclose(f);
    }
    int take(host::FollowLock* lock) { return os::hold_follow_lock_in(dir_, "group1", lock); }

    char dir_[32] = "/tmp/qzadm-lock-XXXXXX";
    std::string lock_;
    std::vector<pid_t> children_;
};

// A second process is refused with the holder's id as the OS knows it,
// whatever the file says; the lock is free again once the holder is
// killed, and a file left with any id in it is taken.
TEST_F(FollowLockTest, HolderNamedByTheOsAndFreedByKill) {
    pid_t holder = holder_process();
    write_lock_file("1\n");  // what the file says counts for nothing
    host::FollowLock lock;
    EXPECT_EQ(take(&lock), 0);
    EXPECT_EQ(lock.holder, static_cast<long>(holder));
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    children_.clear();
    host::FollowLock again;
    EXPECT_EQ(take(&again), 1) << again.reason;
    EXPECT_EQ(again.spool, std::string(dir_) + "/qzadm-follow-group1.spool");
}

// What another user may have planted where the lock goes is refused with
// one line saying why, and never taken for a follower.
TEST_F(FollowLockTest, PlantedLockFilesRefused) {
    const struct {
        const char* name;
        const char* reason;  // part of the line
        bool needs_root;
    } rows[] = {
        {"a link to a file of ours", "is a symbolic link", false},
        {"a FIFO", "is no regular file", false},
        {"another user's file, locked by that user", "belongs to another user", true},
    };
    for (const auto& r : rows) {
        if (r.needs_root && geteuid() != 0) continue;
        unlink(lock_.c_str());
        const std::string target = std::string(dir_) + "/target";
        if (strstr(r.name, "link") != nullptr) {
            write_lock_file("");
            rename(lock_.c_str(), target.c_str());
            ASSERT_EQ(symlink(target.c_str(), lock_.c_str()), 0);
        } else if (strstr(r.name, "FIFO") != nullptr) {
            ASSERT_EQ(mkfifo(lock_.c_str(), 0666), 0);
        } else {
            write_lock_file("1\n");
            ASSERT_EQ(chown(lock_.c_str(), 65534, 65534), 0);
            pid_t planter = fork();
            if (planter == 0) {
                int fd = open(lock_.c_str(), O_RDWR);
                struct flock whole {};
                whole.l_type = F_WRLCK;
                whole.l_whence = SEEK_SET;
                if (fd < 0 || fcntl(fd, F_SETLK, &whole) != 0) _exit(1);
                pause();
                _exit(0);
            }
            children_.push_back(planter);
            usleep(100000);
        }
        host::FollowLock lock;
        EXPECT_EQ(take(&lock), -1) << r.name;
        EXPECT_NE(strstr(lock.reason, r.reason), nullptr) << r.name << ": " << lock.reason;
        EXPECT_NE(strstr(lock.reason, lock_.c_str()), nullptr) << r.name << ": " << lock.reason;
        EXPECT_EQ(lock.holder, 0) << r.name;
        unlink(target.c_str());
    }
}

// The landing place is the file's own: what was written there is in the
// file for the next process, as are the records, until they are cleared.
TEST_F(FollowLockTest, SpoolKeepsLandingAndRecordsAcrossProcesses) {
    const std::string path = std::string(dir_) + "/qzadm-follow-group1.spool";
    char reason[256] = "";
    pid_t writer = fork();
    if (writer == 0) {
        FollowSpool* spool = open_follow_spool(path.c_str(), reason, sizeof reason);
        if (spool == nullptr) _exit(1);
        memcpy(follow_spool_landing(spool), "l\0a\0n\0d\0", 8);
        follow_spool_append(spool, "E one\n", 6);
        follow_spool_append(spool, "D 1\n", 4);
        kill(getpid(), SIGKILL);  // nothing is closed or synced
    }
    waitpid(writer, nullptr, 0);
    FollowSpool* spool = open_follow_spool(path.c_str(), reason, sizeof reason);
    ASSERT_NE(spool, nullptr) << reason;
    EXPECT_EQ(memcmp(follow_spool_landing(spool), "l\0a\0n\0d\0\0\0", 10), 0);
    EXPECT_EQ(follow_spool_records(spool), "E one\nD 1\n");
    follow_spool_append(spool, "E two\n", 6);
    EXPECT_EQ(follow_spool_records(spool), "E one\nD 1\nE two\n");
    follow_spool_clear(spool);
    EXPECT_EQ(follow_spool_records(spool), "");
    follow_spool_append(spool, "E three\n", 8);
    EXPECT_EQ(follow_spool_records(spool), "E three\n");
    close_follow_spool(spool);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
