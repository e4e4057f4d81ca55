// The version resource reader against driver files built with windres
// (tests/windows/drivers, built into the "drivers" directory beside this
// test), and the version report on the native Windows host, which reads
// the RAID driver that the test run installs into system32\drivers.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/version_resource.h"
#include "report/version_report.h"
#include "support/capture_output.h"
#include "support/scoped_fakes.h"

namespace {

std::string test_drivers_directory() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string directory = path;
    return directory.substr(0, directory.find_last_of('\\')) + "\\drivers";
}

struct ResourceCase {
    const char* file;
    const char* version;  // null: the file has no product version
};

TEST(VersionResource, ProductVersionOfEachResourceLayout) {
    const ResourceCase cases[] = {
        {"translated.sys", "7.1.4 (German)"},    // the translation table's code wins
        {"windows_codepage.sys", "3.2.1252"},    // ProductName under 040904E4
        {"unicode_default.sys", "3.2.1200"},     // neither: 040904B0
        {"spaced_name.sys", "2.0 spaced"},       // only "Product Version"
        {"both_names.sys", "2.1 plain"},         // "ProductVersion" first
        {"no_product_version.sys", nullptr},     // an empty value is none
        {"missing.sys", nullptr},                // no such file
    };
    const std::string directory = test_drivers_directory();
    for (const ResourceCase& c : cases) {
        SCOPED_TRACE(c.file);
        char version[64] = "untouched";
        int found = winver::read_product_version((directory + "\\" + c.file).c_str(), version,
                                                 sizeof version);
        EXPECT_EQ(found, c.version != nullptr ? 1 : 0);
        if (c.version != nullptr) {
            EXPECT_STREQ(version, c.version);
        }
    }
}

TEST(VersionResource, ExecutableWithoutResourceHasNone) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);  // this test has no VERSIONINFO
    char version[64] = "untouched";
    EXPECT_EQ(winver::read_product_version(path, version, sizeof version), 0);
    EXPECT_STREQ(version, "untouched");
}

TEST(VersionResource, LongVersionIsCutToTheRoom) {
    char version[4];
    const std::string path = test_drivers_directory() + "\\translated.sys";
    EXPECT_EQ(winver::read_product_version(path.c_str(), version, sizeof version), 1);
    EXPECT_STREQ(version, "7.1");
}

struct SearchCase {
    const char* directory_suffix;
    const char* pattern;
    int found;
    const char* version;
};

TEST(VersionResource, SearchTakesTheFirstFileWithAVersion) {
    const SearchCase cases[] = {
        {"", "both_names.sys", 1, "2.1 plain"},
        {"\\", "both_names.sys", 1, "2.1 plain"},  // no doubled separator
        {"", "no_product_version.sys", 0, "Unknown"},
        {"", "nothing_matches*.sys", 0, "Unknown"},
        {"\\no_such_directory", "*.sys", 0, "Unknown"},
        {"", "windows_*.sys", 1, "3.2.1252"},
        {"", "no_product_version.sys", 0, "Unknown"},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(std::string(c.directory_suffix) + " " + c.pattern);
        const std::string directory = test_drivers_directory() + c.directory_suffix;
        char version[64] = "untouched";
        EXPECT_EQ(winver::file_product_version(directory.c_str(), c.pattern, version,
                                               sizeof version),
                  c.found);
        EXPECT_STREQ(version, c.version);
    }
}

TEST(Wow64Redirection, LookedUpAtRunTimeAndSkippedWhereAbsent) {
    // A module without the function, and no module at all: nothing is called.
    EXPECT_EQ(winver::set_wow64_redirection(0, "ws2_32.dll"), 0);
    EXPECT_EQ(winver::set_wow64_redirection(0, "qz_no_such_module.dll"), 0);
    // kernel32 has it on 64-bit Windows (a 64-bit process is never
    // redirected, so the call changes nothing here).
    EXPECT_EQ(winver::set_wow64_redirection(0), 1);
    EXPECT_EQ(winver::set_wow64_redirection(1), 1);
}

TEST(VersionReport, NativeHostReadsTheInstalledDriver) {
    ScopedHost host;
    *host.operator->() = host::kNativeHost;
    reset_versions_shown();
    CaptureOutput output;
    print_version_report();
    reset_versions_shown();
    // qzraid.sys is installed in the prefix's drivers directory, tdraid.sys
    // is not, so its line is left out.
    EXPECT_EQ(output.text(), std::string("<VERSIONS>\n\nqzadm:  ") + kToolVersion +
                                 "\nqzraid: 6.2.0.17\n");
}

}  // namespace
