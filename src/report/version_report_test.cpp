/*
 * Tests the version report against a fake host. The fixture swaps in fake host operations that
 * answer from the `drivers` map and `system_dir`, and that record in `directory_asked` the
 * directory each version lookup was given. Output goes to a memory stream that stands in for
 * qz_out, and printed() returns only what arrived since its previous call, so one test can check
 * several reports in turn. The versions-shown flag is cleared in both SetUp and TearDown, so no
 * test sees another test's first report.
 */
#include "report/version_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "text/console.h"
#include "platform/host.h"
#include "support/scoped_fakes.h"

namespace {

// Installed driver versions of the fake host, and the directories asked.
std::map<std::string, std::string> drivers;
std::string system_dir;
std::string directory_asked;

unsigned fake_system_directory(char* path, unsigned room) {
    // Writes at most room - 1 characters and a terminator, but returns the length of the whole
    // text whether it fitted or not.
    snprintf(path, room, "%s", system_dir.c_str());
    return static_cast<unsigned>(system_dir.size());
}

int fake_file_product_version(const char* directory, const char* file_name, char* version,
                              size_t room) {
    directory_asked = directory;
    // "Unknown" is written before the lookup, so a file missing from the map leaves that text and
    // returns 0.
    snprintf(version, room, "%s", "Unknown");
    auto found = drivers.find(file_name);
    if (found == drivers.end()) return 0;
    snprintf(version, room, "%s", found->second.c_str());
    return 1;
}

class VersionReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::operations.system_directory = fake_system_directory;
        host::operations.file_product_version = fake_file_product_version;
        drivers.clear();
        system_dir = "C:\\Windows\\System32";
        directory_asked.clear();
        reset_versions_shown();
        saved_out_ = qz_out;
        // open_memstream updates text_ and size_ only on fflush or fclose, which is why printed()
        // flushes before it reads.
        qz_out = open_memstream(&text_, &size_);
    }
    void TearDown() override {
        // The stream is closed before text_ is freed, because the stream may still write to that
        // buffer until it is closed.
        fclose(qz_out);
        qz_out = saved_out_;
        free(text_);
        reset_versions_shown();
    }
    // Everything printed since the last call.
    std::string printed() {
        fflush(qz_out);
        std::string all(text_, size_);
        // taken_ counts the bytes already returned, so each call yields only the new text.
        std::string fresh = all.substr(taken_);
        taken_ = all.size();
        return fresh;
    }

private:
    ScopedHost host_;
    FILE* saved_out_ = nullptr;
    char* text_ = nullptr;
    size_t size_ = 0;
    size_t taken_ = 0;
};

constexpr char kHead[] = "<VERSIONS>\n\nqzadm:  KX-411-2008175.1\n";

TEST_F(VersionReportTest, DriverLines) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> installed;
        std::string lines;
    };
    // The last two cases show that the check compares whole strings: "Unknown" alone is left out,
    // while "Unknown 2" differs under strcmp and so prints.
    const Case cases[] = {
        {"both drivers", {{"qzraid.sys", "5.2.0.17"}, {"tdraid.sys", "3.1.0.2"}},
         "qzraid: 5.2.0.17\ntdraid: 3.1.0.2\n"},
        {"without tdraid", {{"qzraid.sys", "5.2.0.17"}}, "qzraid: 5.2.0.17\n"},
        {"without either", {}, ""},
        {"a version reading Unknown is left out",
         {{"qzraid.sys", "Unknown"}, {"tdraid.sys", "3.1.0.2"}}, "tdraid: 3.1.0.2\n"},
        {"only a prefix of Unknown is printed",
         {{"qzraid.sys", "Unknown 2"}}, "qzraid: Unknown 2\n"},
    };
    for (const Case& c : cases) {
        drivers = c.installed;
        // Without this reset, only the first case would print driver lines, because the flag stays
        // set after any report.
        reset_versions_shown();
        print_version_report();
        EXPECT_EQ(printed(), kHead + c.lines) << c.name;
    }
}

TEST_F(VersionReportTest, LaterReportsPrintNoDriverLines) {
    drivers = {{"qzraid.sys", "5.2.0.17"}, {"tdraid.sys", "3.1.0.2"}};
    print_version_report();
    EXPECT_EQ(printed(), std::string(kHead) + "qzraid: 5.2.0.17\ntdraid: 3.1.0.2\n");
    print_version_report();
    // The first report set the flag, so this one prints only the head.
    EXPECT_EQ(printed(), kHead);
}

TEST_F(VersionReportTest, FirstReportWithoutDriversStillSetsTheFlag) {
    // No drivers are installed here, yet this report still sets the flag. The driver added next
    // therefore never shows, and both reports print the head alone.
    print_version_report();
    drivers = {{"qzraid.sys", "5.2.0.17"}};
    print_version_report();
    EXPECT_EQ(printed(), std::string(kHead) + kHead);
}

TEST_F(VersionReportTest, DriverProductVersionSearchesTheDriversDirectory) {
    drivers = {{"qzraid.sys", "5.2.0.17"}};
    char version[kProductVersionRoom];
    driver_product_version("qzraid.sys", version, sizeof version);
    EXPECT_STREQ(version, "5.2.0.17");
    EXPECT_EQ(directory_asked, "C:\\Windows\\System32\\drivers");

    driver_product_version("tdraid.sys", version, sizeof version);
    EXPECT_STREQ(version, "Unknown");

    // An empty system directory is replaced by a single blank, which gives " \drivers".
    system_dir = "";
    driver_product_version("qzraid.sys", version, sizeof version);
    EXPECT_EQ(directory_asked, " \\drivers");
}

// A system directory filling the whole room still gets its suffix whole.
TEST_F(VersionReportTest, LongSystemDirectoryKeepsTheSuffix) {
    // 255 characters fill the 256-byte directory room up to its terminator. The drivers buffer has
    // room for both parts, so the full "\drivers" suffix still follows.
    system_dir = std::string(255, 'x');
    char version[kProductVersionRoom];
    driver_product_version("qzraid.sys", version, sizeof version);
    EXPECT_EQ(directory_asked, std::string(255, 'x') + "\\drivers");
}

}  // namespace
