// The layout file reader on arbitrary text: it never fails but with a
// message whose place lies within the text, and whatever it reads, the
// layout written out again reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "layout/layout_current.h"
#include "layout/layout_reader.h"

namespace {

int lines_of(const std::string& text) {
    int lines = 1;
    for (char c : text) lines += c == '\n';
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    DeclaredLayout spec;
    LayoutError error;
    if (!read_layout_text(text, &spec, &error)) {
        if (error.message.empty() || error.place.line > lines_of(text)) abort();
        return 0;
    }
    const std::string written = layout_text(spec);
    DeclaredLayout again;
    if (!read_layout_text(written, &again, &error) || layout_text(again) != written) abort();
    return 0;
}
