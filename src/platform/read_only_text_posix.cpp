#include "platform/read_only_text.h"

#include <link.h>

#include <cstdint>

namespace {

// A constant of this module: the segment that holds it holds the module's
// other constants too, the formats of its listings among them.
const char kProbe[] = "read-only";

struct Range {
    uintptr_t start = 0;
    uintptr_t end = 0;  // start == end: none found
    bool looked_up = false;
};

Range read_only;

// Takes the loaded segment of a module that isn't writable and holds the
// probe; stops the walk there.
int find_probe_segment(dl_phdr_info* info, size_t, void* data) {
    Range* range = static_cast<Range*>(data);
    const uintptr_t probe = reinterpret_cast<uintptr_t>(kProbe);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0) continue;
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        const uintptr_t end = start + segment.p_memsz;
        if (probe >= start && probe < end) {
            range->start = start;
            range->end = end;
            return 1;
        }
    }
    return 0;
}

}  // namespace

bool in_read_only_text(const char* text) {
    if (!read_only.looked_up) {
        dl_iterate_phdr(find_probe_segment, &read_only);
        read_only.looked_up = true;
    }
    const uintptr_t address = reinterpret_cast<uintptr_t>(text);
    return address >= read_only.start && address < read_only.end;
}
