/*
 * Tests write_file_atomically in a fresh directory under /tmp that each test removes afterwards.
 * entries() counts the names in that directory, so a count of one shows that no temporary file was
 * left beside the target. The cases are replacing a file with a new mode, a missing directory or a
 * plain file in a directory's place, and a target that the rename cannot replace.
 */
#include "platform/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class OutputFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qz_output_file_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    size_t entries() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }
    std::string dir_;
};

TEST_F(OutputFile, ReplacesTheFileWithItsModeAndLeavesNothingElse) {
    std::string error;
    ASSERT_EQ(write_file_atomically(dir_.c_str(), "x.prom", "old\n", 4, 0600, &error), 1) << error;
    ASSERT_EQ(write_file_atomically(dir_.c_str(), "x.prom", "new\n", 4, 0644, &error), 1) << error;
    std::stringstream text;
    text << std::ifstream(dir_ + "/x.prom").rdbuf();
    EXPECT_EQ(text.str(), "new\n");
    struct stat info {};
    ASSERT_EQ(stat((dir_ + "/x.prom").c_str(), &info), 0);
    // Masking with 07777 keeps only the permission bits; the second call's 0644 replaced the first
    // call's 0600.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(OutputFile, AMissingOrUnusableDirectoryIsOneReasonAndNoFile) {
    std::ofstream(dir_ + "/plain") << "a file, not a directory";
    for (const std::string& directory : {dir_ + "/missing", dir_ + "/plain"}) {
        std::string error;
        EXPECT_EQ(write_file_atomically(directory.c_str(), "x.prom", "a", 1, 0644, &error), 0);
        // rfind from position 0 checks that the reason starts with the full target path.
        EXPECT_EQ(error.rfind("cannot write " + directory + "/x.prom: ", 0), 0u) << error;
    }
    // The one entry is the file named plain, so neither call left anything behind.
    EXPECT_EQ(entries(), 1u);
}

TEST_F(OutputFile, ATargetThatCannotBeReplacedLeavesNoTemporaryFile) {
    fs::create_directory(dir_ + "/x.prom");  // rename over a directory fails
    std::ofstream(dir_ + "/x.prom/inside") << "keeps the directory from being empty";
    std::string error;
    EXPECT_EQ(write_file_atomically(dir_.c_str(), "x.prom", "a", 1, 0644, &error), 0);
    EXPECT_NE(error.find("cannot write"), std::string::npos);
    // The one entry is the x.prom directory itself.
    EXPECT_EQ(entries(), 1u);
}

}  // namespace
