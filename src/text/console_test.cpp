// qz_printf against snprintf through streams of every kind of buffering:
// lines shorter and longer than the room a line is formatted in, and
// longer than the streams' buffers, must end up in the stream exactly,
// whole and in order.
#include "text/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Prints lines of growing length (some longer than the buffers below) to
// qz_out, and returns what they should be.
std::string print_lines() {
    std::string expected;
    char line[2048];
    for (int i = 0; i < 150; ++i) {
        const std::string word(static_cast<size_t>(i * 97 % 1500), static_cast<char>('a' + i % 26));
        qz_printf("%-4d %s|%7s|%x\n", i, word.c_str(), "size", i * 977);
        snprintf(line, sizeof line, "%-4d %s|%7s|%x\n", i, word.c_str(), "size", i * 977);
        expected += line;
        if (i % 10 == 0) {
            qz_printf("%5.1f%%\n", i / 4.0);
            snprintf(line, sizeof line, "%5.1f%%\n", i / 4.0);
            expected += line;
        }
    }
    return expected;
}

std::string read_back(FILE* file) {
    fflush(file);
    rewind(file);
    std::string all;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) all.append(chunk, n);
    return all;
}

TEST(Console, LinesComeOutWholeWhateverTheStreamsBuffering) {
    const struct {
        int mode;
        size_t size;  // 0: the C library's own buffer
    } streams[] = {{_IOFBF, 0}, {_IOFBF, 64}, {_IOFBF, 1000}, {_IOLBF, 256}, {_IONBF, 0}};
    for (const auto& stream : streams) {
        SCOPED_TRACE(testing::Message() << "mode " << stream.mode << " size " << stream.size);
        FILE* file = tmpfile();
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(setvbuf(file, nullptr, stream.mode, stream.size), 0);
        FILE* const saved = qz_out;
        qz_out = file;
        const std::string expected = print_lines();
        qz_out = saved;
        EXPECT_EQ(read_back(file), expected);
        fclose(file);
    }
}

}  // namespace
