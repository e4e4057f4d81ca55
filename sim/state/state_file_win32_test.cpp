// The scenario file layer on Windows: the lock on "PATH.lock", reads that
// take only disk files within the limit, and the replace that leaves no
// temporary behind and clears those of a killed writer.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "sim/state/state_file.h"

namespace {

// Each test gets its own scratch directory under the temporary path. path_ is the scenario file
// inside it, so the lock and the temporaries land beside it.
class StateFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char base[MAX_PATH];
        GetTempPathA(sizeof base, base);
        // The directory is named after the process id, so test processes running at the same time
        // never share files.
        directory_ = std::string(base) + "qzadm_state_" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(directory_.c_str(), nullptr);
        path_ = directory_ + "\\simulator.json";
    }
    void TearDown() override {
        WIN32_FIND_DATAA found;
        // DeleteFileA fails on a directory, such as the ".lock" directory one test makes, so
        // RemoveDirectoryA takes it instead. The outer directory can only go once it is empty.
        HANDLE search = FindFirstFileA((directory_ + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::string name = found.cFileName;
                std::string full = directory_ + "\\" + name;
                if (name == "." || name == "..") continue;
                if (!DeleteFileA(full.c_str())) RemoveDirectoryA(full.c_str());
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        RemoveDirectoryA(directory_.c_str());
    }
    void write(const std::string& path, const std::string& text) {
        HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        DWORD n = 0;
        WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
        CloseHandle(f);
    }
    bool exists(const std::string& path) {
        return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // Whether another handle can take the lock file's lock right now.
    bool lock_is_free() {
        // This probe uses a second handle because LockFileEx locks conflict across handles, even
        // within one process. OPEN_EXISTING makes a missing lock file count as not free.
        HANDLE f = CreateFileA((path_ + ".lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) return false;
        OVERLAPPED whole{};
        bool free = LockFileEx(f, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                               MAXDWORD, &whole) != 0;
        // The probe unlocks at once, so it never holds the lock itself when the next check or
        // acquire runs.
        if (free) UnlockFileEx(f, 0, MAXDWORD, MAXDWORD, &whole);
        CloseHandle(f);
        return free;
    }
    std::string directory_;
    std::string path_;
};

TEST_F(StateFileTest, LockIsHeldUntilReleased) {
    std::string reason;
    {
        qzsim::StateLock lock;
        ASSERT_TRUE(lock.acquire(path_, &reason)) << reason;
        EXPECT_TRUE(lock.held());
        EXPECT_FALSE(lock_is_free());
        // Releasing must free the lock while the object still exists, not only when it is
        // destroyed.
        lock.release();
        EXPECT_TRUE(lock_is_free());
        // The lock is taken again and left held, so the check after the scope shows that the
        // destructor's release frees it.
        ASSERT_TRUE(lock.acquire(path_, &reason)) << reason;
    }
    EXPECT_TRUE(lock_is_free()) << "the lock goes with its object";
}

TEST_F(StateFileTest, LockFileThatIsADirectoryIsRefused) {
    // A directory at "PATH.lock" must be refused, whether at opening or at the disk-file check. It
    // must leave held() false and give a reason.
    ASSERT_TRUE(CreateDirectoryA((path_ + ".lock").c_str(), nullptr));
    qzsim::StateLock lock;
    std::string reason;
    EXPECT_FALSE(lock.acquire(path_, &reason));
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(reason.empty());
}

TEST_F(StateFileTest, ReadsOnlyWholeDiskFilesWithinTheLimit) {
    std::string text, reason;
    EXPECT_EQ(qzsim::read_state_file(path_, 100, &text, &reason), qzsim::ReadResult::kMissing);
    write(path_, "{\"a\":1}");
    // The text is exactly 7 bytes, and only a size above the limit fails. So a limit of 7 reads
    // it, and a limit of 6 fails with the exact message.
    EXPECT_EQ(qzsim::read_state_file(path_, 7, &text, &reason), qzsim::ReadResult::kRead);
    EXPECT_EQ(text, "{\"a\":1}");
    EXPECT_EQ(qzsim::read_state_file(path_, 6, &text, &reason), qzsim::ReadResult::kFailed);
    EXPECT_EQ(reason, "is larger than the limit of 6 bytes");
    // A device opens without error but is no file of the scenario's.
    EXPECT_EQ(qzsim::read_state_file("NUL", 100, &text, &reason), qzsim::ReadResult::kFailed);
    EXPECT_EQ(reason, "is not a regular file");
    // A directory must be refused too. Only the result is checked, because it may fail at opening
    // rather than at the disk-file check.
    EXPECT_EQ(qzsim::read_state_file(directory_, 100, &text, &reason), qzsim::ReadResult::kFailed);
}

TEST_F(StateFileTest, ReplaceIsWholeAndClearsStaleTemporaries) {
    write(path_, "old");
    // The search pattern "NAME.tmp*" also finds ".tmpfile", but only "NAME.tmp" and "NAME.tmp."
    // followed by anything pass the prefix test. So the ".tmpfile" written below must survive.
    write(path_ + ".tmp", "left by a killed writer");
    write(path_ + ".tmp.1a2b3c", "left by a killed writer");
    write(path_ + ".tmpfile", "not ours");
    std::string reason, text;
    ASSERT_TRUE(qzsim::replace_state_file(path_, "new text", &reason)) << reason;
    ASSERT_EQ(qzsim::read_state_file(path_, 100, &text, &reason), qzsim::ReadResult::kRead);
    EXPECT_EQ(text, "new text");
    EXPECT_FALSE(exists(path_ + ".tmp"));
    EXPECT_FALSE(exists(path_ + ".tmp.1a2b3c"));
    EXPECT_TRUE(exists(path_ + ".tmpfile"));
    // Nothing else is left beside the file.
    WIN32_FIND_DATAA found;
    // No "NAME.tmp.*" left shows that the replace's own temporary was renamed away, not left
    // behind.
    HANDLE search = FindFirstFileA((path_ + ".tmp.*").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

TEST_F(StateFileTest, ReplaceIntoAMissingDirectoryFailsWithAReason) {
    std::string reason;
    // With the directory missing, creating the temporary fails with an error other than
    // ERROR_FILE_EXISTS. It gives up at once, and the reason carries write_temporary's prefix.
    EXPECT_FALSE(qzsim::replace_state_file(directory_ + "\\no\\such.json", "x", &reason));
    EXPECT_EQ(reason.rfind("can't be written: ", 0), 0u) << reason;
}

}  // namespace
