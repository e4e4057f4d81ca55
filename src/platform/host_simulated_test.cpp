// The simulated host, answered from a scenario file, and the native host
// of a POSIX system, which has none of the Windows facts.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host.h"
#include "platform/host_select.h"
#include "platform/inquiry.h"
#include "platform/system_array.h"
#include "sim/exports/exports.h"
#include "support/scoped_fakes.h"

namespace {

class SimulatedHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = getenv("QZADM_SIM_STATE");
        had_old_ = old != nullptr;
        if (had_old_) old_ = old;
        char name[] = "/tmp/qzadm_host_posix_XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = name;
        setenv("QZADM_SIM_STATE", path_.c_str(), 1);
        host::use_simulated_host(&QZSIM_HostInterface);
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

    std::string read_back() const {
        std::string text;
        FILE* f = fopen(path_.c_str(), "r");
        if (f == nullptr) return text;
        char chunk[512];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
        fclose(f);
        return text;
    }

private:
    ScopedHost host_;
    std::string path_;
    std::string old_;
    bool had_old_ = false;
};

// The same decoding as on Windows runs over the reply the layer builds.
TEST_F(SimulatedHostTest, SystemArrayDetection) {
    struct Case {
        const char* name;
        int system_array;
        bool fails;
        int answers[5];  // is_system_array(0) .. is_system_array(4)
    };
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

TEST_F(SimulatedHostTest, SystemDirectoryLikeTheWindowsCall) {
    char path[256];
    EXPECT_EQ(host::operations.system_directory(path, sizeof path), 19u);
    EXPECT_STREQ(path, "C:\\Windows\\System32");

    memcpy(path, "untouched", 10);
    EXPECT_EQ(host::operations.system_directory(path, 19), 20u);  // no room for the terminator
    EXPECT_STREQ(path, "untouched");
    EXPECT_EQ(host::operations.system_directory(path, 20), 19u);
}

TEST_F(SimulatedHostTest, OnlyTheSystemVolumeAndItsPortExist) {
    scenario(2, false);
    host::ScsiAddress address{};
    EXPECT_EQ(host::operations.volume_scsi_address("D:", &address), 0);
    ASSERT_EQ(host::operations.volume_scsi_address("C:", &address), 1);

    uint8_t reply[kInquiryReplyRoom];
    size_t returned = 0;
    EXPECT_EQ(host::operations.scsi_port_inquiry_data(address.port_number + 1, reply, sizeof reply, &returned),
              0);
    ASSERT_EQ(host::operations.scsi_port_inquiry_data(address.port_number, reply, sizeof reply, &returned), 1);
    EXPECT_EQ(find_array_in_inquiry_data(reply, returned, address.path_id, address.target_id,
                                         address.lun),
              2);
    // A reply that doesn't fit the room fails the request.
    EXPECT_EQ(host::operations.scsi_port_inquiry_data(address.port_number, reply, 60, &returned), 0);
}

TEST_F(SimulatedHostTest, FileProductVersion) {
    scenario(0, false);
    char version[16];
    EXPECT_EQ(host::operations.file_product_version("C:\\Windows\\System32\\drivers", "qzraid.sys", version,
                                         sizeof version),
              1);
    EXPECT_STREQ(version, "5.2.0.17");
    // Installed without a version, and not installed.
    EXPECT_EQ(host::operations.file_product_version("C:\\Windows\\System32\\drivers", "tdraid.sys", version,
                                         sizeof version),
              0);
    EXPECT_STREQ(version, "Unknown");
    EXPECT_EQ(host::operations.file_product_version("C:\\Windows\\System32\\drivers", "other.sys", version,
                                         sizeof version),
              0);
    EXPECT_STREQ(version, "Unknown");
    // A version longer than the room is cut to fit.
    char small[4];
    EXPECT_EQ(host::operations.file_product_version("C:\\Windows\\System32\\drivers", "qzraid.sys", small,
                                         sizeof small),
              1);
    EXPECT_STREQ(small, "5.2");
}

// Started programs are carried out and recorded in the scenario, so tests
// can see what follow mode started.
TEST_F(SimulatedHostTest, StartedProgramIsRecorded) {
    scenario(0, false);
    const char* arguments[] = {"/bin/true", "event 7", nullptr};
    char reason[128] = "";
    EXPECT_EQ(host::operations.start_program("/bin/true", arguments, nullptr, 60, reason,
                                             sizeof reason),
              1);
    nlohmann::json doc = nlohmann::json::parse(read_back());
    EXPECT_EQ(doc["programs"], nlohmann::json::parse(
                                   R"([{"path": "/bin/true", "arguments": ["/bin/true", "event 7"]}])"));
    host::operations.tend_programs();
}

// Without the simulated controller there is no system directory, no
// Windows volume and no RAID driver device; the rest comes from the Linux
// layer (linux_host_posix_test.cpp).
TEST(NativeHostTest, WindowsFactsAreAbsent) {
    char text[64];
    host::ScsiAddress address{};
    const uint8_t record[44] = {};
    EXPECT_EQ(host::kNativeHost.system_directory(text, sizeof text), 0u);
    EXPECT_EQ(host::kNativeHost.volume_scsi_address("C:", &address), 0);
    EXPECT_EQ(host::kNativeHost.write_event_log(record, sizeof record), 0);
}

}  // namespace
