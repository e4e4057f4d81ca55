// Read-only questions over a ConfigSnapshot. Disks are found by `number`
// among slots 0..disk_count-1 ("Core" slots never match); arrays by the
// `number` of layout 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "model/snapshot.h"

// A count of the snapshot (or of a list) limited to its table's room; a
// negative count is 0.
int clamp_count(int count, int room);

// Exact comparison of a fixed-width text field with a word, never reading
// past the field even when it lacks its terminating NUL: the word and its
// NUL against as many characters of the field, which for a word written
// in the code is a compare of a known size, made in place.
template <size_t N>
bool field_is(const char (&field)[N], const char* word) {
    const size_t length = strlen(word);
    return length < N && memcmp(field, word, length + 1) == 0;
}

// The controller core's own record among the disk slots.
inline bool is_core_slot(const DiskRecord& disk) { return field_is(disk.type, "Core"); }

// What "*" selects. Every array's number in snapshot order, at most `room`;
// returns the count.
int all_array_numbers(const ConfigSnapshot* s, int* numbers, int room);
// Every non-Core disk record's number, from the first record to the last
// or backwards, at most `room`; returns the count.
int all_disk_numbers(const ConfigSnapshot* s, bool backwards, int* numbers, int room);

int find_disk_index(const ConfigSnapshot* s, int disk_number);

// find_disk_index for a listing that looks up many disks: the snapshot's
// slots are walked once, and each look-up of a number from 0 to
// kNumbers - 1 is then one read. (Other numbers are looked up as before.)
// The snapshot must not change while it is in use.
class DiskSlots {
public:
    explicit DiskSlots(const ConfigSnapshot* s);
    int find(int disk_number) const {
        if (disk_number >= 0 && disk_number < kNumbers) return slot_[disk_number];
        return find_disk_index(s_, disk_number);
    }

private:
    static constexpr int kNumbers = 64;
    const ConfigSnapshot* s_;
    int8_t slot_[kNumbers];  // -1: none
};
int find_disk_index_checked(const ConfigSnapshot* s, int disk_number);
int find_array_index(const ConfigSnapshot* s, int array_number);
int array_number_by_id(const ConfigSnapshot* s, uint64_t id);
int is_member(const ConfigSnapshot* s, int array_number, int disk_number);
int is_failed_member(const ConfigSnapshot* s, int array_number, int disk_number);
int is_dedicated_spare(const ConfigSnapshot* s, int array_number, int disk_number);
int is_global_spare(const ConfigSnapshot* s, int disk_number);
int task_active(const ConfigSnapshot* s, int array_number);
int task_is_check(const ConfigSnapshot* s, int array_number);
int task_is_check_bitmap(const ConfigSnapshot* s, int array_number);
int is_hidden(const ConfigSnapshot* s, int array_number);
int is_redundant(const ConfigSnapshot* s, int array_number);
int any_layout_offline(const ConfigSnapshot* s, int array_number);
int is_normal(const ConfigSnapshot* s, int array_number);
int is_redundant_type(const char* raid_type);
int is_parity_or_striped_mirror(const char* raid_type);

// Number of element slots of a layout that hold members:
// first_count x second_count, at most kMaxElements; 0 when either
// dimension is zero or negative.
int layout_element_count(const ArrayLayout* layout);

constexpr size_t kSizeTextRoom = 32;
// Writes "%0.1fMB/GB/TB" for a size in units of 1048576 bytes.
void size_text_from_mb(uint64_t size_mb, char* text /* kSizeTextRoom */);
// 1 when every listed disk's free space (in 1000000-byte units) reaches
// `minimum_mb`; prints the spare message for the first that doesn't.
int spare_size_check(const ConfigSnapshot* s, const int* disks, int count, uint64_t minimum_mb);
