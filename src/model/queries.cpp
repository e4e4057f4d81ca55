// Read-only queries over a ConfigSnapshot.
//
// Counts in a snapshot are trusted only as far as the tables reach: every
// walk is limited to the table's room, so a snapshot built by hand (or one
// with layout dimensions that don't fit) can't lead a query outside it.
#include "model/queries.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "text/console.h"

namespace {

// Returns the first array whose layout 0 carries the number, or nullptr. Each array predicate
// below starts here, so an unknown number always gives 0.
const ArrayRecord* find_array(const ConfigSnapshot* s, int array_number) {
    int index = find_array_index(s, array_number);
    return index < 0 ? nullptr : &s->arrays[index];
}

// The layouts of an array that hold data: 0, 1 or 2.
int layout_count_of(const ArrayRecord& a) { return clamp_count(a.layout_count, kMaxLayouts); }

// Only the first layout_element_count slots are read. With failed_only, a matching element counts
// only when its error field is exactly "Fail", so "Failed" does not.
bool has_element(const ArrayLayout& l, int disk_number, bool failed_only) {
    int count = layout_element_count(&l);
    for (int i = 0; i < count; ++i) {
        const ElementRecord& e = l.elements[i];
        if (e.disk_number != disk_number) continue;
        if (!failed_only || field_is(e.error, "Fail")) return true;
    }
    return false;
}

// Returns 1 at the first data layout, of at most layout_count_of, that holds the disk. A missing
// array or a layout_count of 0 gives 0.
int element_query(const ConfigSnapshot* s, int array_number, int disk_number, bool failed_only) {
    const ArrayRecord* a = find_array(s, array_number);
    if (a == nullptr) return 0;
    for (int i = 0; i < layout_count_of(*a); ++i) {
        if (has_element(a->layouts[i], disk_number, failed_only)) return 1;
    }
    return 0;
}

bool text_is_one_of(const char* text, const char* const* words, size_t count) {
    if (text == nullptr) return false;
    for (size_t i = 0; i < count; ++i) {
        if (strcmp(text, words[i]) == 0) return true;
    }
    return false;
}

}  // namespace

// For example, -1 gives 0 and room + 5 gives room.
int clamp_count(int count, int room) {
    if (count < 0) return 0;
    return count > room ? room : count;
}

// A negative dimension means the layout has no elements; a grid larger
// than the element table is limited to the table.
int layout_element_count(const ArrayLayout* layout) {
    // Returning before the product keeps two negative dimensions, such as -2 x -3, from giving a
    // positive count.
    if (layout->first_count <= 0 || layout->second_count <= 0) return 0;
    // Widened to 64 bits so that INT_MAX x INT_MAX cannot overflow before the cap is applied.
    int64_t count = static_cast<int64_t>(layout->first_count) * layout->second_count;
    return count > kMaxElements ? kMaxElements : static_cast<int>(count);
}

// The first counted non-Core slot with the number wins, so a twin in a later slot is never
// returned. Slots past the clamped disk_count are never read.
int find_disk_index(const ConfigSnapshot* s, int disk_number) {
    int count = clamp_count(s->disk_count, kMaxDiskSlots);
    for (int i = 0; i < count; ++i) {
        const DiskRecord& d = s->disks[i];
        if (d.number == disk_number && !is_core_slot(d)) return i;
    }
    return -1;
}

// The memset sets every int8_t entry to -1. The reverse walk lets an earlier slot overwrite a
// later twin, so find() agrees with the first match of find_disk_index.
DiskSlots::DiskSlots(const ConfigSnapshot* s) : s_(s) {
    static_assert(kMaxDiskSlots <= INT8_MAX, "a slot fits the index");
    memset(slot_, -1, sizeof slot_);
    // Backwards, so that the first slot of a number is the one kept.
    for (int i = clamp_count(s->disk_count, kMaxDiskSlots) - 1; i >= 0; --i) {
        const DiskRecord& d = s->disks[i];
        // Numbers outside 0..kNumbers-1 are left out of the index, and find() scans for them
        // instead.
        if (d.number >= 0 && d.number < kNumbers && !is_core_slot(d))
            slot_[d.number] = static_cast<int8_t>(i);
    }
}

// Fails in two ways, each with its own message: no counted non-Core slot has the number, or that
// slot's type is anything other than exactly "Disk".
int find_disk_index_checked(const ConfigSnapshot* s, int disk_number) {
    int index = find_disk_index(s, disk_number);
    if (index < 0) {
        qz_printf("disk %d not present\n", disk_number);
        return -1;
    }
    if (!field_is(s->disks[index].type, "Disk")) {
        qz_printf("Uninitialized disk or disk with Unknown status found, Disk %d\n", disk_number);
        return -1;
    }
    return index;
}

// Only layout 0's number names an array; the number of a second layout never matches.
int find_array_index(const ConfigSnapshot* s, int array_number) {
    int count = clamp_count(s->array_count, kMaxArrays);
    for (int i = 0; i < count; ++i) {
        if (s->arrays[i].layouts[0].number == array_number) return i;
    }
    return -1;
}

// Searches layout 0 ids only and returns the array's number, not its index.
int array_number_by_id(const ConfigSnapshot* s, uint64_t id) {
    int count = clamp_count(s->array_count, kMaxArrays);
    for (int i = 0; i < count; ++i) {
        if (s->arrays[i].layouts[0].id == id) return s->arrays[i].layouts[0].number;
    }
    return -1;
}

int is_member(const ConfigSnapshot* s, int array_number, int disk_number) {
    return element_query(s, array_number, disk_number, false);
}

int is_failed_member(const ConfigSnapshot* s, int array_number, int disk_number) {
    return element_query(s, array_number, disk_number, true);
}

// Spares of every data layout count, each list capped at kMaxSpares, so a spare_count beyond the
// table reads only the table.
int is_dedicated_spare(const ConfigSnapshot* s, int array_number, int disk_number) {
    const ArrayRecord* a = find_array(s, array_number);
    if (a == nullptr) return 0;
    for (int i = 0; i < layout_count_of(*a); ++i) {
        const ArrayLayout& l = a->layouts[i];
        int count = clamp_count(l.spare_count, kMaxSpares);
        for (int j = 0; j < count; ++j) {
            if (l.spares[j].disk_number == disk_number) return 1;
        }
    }
    return 0;
}

// Goes through find_disk_index, so the global_spare flag of a Core slot is never read.
int is_global_spare(const ConfigSnapshot* s, int disk_number) {
    int index = find_disk_index(s, disk_number);
    return index >= 0 && s->disks[index].global_spare != 0 ? 1 : 0;
}

int task_active(const ConfigSnapshot* s, int array_number) {
    const ArrayRecord* a = find_array(s, array_number);
    // Any task text except exactly "NOT_ACTIVE" counts as active, including an empty or lower-case
    // one. Only layout 0's task is read.
    return a != nullptr && !field_is(a->layouts[0].task_type, "NOT_ACTIVE") ? 1 : 0;
}

// field_is compares the NUL too, so a "CHECK_BITMAP" task is not a "CHECK" here, and the reverse
// holds in task_is_check_bitmap.
int task_is_check(const ConfigSnapshot* s, int array_number) {
    const ArrayRecord* a = find_array(s, array_number);
    return a != nullptr && field_is(a->layouts[0].task_type, "CHECK") ? 1 : 0;
}

int task_is_check_bitmap(const ConfigSnapshot* s, int array_number) {
    const ArrayRecord* a = find_array(s, array_number);
    return a != nullptr && field_is(a->layouts[0].task_type, "CHECK_BITMAP") ? 1 : 0;
}

int is_hidden(const ConfigSnapshot* s, int array_number) {
    const ArrayRecord* a = find_array(s, array_number);
    return a != nullptr && (a->layouts[0].attributes & kAttrHidden) != 0 ? 1 : 0;
}

int is_redundant(const ConfigSnapshot* s, int array_number) {
    const ArrayRecord* a = find_array(s, array_number);
    if (a == nullptr) return 0;
    // The field may lack its NUL when built by hand; compare a bounded copy.
    char type[sizeof(ArrayLayout::raid_type) + 1] = {};
    memcpy(type, a->layouts[0].raid_type, sizeof(ArrayLayout::raid_type));
    return is_redundant_type(type);
}

// Looks at every data layout, unlike is_normal, which reads only layout 0. An array can therefore
// be off line and normal at once.
int any_layout_offline(const ConfigSnapshot* s, int array_number) {
    const ArrayRecord* a = find_array(s, array_number);
    if (a == nullptr) return 0;
    for (int i = 0; i < layout_count_of(*a); ++i) {
        if (field_is(a->layouts[i].state, "OFFLINE")) return 1;
    }
    return 0;
}

int is_normal(const ConfigSnapshot* s, int array_number) {
    const ArrayRecord* a = find_array(s, array_number);
    return a != nullptr && field_is(a->layouts[0].state, "NORMAL") ? 1 : 0;
}

// Exact, case-sensitive match against the listed names. A trailing blank, an empty text or null
// gives 0.
int is_redundant_type(const char* raid_type) {
    static const char* const kRedundant[] = {"RAID5", "RAID50", "RAID10", "RAID10N", "RAID1N", "RAID1"};
    return text_is_one_of(raid_type, kRedundant, std::size(kRedundant)) ? 1 : 0;
}

int is_parity_or_striped_mirror(const char* raid_type) {
    static const char* const kTypes[] = {"RAID5", "RAID50", "RAID10", "RAID10N"};
    return text_is_one_of(raid_type, kTypes, std::size(kTypes)) ? 1 : 0;
}

// Converts units of 1048576 bytes to decimal units of 1000000 bytes, then picks MB, GB or TB from
// the float value before printing. For example, 953 gives 999.3MB, while 954 gives 1000.3 and so
// prints 1.0GB.
void size_text_from_mb(uint64_t size_mb, char* text) {
    // Zero and every value with the top bit set print 0.0MB.
    if ((size_mb >> 63) != 0 || size_mb == 0) {
        snprintf(text, kSizeTextRoom, "0.0MB");
        return;
    }
    // The digits shown are those of the single-precision value.
    float x = static_cast<float>(static_cast<double>(size_mb) * 1048576.0 / 1000000.0);
    // The unit is chosen before printf rounds: 953674 gives x just under 1000000, which stays GB
    // and prints as 1000.0GB.
    if (x < 1000) {
        snprintf(text, kSizeTextRoom, "%0.1fMB", x);
    } else if (x < 1000000) {
        snprintf(text, kSizeTextRoom, "%0.1fGB", x / 1000);
    } else {
        snprintf(text, kSizeTextRoom, "%0.1fTB", x / 1000000);
    }
}

int spare_size_check(const ConfigSnapshot* s, const int* disks, int count, uint64_t minimum_mb) {
    // An empty or negative count passes with nothing checked or printed.
    if (count < 1) return 1;
    for (int i = 0; i < count; ++i) {
        int index = find_disk_index(s, disks[i]);
        // An absent disk fails at once with no message, and later disks are not checked.
        if (index < 0) return 0;
        // Whole millions of bytes: sectors x 512 / 1000000, i.e. x 8 / 15625,
        // computed in two parts so that no sector count can overflow it.
        uint64_t sectors = s->disks[index].free_sectors;
        // Example: 195313 sectors give 12 x 8 = 96 from the quotient plus 7813 x 8 / 15625 = 4
        // from the remainder, 100 in all.
        uint64_t size = sectors / 15625 * 8 + sectors % 15625 * 8 / 15625;
        if (size < minimum_mb) {
            char minimum_text[kSizeTextRoom];
            // The minimum is shown through size_text_from_mb, which reads it as 1048576-byte
            // units, so 100 prints as 104.9MB.
            size_text_from_mb(minimum_mb, minimum_text);
            qz_printf("Spare disk %d is not large enough (Minimum size of %s required)\n", disks[i],
                      minimum_text);
            return 0;
        }
    }
    return 1;
}

// Stops at room or at the clamped array count and returns how many numbers were written. Twins are
// copied as they are.
int all_array_numbers(const ConfigSnapshot* s, int* numbers, int room) {
    const int n = clamp_count(s->array_count, kMaxArrays);
    int count = 0;
    for (int i = 0; i < n && count < room; ++i) numbers[count++] = s->arrays[i].layouts[0].number;
    return count;
}

int all_disk_numbers(const ConfigSnapshot* s, bool backwards, int* numbers, int room) {
    const int n = clamp_count(s->disk_count, kMaxDiskSlots);
    int count = 0;
    for (int k = 0; k < n && count < room; ++k) {
        // When walking backwards, k maps to slot n - 1 - k. Core slots are skipped without using
        // up room, since count grows only for numbers written.
        const DiskRecord& disk = s->disks[backwards ? n - 1 - k : k];
        if (!is_core_slot(disk)) numbers[count++] = disk.number;
    }
    return count;
}
