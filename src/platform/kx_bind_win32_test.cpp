// The Windows binding: the one error line for a library that doesn't load
// or lacks a function, and the host that goes with the bound library.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/kx_api.h"
#include "sim/exports/exports.h"
#include "support/scoped_fakes.h"

namespace {

// Sets $QZADM_LIBRARY for the test's life, and puts the table and host back.
class BindingTest : public ::testing::Test {
protected:
    ~BindingTest() override { _putenv_s("QZADM_LIBRARY", ""); }
    std::string bind(const std::string& library, int* result) {
        _putenv_s("QZADM_LIBRARY", library.c_str());
        char error[512] = {};
        *result = bind_management_library(error, sizeof error);
        return error;
    }
    ScopedLibrary library_;
    ScopedHost host_;
};

std::string beside_this_test(const char* name) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string directory = path;
    return directory.substr(0, directory.find_last_of('\\') + 1) + name;
}

TEST_F(BindingTest, MissingLibraryGivesOneErrorLine) {
    int bound = -1;
    std::string error = bind("C:\\nonexistent\\qz_none.dll", &bound);
    EXPECT_EQ(bound, 0);
    const std::string start = "Error: could not load management library <C:\\nonexistent\\qz_none.dll>: ";
    EXPECT_EQ(error.rfind(start, 0), 0u) << error;
    EXPECT_GT(error.size(), start.size() + 1) << "the system's reason follows";
    EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
}

TEST_F(BindingTest, LibraryWithoutTheFunctionsNamesTheFirstMissing) {
    int bound = -1;
    std::string error = bind("ws2_32.dll", &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(error, "Error: management library <ws2_32.dll> lacks the function "
                     "KX_APIGetCoreInstances\n");
}

TEST_F(BindingTest, LoadedSimulatorBringsTheSimulatedHost) {
    int bound = -1;
    std::string error = bind(beside_this_test("qz_vbdll.dll"), &bound);
    ASSERT_EQ(bound, 1) << error;
    // The simulated host names the Windows system directory of its scenario
    // host, whatever the machine's own is.
    char directory[64] = {};
    host::operations.system_directory(directory, sizeof directory);
    EXPECT_STREQ(directory, "C:\\Windows\\System32");
    EXPECT_NE(kx_library.KX_APIGetCoreInstances, &::KX_APIGetCoreInstances)
        << "the functions come from the loaded DLL, not the built-in simulator";
}

TEST_F(BindingTest, NoLibraryNamedLoadsTheInstalledDll) {
    // qz_vbdll.dll sits beside this test, where LoadLibraryA looks first.
    int bound = -1;
    std::string error = bind("", &bound);
    ASSERT_EQ(bound, 1) << error;
    EXPECT_NE(kx_library.KX_APIGetCoreInstances, &::KX_APIGetCoreInstances);
}

}  // namespace
