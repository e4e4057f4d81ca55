/*
 * Turns fields of a snapshot's disk and array records into the words and numbers the listings
 * print. Stored words are mapped to the listing's own, port and feature bits are tested in a fixed
 * order, and ids and percentages are formatted.
 */
#include "stat/stat_words.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "model/queries.h"
#include "report/smart_report.h"

uint64_t sector_bytes(uint64_t sectors) {
    // The top-bit test comes before the overflow test, so such a count gives 0. Above UINT64_MAX /
    // 512 the product would wrap, so it saturates: 2^62 sectors returns UINT64_MAX.
    if ((sectors >> 63) != 0) return 0;
    if (sectors > UINT64_MAX / 512) return UINT64_MAX;
    return sectors * 512;
}

std::string disk_state_word(const DiskRecord& disk) {
    if (field_is(disk.state, "SMART_Error")) return "SmartErr";
    return field_text(disk.state);
}

std::string disk_type_word(const DiskRecord& disk) {
    if (field_is(disk.type, "Unknown")) return "New";
    return field_text(disk.type);
}

const char* disk_port_type(const DiskRecord& disk) {
    // The first bit that matches wins, so a port with both the SAS and SATA bits reads "SAS".
    if (disk.port_type & kPortSas) return "SAS";
    if (disk.port_type & kPortSataNcq) return "SATA-II/NCQ";
    if (disk.port_type & kPortSata) return "SATA";
    return "";
}

const char* disk_port_speed(const DiskRecord& disk) {
    if (disk.port_type & kPort1_5Gb) return "1.5Gb/s";
    if (disk.port_type & kPort3Gb) return "3Gb/sec";
    return "";
}

const char* disk_cache_word(const DiskRecord& disk) {
    static const char* const kWords[] = {"NC", "W", "R", "RW"};
    // The masked bits index a table of four words, so the mask must leave only values 0 to 3.
    return kWords[disk.features & kFeatureCacheBits];
}

bool task_running(const ArrayLayout& layout) {
    return layout.task_type[0] != '\0' && !field_is(layout.task_type, "NOT_ACTIVE");
}

const char* smart_summary_word(SmartSummary summary) {
    switch (summary) {
        case SmartSummary::kOk: return "ok";
        case SmartSummary::kThresholdExceeded: return "threshold_exceeded";
        case SmartSummary::kNotAvailable: break;
    }
    return "not_available";
}

int linked_array_number(const ConfigSnapshot& s, uint64_t id) {
    // Id 0 is never looked up, and a lookup result of 0 or less also gives 0.
    if (id == 0) return 0;
    const int number = array_number_by_id(&s, id);
    return number > 0 ? number : 0;
}

double task_percent_rounded(float percent) {
    if (!std::isfinite(percent)) return 0;
    // Rounds half away from zero: 42.125f becomes 4212.5, rounds to 4213, and gives 42.13.
    return std::round(static_cast<double>(percent) * 100) / 100;
}

std::string hex_id_text(uint64_t id) {
    char text[24];
    snprintf(text, sizeof text, "0x%016" PRIx64, id);
    return text;
}

bool array_has_spare(const ConfigSnapshot& s, const ArrayLayout& layout) {
    if (layout.spare_count > 0) return true;
    // Only the slots up to the clamped disk count are scanned, and a global spare counts only
    // outside the core slots and when it is not FAILED.
    for (int d = 0; d < clamp_count(s.disk_count, kMaxDiskSlots); ++d)
        if (!is_core_slot(s.disks[d]) && s.disks[d].global_spare && !field_is(s.disks[d].state, "FAILED"))
            return true;
    return false;
}

std::string smart_attribute_word(uint8_t id) {
    std::string name = smart_attribute_name(id);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}
