#include "platform/read_only_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

char writable_text[] = "%d writable";

// Only a text that can never change counts: a format built in writable
// memory at an address used again must still be checked by its characters.
TEST(ReadOnlyText, OnlyConstantsCount) {
    char on_stack[16];
    strcpy(on_stack, "%d stack");
    const std::unique_ptr<char[]> on_heap(new char[16]);
    strcpy(on_heap.get(), "%d heap");
    const struct {
        const char* what;
        const char* text;
        bool read_only;
    } cases[] = {
        {"literal", "%d literal", true},
        {"writable static", writable_text, false},
        {"stack", on_stack, false},
        {"heap", on_heap.get(), false},
        {"null", nullptr, false},
    };
    for (const auto& c : cases) EXPECT_EQ(in_read_only_text(c.text), c.read_only) << c.what;
}

}  // namespace
