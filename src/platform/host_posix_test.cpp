// The hosted layer, answered from a scenario file of the simulated host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host.h"
#include "platform/inquiry.h"
#include "platform/system_array.h"

namespace {

// Each test runs with QZADM_SIM_STATE naming a fresh, empty temporary file, and the variable's
// earlier value, or its absence, comes back afterwards, so tests neither share scenarios nor
// change the environment.
class HostPosixTest : public ::testing::Test {
protected:
    void SetUp() override {
        // getenv's pointer may not survive the later setenv, so the value is copied into old_
        // first.
        const char* old = getenv("QZADM_SIM_STATE");
        had_old_ = old != nullptr;
        if (had_old_) old_ = old;
        // mkstemp rewrites the XXXXXX in place, so the name must be a writable array.
        char name[] = "/tmp/qzadm_host_posix_XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        // Only the name is needed; scenario() reopens the file by path.
        close(fd);
        path_ = name;
        setenv("QZADM_SIM_STATE", path_.c_str(), 1);
    }
    void TearDown() override {
        unlink(path_.c_str());
        if (had_old_) {
            setenv("QZADM_SIM_STATE", old_.c_str(), 1);
        } else {
            unsetenv("QZADM_SIM_STATE");
        }
    }
    // A host whose RAID driver presents arrays 1, 2 and 3 (one group whose
    // configuration text holds them).
    void scenario(int system_array, bool fails) {
        // Mode "w" truncates, so each call replaces the previous scenario rather than adding to
        // it; the detection test relies on this when it rewrites the file for every case.
        FILE* f = fopen(path_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fprintf(f,
                "{\"format\": 1, \"system_array\": %d, \"platform_fails\": %s,\n"
                " \"drivers\": {\"qzraid.sys\": \"5.2.0.17\", \"tdraid.sys\": \"\"},\n"
                " \"groups\": [{\"group_id\": 1, \"config_text\":\n"
                "   \"LD: 0 HD: 1 Done: LD: 1 HD: 2 Done: LD: 2 HD: 3 Done:\"}]}\n",
                system_array, fails ? "true" : "false");
        fclose(f);
    }

private:
    std::string path_;
    std::string old_;
    bool had_old_ = false;
};

// The same decoding as on Windows runs over the reply the layer builds.
TEST_F(HostPosixTest, SystemArrayDetection) {
    struct Case {
        const char* name;
        int system_array;
        bool fails;
        int answers[5];  // is_system_array(0) .. is_system_array(4)
    };
    // Array 0 takes the answer when no array holds the system. Array 4 isn't among the presented 1
    // to 3, so it answers like a plain disk. A failing platform answers 0 everywhere.
    const Case cases[] = {
        {"system on array 3", 3, false, {0, 0, 0, 1, 0}},
        {"system on array 1", 1, false, {0, 1, 0, 0, 0}},
        {"system on a plain disk", 0, false, {1, 0, 0, 0, 0}},
        {"system on an array the driver doesn't present", 4, false, {1, 0, 0, 0, 0}},
        {"platform fails", 3, true, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        scenario(c.system_array, c.fails);
        for (int number = 0; number < 5; ++number) {
            EXPECT_EQ(is_system_array(number), c.answers[number]) << c.name << ", array " << number;
        }
    }
}

TEST_F(HostPosixTest, SystemDirectoryLikeTheWindowsCall) {
    char path[256];
    // 19 is the length of C:\Windows\System32 without its terminator.
    EXPECT_EQ(host::system_directory(path, sizeof path), 19u);
    EXPECT_STREQ(path, "C:\\Windows\\System32");

    // The 10 bytes include the terminator of the nine-letter word, so a write into the buffer
    // would show.
    memcpy(path, "untouched", 10);
    // A room of 19 is one short, so the call returns the 20 bytes it needs and writes nothing.
    EXPECT_EQ(host::system_directory(path, 19), 20u);  // no room for the terminator
    EXPECT_STREQ(path, "untouched");
    EXPECT_EQ(host::system_directory(path, 20), 19u);
}

TEST_F(HostPosixTest, OnlyTheSystemVolumeAndItsPortExist) {
    scenario(2, false);
    host::ScsiAddress address{};
    EXPECT_EQ(host::volume_scsi_address("D:", &address), 0);
    ASSERT_EQ(host::volume_scsi_address("C:", &address), 1);

    uint8_t reply[kInquiryReplyRoom];
    size_t returned = 0;
    // Only the system volume's port answers; the next port number has no adapter.
    EXPECT_EQ(host::scsi_port_inquiry_data(address.port_number + 1, reply, sizeof reply, &returned),
              0);
    ASSERT_EQ(host::scsi_port_inquiry_data(address.port_number, reply, sizeof reply, &returned), 1);
    // The system array in this scenario is 2, so decoding the volume's path, target and lun finds
    // array 2.
    EXPECT_EQ(find_array_in_inquiry_data(reply, returned, address.path_id, address.target_id,
                                         address.lun),
              2);
    // A reply that doesn't fit the room fails the request.
    EXPECT_EQ(host::scsi_port_inquiry_data(address.port_number, reply, 60, &returned), 0);
}

TEST_F(HostPosixTest, FileProductVersion) {
    scenario(0, false);
    char version[16];
    EXPECT_EQ(host::file_product_version("C:\\Windows\\System32\\drivers", "qzraid.sys", version,
                                         sizeof version),
              1);
    EXPECT_STREQ(version, "5.2.0.17");
    // Installed without a version, and not installed.
    EXPECT_EQ(host::file_product_version("C:\\Windows\\System32\\drivers", "tdraid.sys", version,
                                         sizeof version),
              0);
    // A failed lookup still leaves "Unknown" in the buffer.
    EXPECT_STREQ(version, "Unknown");
    EXPECT_EQ(host::file_product_version("C:\\Windows\\System32\\drivers", "other.sys", version,
                                         sizeof version),
              0);
    EXPECT_STREQ(version, "Unknown");
    // A version longer than the room is cut to fit.
    char small[4];
    EXPECT_EQ(host::file_product_version("C:\\Windows\\System32\\drivers", "qzraid.sys", small,
                                         sizeof small),
              1);
    // A room of 4 keeps three characters and the terminator.
    EXPECT_STREQ(small, "5.2");
}

}  // namespace
