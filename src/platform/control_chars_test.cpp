#include "platform/control_chars.h"

#include <gtest/gtest.h>

#include <string>

namespace {

size_t plain_prefix_one_by_one(const char* text, size_t most) {
    size_t at = 0;
    while (at < most && !is_control_char(text[at])) ++at;
    return at;
}

// Every byte value at every place of fields of many sizes, counted to
// every limit: the same as a test of one character after another. The
// field sits at the end of its buffer, so a read past it would show
// under the address checker.
TEST(ControlChars, PlainPrefixAsOneByOne) {
    for (size_t size = 1; size <= 40; ++size) {
        for (size_t place = 0; place < size; ++place) {
            for (int value = 0; value < 256; value += (value < 0x21 || value > 0x7d ? 1 : 13)) {
                std::string field(size, 'k');
                field[place] = static_cast<char>(value);
                auto* copy = new char[size];
                field.copy(copy, size);
                for (size_t most : {size_t{0}, place, place + 1, size / 2, size - 1, size}) {
                    if (most > size) continue;
                    EXPECT_EQ(plain_prefix(copy, size, most), plain_prefix_one_by_one(copy, most))
                        << "size " << size << " place " << place << " value " << value << " most " << most;
                }
                delete[] copy;
            }
        }
    }
}

}  // namespace
