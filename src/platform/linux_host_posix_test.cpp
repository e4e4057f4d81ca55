// The Linux layer over small fixture trees of /proc and /sys
// (tests/fixtures/linux-host/<case>), through the shared system array
// decision, as the native host runs it.
#include "platform/linux_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/inquiry.h"
#include "platform/system_array.h"
#include "support/scoped_fakes.h"

namespace {

// Builds the path of a named fixture tree. The top is QZADM_TEST_SOURCE when that variable is set,
// else the directory three levels above this source file, the one holding src. For example,
// "root_on_lvm" gives <top>/tests/fixtures/linux-host/root_on_lvm.
std::string fixture_root(const char* name) {
    const char* source = getenv("QZADM_TEST_SOURCE");
    const std::string top =
        source != nullptr
            ? source
            : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
    return top + "/tests/fixtures/linux-host/" + name;
}

// The host under test: the Linux layer reading the fixture tree at `root`.
std::string root;
// Counts calls to the system_array_undetermined hook, so a test can tell whether the host reported
// that it couldn't decide.
int undetermined_calls = 0;

class LinuxHostTest : public ::testing::Test {
protected:
    // The lambdas capture nothing and read the global root on each call, so a test may change root
    // after SetUp and every operation follows the new tree.
    void SetUp() override {
        undetermined_calls = 0;
        host::operations.system_volumes = [](host::SystemVolumes* v) {
            return linux_host::system_volumes(root.c_str(), v);
        };
        host::operations.volume_scsi_address = [](const char* volume, host::ScsiAddress* a) {
            return linux_host::volume_scsi_address(root.c_str(), volume, a);
        };
        host::operations.scsi_port_inquiry_data = [](int port, uint8_t* b, size_t room,
                                                     size_t* returned) {
            return linux_host::scsi_port_inquiry_data(root.c_str(), port, b, room, returned);
        };
        host::operations.system_array_undetermined = [] { ++undetermined_calls; };
    }

private:
    ScopedHost host_;
};

struct SystemCase {
    const char* tree;
    std::vector<int> system;  // the arrays among 1..8 that hold the system
    bool undetermined;        // the host can't tell for some system disk
};

// Asks is_system_array about arrays 1 to 8 for each tree and compares the ordered list found.
// Undetermined is checked only as whether the hook fired at least once. The paired cases show that
// one unreadable inquiry beside a readable disk still gives {1}, while the same failure alone
// gives no array and fires the hook.
TEST_F(LinuxHostTest, SystemArraysOfEachTree) {
    const SystemCase cases[] = {
        {"root_on_partition", {1}, false},
        {"root_on_lvm", {2}, false},
        {"root_on_md_two_arrays", {1, 3}, false},
        {"swap_on_other_arrays", {1, 2, 3}, false},
        {"root_on_nvme", {}, true},
        {"root_on_other_vendor", {}, false},
        {"same_target_other_channel", {2}, false},
        {"unreadable_inquiry", {1}, false},
        {"unreadable_inquiry_alone", {}, true},
        {"slaves_loop", {}, true},
        {"link_to_itself", {}, true},
    };
    for (const SystemCase& c : cases) {
        root = fixture_root(c.tree);
        // Cleared per case because all cases share one fixture, which runs SetUp only once.
        undetermined_calls = 0;
        std::vector<int> found;
        for (int number = 1; number <= 8; ++number) {
            if (is_system_array(number)) found.push_back(number);
        }
        EXPECT_EQ(found, c.system) << c.tree;
        EXPECT_EQ(undetermined_calls > 0, c.undetermined) << c.tree;
        if (c.undetermined) {
            // When the host couldn't tell, it must leave a reason behind.
            EXPECT_NE(std::string(linux_host::last_failure()), "") << c.tree;
        }
    }
}

// Which whole disks the system lies on, by their device numbers.
TEST_F(LinuxHostTest, SystemVolumesAreTheWholeDisks) {
    const struct {
        const char* tree;
        std::vector<std::string> disks;
    } cases[] = {
        {"root_on_partition", {"8:0"}},
        {"root_on_lvm", {"8:0"}},  // root and /boot on the one disk
        {"root_on_md_two_arrays", {"8:0", "8:16"}},
        {"swap_on_other_arrays", {"8:0", "8:16", "8:32"}},
        {"root_on_nvme", {"259:0"}},
    };
    for (const auto& c : cases) {
        root = fixture_root(c.tree);
        host::SystemVolumes volumes{};
        // The call must return 1. Names are compared in the order of the first count entries, so
        // each expected list is ordered.
        ASSERT_EQ(host::operations.system_volumes(&volumes), 1) << c.tree;
        std::vector<std::string> names(volumes.names, volumes.names + volumes.count);
        EXPECT_EQ(names, c.disks) << c.tree;
    }
}

// With no tree at all, array 1 isn't counted as a system array. The hook fires exactly once, and
// the failure text names mountinfo, the first file the host misses.
TEST_F(LinuxHostTest, MissingTreeCantTell) {
    root = fixture_root("no_such_tree");
    EXPECT_EQ(is_system_array(1), 0);
    EXPECT_EQ(undetermined_calls, 1);
    EXPECT_NE(std::string(linux_host::last_failure()).find("mountinfo"), std::string::npos);
}

TEST_F(LinuxHostTest, ScsiAddressOfADisk) {
    root = fixture_root("same_target_other_channel");
    host::ScsiAddress address{};
    // Disk 8:0 resolves to port 0, path 1, target 1, lun 0.
    ASSERT_EQ(linux_host::volume_scsi_address(root.c_str(), "8:0", &address), 1);
    EXPECT_EQ(address.port_number, 0);
    EXPECT_EQ(address.path_id, 1);
    EXPECT_EQ(address.target_id, 1);
    EXPECT_EQ(address.lun, 0);
    // Each of these must return 0: a partition, a drive-letter name, trailing characters after the
    // numbers, and an NVMe device number.
    for (const char* volume : {"8:1", "C:", "8:0x", "259:0"}) {  // a partition has no device link
        EXPECT_EQ(linux_host::volume_scsi_address(root.c_str(), volume, &address), 0) << volume;
    }
    // An inquiry with no buffer and zero room returns 0.
    EXPECT_EQ(linux_host::scsi_port_inquiry_data(root.c_str(), 0, nullptr, 0, nullptr), 0);
}

// Only a loaded module with a version file returns 1. Otherwise the buffer holds "not loaded" or
// "Unknown", and names with a path, a wildcard or an empty stem get "Unknown".
TEST_F(LinuxHostTest, ModuleVersions) {
    root = fixture_root("root_on_partition");
    const struct {
        const char* file;
        int result;
        const char* version;
    } cases[] = {
        {"qzraid.sys", 1, "4.2.1"},
        {"tdraid.sys", 0, "not loaded"},
        {"tdraid-x.sys", 0, "Unknown"},  // loaded, without a version file
        {"../qzraid.sys", 0, "Unknown"},
        {"qz*.sys", 0, "Unknown"},
        {".sys", 0, "Unknown"},
    };
    for (const auto& c : cases) {
        // Starts as "x" so the test proves the fallback text is written rather than left
        // untouched.
        char version[32] = "x";
        EXPECT_EQ(linux_host::module_version(root.c_str(), c.file, version, sizeof version),
                  c.result)
            << c.file;
        EXPECT_STREQ(version, c.version) << c.file;
    }
    // A 4-byte buffer still returns 1 and keeps three characters plus the terminator, so "4.2.1"
    // becomes "4.2".
    char small[4];
    EXPECT_EQ(linux_host::module_version(root.c_str(), "qzraid.sys", small, sizeof small), 1);
    EXPECT_STREQ(small, "4.2");
}

}  // namespace
