/*
 * Tests the create command end to end against fakes of the three library calls it makes. Each test
 * sets configuration text and answers in the global fake, runs create_command on an argument list,
 * and compares the printed output, the result and every recorded argument of the two calls. SetUp
 * installs the fakes in kx_library and resets the fake and the OS size limit for every test; the
 * table-driven tests reset the fake again for each case. kMessageCases fixes the text of each
 * refusal and shows which rule wins when several are broken; the other tests check how levels,
 * settings, ids and sizes reach the library.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

#include "array/raid_levels.h"
#include "support/capture_output.h"
#include "array/create.h"
#include "array/delete.h"
#include "manage/manage.h"
#include "cli/entry.h"
#include "model/config_parser.h"
#include "platform/kx_api.h"
#include "support/scoped_fakes.h"

namespace {

// ---- A small configuration text ------------------------------------------

std::string disk_record(int pd, const char* type, int number, uint64_t id, uint64_t free_sectors) {
    // Builds one physical-disk record. pd is the record's position, number is the disk number the
    // command line uses (written to NM, HD and SN), and free_sectors goes to both LS and TS.
    char text[512];
    snprintf(text, sizeof text,
             "PD: %d TY: %s ST: NORMAL ID: 0x%" PRIx64 " NM: DISK_%d CD: 0 CH: %d RT: 0 HD: %d "
             "FE: 0x7 GS: N SI: 0x100000000 LS: 0x%" PRIx64 " TS: 0x%" PRIx64
             " MO: M SN: S%d FW: F PT: 0x1 ",
             pd, type, id, number, pd, number, free_sectors, free_sectors, number);
    return text;
}

// Builds one array record in which only the position, the number and the ID vary; the ID is what a
// -pid value is checked against.
std::string array_record(int ld, int number, uint64_t id) {
    char text[512];
    snprintf(text, sizeof text,
             "LD: %d ST: NORMAL ID: 0x%" PRIx64 " NM: ARRAY_%d OSN: x RT: 0 HD: %d "
             "SI: 0x100000 1ST: 1 2ND: 1 CA: RW TY: RAID0 GE: 0x0 TPST: x TPSI: x TPC: 0.0 "
             "TP: 0 TTY: NOT_ACTIVE TST: x DS: 0 PRE: 0 AT: 0x0 RC: 0 CF: 0x0 CT: 0x0 DP: none "
             "LE: 0 RT: 0 HD: 1 ID: 0x1001 SO: 0x0 SS: 0x0 DO: 0x0 DS: 0x0 ",
             ld, id, number, number);
    return text;
}

constexpr uint64_t kPlentySectors = 0x100000000ull;  // 2199023 million bytes
constexpr uint64_t kSmallSectors = 0x200000;         // 1073 million bytes
// The ID of the default configuration's array; "-pid abcdef0123456789" is refused as already in
// use.
constexpr uint64_t kUsedId = 0xabcdef0123456789ull;

// Disks 1..20 (disk 20 small), a "Core" entry numbered 30, an uninitialised
// disk 21, and one array whose id is kUsedId.
std::string default_config() {
    // Only the default configuration begins with this record; the other two start straight with
    // disks. All three end with "Done:".
    std::string text = "CD: 0 CN: C CSN: 0x1 BB: B MX: 0x0 NP: 8 VI: 0x1 DI: 0x2 ";
    // Position 19 is disk 20, the only small disk, which the spare_too_small case uses as a spare.
    for (int pd = 0; pd < 20; ++pd) {
        text += disk_record(pd, "Disk", pd + 1, 0x1000 + pd + 1,
                            pd == 19 ? kSmallSectors : kPlentySectors);
    }
    // The Core entry, numbered 30, has no free space; "-d *" leaves it out and "-d 30" reports it
    // as not found.
    text += disk_record(20, "Core", 30, 0x9999, 0);
    text += disk_record(21, "Unknown", 21, 0x2021, kPlentySectors);
    text += array_record(0, 1, kUsedId);
    return text + "Done:";
}

// Four usable disks and the Core entry, with no arrays. Here "-d *" selects exactly disks 1 to 4,
// so a spare given first is bound to overlap the list.
std::string small_config() {
    std::string text;
    for (int pd = 0; pd < 4; ++pd) {
        text += disk_record(pd, "Disk", pd + 1, 0x1000 + pd + 1, kPlentySectors);
    }
    text += disk_record(4, "Core", 30, 0x9999, 0);
    return text + "Done:";
}

// One disk and eight arrays reach kMaxArraysPerGroup, so every run over this configuration stops
// before any switch is read.
std::string eight_arrays_config() {
    std::string text = disk_record(0, "Disk", 1, 0x1001, kPlentySectors);
    for (int a = 0; a < 8; ++a) text += array_record(a, a + 1, 0x5000 + a);
    return text + "Done:";
}

// ---- Fake library ----------------------------------------------------------

struct InfoCall {
    // Every argument of KX_ApiGetCreateInfo, in order. Unnamed ones keep their position as their
    // name (a5 is the fifth), so a test can pin the constants create passes.
    ControllerGroup* group;
    int type_code, disk_count, spare_count, a5, a6, a7, a8, set_count, disks_per_set;
    std::vector<std::string> disk_names, spare_names;
    int a13, a14, d_spare, a16, a17, a18;
};
// The same for KX_ApiCreateLogicalDevice, except that the output buffer is kept only as whether
// one was passed.
struct CreateCall {
    ControllerGroup* group;
    int type_code, disk_count, spare_count;
    uint32_t cache_mode, flags, size_low, size_high;
    int set_count, disks_per_set;
    std::vector<std::string> disk_names, spare_names;
    std::string name;
    int name_length, priority, a16, d_spare;
    uint32_t id_low, id_high;
    int a20;
    bool has_output;
};

// State shared by the fakes and the tests: the configuration returned to the command, the results
// and maximum the fakes answer with, and the calls recorded so far. A result of 1 lets a run go
// through and 0 makes the call fail.
struct Fake {
    std::string config;
    int info_result = 1;
    uint64_t max_mb = 1000000;
    int create_result = 1;
    std::vector<InfoCall> info_calls;
    std::vector<CreateCall> create_calls;
};
Fake fake;

// Reads count NUL-terminated names spaced kNameSlotWidth apart, the layout create passes. A count
// of 0 reads nothing, so an empty spare table is never touched.
std::vector<std::string> slot_names(const char* slots, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.emplace_back(slots + i * kNameSlotWidth);
    return names;
}

// Ignores the group and the other arguments. snprintf cuts the text to the buffer's size.
int fake_config_string(ControllerGroup*, char* buffer, int size, int, int, int) {
    snprintf(buffer, static_cast<size_t>(size), "%s", fake.config.c_str());
    return 1;
}

int fake_create_info(ControllerGroup* g, int type_code, int disk_count, int spare_count, int a5,
                     int a6, int a7, int a8, int set_count, int disks_per_set,
                     const char* disk_names, const char* spare_names, int a13, int a14,
                     int d_spare, int a16, int a17, int a18, void* info168) {
    // The call is recorded before the answer, so a call that fails still counts.
    fake.info_calls.push_back({g, type_code, disk_count, spare_count, a5, a6, a7, a8, set_count,
                               disks_per_set, slot_names(disk_names, disk_count),
                               slot_names(spare_names, spare_count), a13, a14, d_spare, a16, a17,
                               a18});
    // The maximum sits little-endian at byte 20; the bytes around it are
    // noise that must not leak into it.
    auto* bytes = static_cast<unsigned char*>(info168);
    memset(bytes, 0xEE, 168);
    // Example: a max_mb of 1000 writes 0xE8, 0x03 and then six zero bytes at offsets 20 to 27.
    for (int b = 0; b < 8; ++b) bytes[20 + b] = static_cast<unsigned char>(fake.max_mb >> (8 * b));
    return fake.info_result;
}

int fake_create(ControllerGroup* g, int type_code, int disk_count, int spare_count,
                uint32_t cache_mode, uint32_t flags, uint32_t size_low, uint32_t size_high,
                int set_count, int disks_per_set, const char* disk_names, const char* spare_names,
                const char* name, int name_length, int priority, int a16, int d_spare,
                uint32_t id_low, uint32_t id_high, int a20, char* out132) {
    // Writes all 132 bytes, the size of the kCreateOutputBytes buffer that create passes.
    if (out132 != nullptr) {
        memset(out132, 'x', 131);
        out132[131] = '\0';
    }
    // A null name is recorded as "(null)", so it cannot be mistaken for the empty name of an
    // unnamed array.
    fake.create_calls.push_back({g, type_code, disk_count, spare_count, cache_mode, flags, size_low,
                                 size_high, set_count, disks_per_set,
                                 slot_names(disk_names, disk_count),
                                 slot_names(spare_names, spare_count), name ? name : "(null)",
                                 name_length, priority, a16, d_spare, id_low, id_high, a20,
                                 out132 != nullptr});
    return fake.create_result;
}

class CreateTest : public ::testing::Test {
protected:
    // The host's limit is saved before the default is set, so TearDown can restore it after tests
    // that change it.
    void SetUp() override {
        saved_limit_ = os_size_limit_mb;
        fake = Fake{};
        fake.config = default_config();
        // The fakes are installed in the library table before any run reads it.
        kx_library.KX_ApiGetCoreConfigString = fake_config_string;
        kx_library.KX_ApiGetCreateInfo = fake_create_info;
        kx_library.KX_ApiCreateLogicalDevice = fake_create;
        os_size_limit_mb = kDefaultOsSizeLimitMb;
    }
    void TearDown() override { os_size_limit_mb = saved_limit_; }

    // Runs the command on `args`; returns its result, output in `out`.
    int run(const std::vector<std::string>& args, std::string* out) {
        // The copies give argv the mutable char* it needs. The count leaves out the trailing null,
        // and no command name is included, because create_command takes the arguments behind its
        // switch.
        std::vector<std::string> copies = args;
        std::vector<char*> argv;
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Output is captured only while the command runs.
        CaptureOutput capture;
        const int result = create_command(&g_snapshot, static_cast<int>(args.size()), argv.data());
        *out = capture.text();
        return result;
    }

private:
    ScopedFakes fakes_;
    uint32_t saved_limit_ = 0;
};

// Decimal strings from first to last inclusive; empty when first is greater than last.
std::vector<std::string> numbers(int first, int last) {
    std::vector<std::string> list;
    for (int n = first; n <= last; ++n) list.push_back(std::to_string(n));
    return list;
}

// Takes the left list by value and appends to it, so Args{"-r5", "-d"} + numbers(1, 17) builds one
// list.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using Args = std::vector<std::string>;

// Picks which configuration text a message case runs over.
enum Config { kDefault, kSmall, kEightArrays };

// One run: its arguments, the exact output, the result (1 success, 0 failure), the expected number
// of create calls, and the fake's configuration and answers. The defaults are the default
// configuration, success and a maximum of 1000000 MB.
struct MessageCase {
    const char* name;
    Args args;
    std::string output;
    int result;
    int creates;  // create calls expected
    Config config = kDefault;
    int info_result = 1;
    uint64_t max_mb = 1000000;
    int create_result = 1;
};

// 32 characters is one past the name limit and 31 exactly at it; name_long_escape adds a control
// character to the 32 so that the character rule fires first.
const std::string k32 = std::string(32, 'n');
const std::string k31 = std::string(31, 'n');

// Every rule's message, and that the first broken rule is the one shown.
const std::vector<MessageCase> kMessageCases = {
    // Array limit, before any option is looked at.
    {"eight_arrays", {"-r5", "-d", "1", "2", "3", "-ms"}, "error, maximum of 8 arrays allowed\n", 0, 0, kEightArrays},
    {"eight_arrays_bad_switch", {"-bogus"}, "error, maximum of 8 arrays allowed\n", 0, 0, kEightArrays},
    // Switches.
    {"duplicate_level", {"-r5", "-r5"}, "duplicate argument <-r5>\n", 0, 0},
    {"duplicate_long_form", {"-r5", "--raid5"}, "duplicate argument <--raid5>\n", 0, 0},
    {"two_levels", {"-r5", "-r1"}, "multiple raid levels specified\n", 0, 0},
    {"unknown_switch", {"-r5", "-bogus"}, "parse error <-bogus>\n", 0, 0},
    // -sub
    {"sub_missing", {"-r10n", "-sub"}, "missing submember\n", 0, 0},
    {"sub_empty", {"-r10n", "-sub", ""}, "missing submember\n", 0, 0},
    {"sub_not_number", {"-r10n", "-sub", "x"}, "sub memeber, bad argument <x>\n", 0, 0},
    // -sp
    {"spare_missing", {"-r1", "-sp"}, "no spare disk argument\n", 0, 0},
    {"spare_none_taken", {"-r1", "-sp", "-d", "1", "2"}, "missing spare drives\n", 0, 0},
    {"spare_trailing_letters", {"-r1", "-sp", "1a"}, "spare disk, bad argument <1a>\n", 0, 0},
    {"spare_three_digits", {"-r1", "-sp", "100"}, "spare disk, bad argument <100>\n", 0, 0},
    {"spare_twice", {"-r1", "-sp", "3", "3"}, "error, duplicate disk 3\n", 0, 0},
    {"spare_after_disk", {"-r1", "-d", "1", "2", "-sp", "2"}, "error, duplicate disk 2\n", 0, 0},
    {"disk_after_spare", {"-r1", "-sp", "2", "-d", "1", "2"}, "error, duplicate disk 2\n", 0, 0},
    {"fifth_spare", {"-r5", "-sp", "4", "5", "6", "7", "8"}, "parse error <8>\n", 0, 0},
    {"spare_not_initialised", {"-r1", "-d", "1", "2", "-sp", "21"},
     "Uninitialized disk or disk with Unknown status found, Disk 21\nspare disk 21 not present\n", 0, 0},
    // -d
    {"disk_missing", {"-r5", "-d"}, "no disk argument\n", 0, 0},
    {"disk_first_not_number", {"-r5", "-d", "-s", "10"}, "parse error <-s>\n", 0, 0},
    {"disk_list_ends_at_word", {"-r5", "-d", "1", "x"}, "parse error <x>\n", 0, 0},
    {"disk_three_digits", {"-r5", "-d", "1", "123"}, "disk, bad argument <123>\n", 0, 0},
    {"disk_negative", {"-r5", "-d", "1", "-2"}, "disk, bad argument <-2>\n", 0, 0},
    {"disk_twice", {"-r5", "-d", "1", "2", "1"}, "duplicate disk 1\n", 0, 0},
    {"disks_not_found", {"-r5", "-d", "1", "50", "30", "51"},
     "disk 50 not found\ndisk 30 not found\ndisk 51 not found\n", 0, 0},
    {"spare_not_found_at_disk_list", {"-r5", "-sp", "40", "-d", "1", "2", "3"}, "disk 40 not found\n", 0, 0},
    {"all_disks_with_uninitialised", {"-l", "-d", "*"},
     "Uninitialized disk or disk with Unknown status found, Disk 21\n", 0, 0},
    // -s
    {"size_missing", {"-r5", "-d", "1", "2", "3", "-s"}, "no size argument\n", 0, 0},
    {"size_letters", {"-r5", "-s", "12a"}, "invalid size argument\n", 0, 0},
    {"size_negative", {"-r5", "-s", "-5"}, "invalid size argument\n", 0, 0},
    {"size_empty", {"-r5", "-s", ""}, "missing array size\n", 0, 0},
    {"size_zero", {"-r5", "-s", "0"}, "size cannot be 0 or negative\n", 0, 0},
    {"size_eleven_zeros", {"-r5", "-s", "00000000000"}, "size cannot be 0 or negative\n", 0, 0},
    {"size_reads_negative", {"-r5", "-s", "18446744073709551615"}, "size cannot be 0 or negative\n", 0, 0},
    {"size_eleven_digits", {"-r5", "-s", "12345678901"}, "array size, bad argument <12345678901>\n", 0, 0},
    {"size_above_limit", {"-r5", "-d", "1", "2", "3", "-s", "3000000"},
     "size too large, setting to OS limit 2097119MB\ncreated successfully\n", 1, 1, kDefault, 1, 3000000},
    // -ca
    {"cache_missing", {"-r5", "-ca"}, "missing cache options <nc,r,w,rw>\n", 0, 0},
    {"cache_bad", {"-r5", "-ca", "RW"}, "cache option not one of <nc,r,w,rw>\n", 0, 0},
    // -n
    {"name_missing", {"-r5", "-n"}, "missing array name\n", 0, 0},
    {"name_32", {"-r5", "-n", k32}, "array name limited to 31 characters <" + k32 + ">\n", 0, 0},
    {"name_comma", {"-r5", "-n", "a,b"}, "characters ^()|=, are not allowed in name string\n", 0, 0},
    {"name_caret", {"-r5", "-n", "a^b"}, "characters ^()|=, are not allowed in name string\n", 0, 0},
    {"name_escape", {"-r5", "-n", "\x1b[31mRED\a"}, "control characters are not allowed in name string\n", 0, 0},
    {"name_delete", {"-r5", "-n", "a\x7f"}, "control characters are not allowed in name string\n", 0, 0},
    {"name_tab", {"-r5", "-n", "a\tb"}, "control characters are not allowed in name string\n", 0, 0},
    // refused before the length message could echo it
    {"name_long_escape", {"-r5", "-n", k32 + "\x1b"}, "control characters are not allowed in name string\n", 0, 0},
    // -p
    {"priority_missing", {"-r5", "-p"}, "missing task priority\n", 0, 0},
    {"priority_not_number", {"-r5", "-p", "x"}, "priority missing\n", 0, 0},
    {"priority_four_digits", {"-r5", "-p", "1000"}, "priority, bad argument <1000>\n", 0, 0},
    {"priority_zero", {"-r5", "-p", "0"}, "Priority must be between 1 and 10, with 10 being the highest\n", 0, 0},
    {"priority_eleven", {"-r5", "-p", "11"}, "Priority must be between 1 and 10, with 10 being the highest\n", 0, 0},
    // -pid
    {"id_missing", {"-r5", "-pid"}, "missing preferred id\n", 0, 0},
    {"id_not_hex", {"-r5", "-pid", "zz"}, "id missing, id is a 64bit hex number, exp (0xabcdef9871234748)\n", 0, 0},
    {"id_bad_digit", {"-r5", "-pid", "0xfg"}, "invalid hex number 0xfg\n", 0, 0},
    {"id_in_use", {"-r5", "-pid", "abcdef0123456789"}, "Id 0xabcdef0123456789 is already in use\n", 0, 0},
    {"id_seven_bits", {"-r5", "-pid", "0x7f"}, "--preferred-id 0x7f not unique enough\n", 0, 0},
    {"id_empty_reads_zero", {"-r5", "-pid", ""}, "--preferred-id 0x0 not unique enough\n", 0, 0},
    {"id_all_bits", {"-r5", "-pid", "0xffffffffffffffff"}, "--preferred-id 0xffffffffffffffff can not be -1\n", 0, 0},
    {"id_minus_one", {"-r5", "-pid", "-1"}, "--preferred-id 0xffffffffffffffff can not be -1\n", 0, 0},
    {"id_too_long_saturates", {"-r5", "-pid", "0x1ffffffffffffffff"}, "--preferred-id 0xffffffffffffffff can not be -1\n", 0, 0},
    // Level rules.
    {"no_level", {"-d", "1", "2"}, "error, no RAID type specified\n", 0, 0},
    {"none_listed", {"-r1"}, "no disks were selected, qzadm -C -? for help\n", 0, 0},
    {"linear_spare_before_priority", {"-l", "-d", "1", "-p", "5", "-sp", "2"}, "--spare-disk option not available for LINEAR\n", 0, 0},
    {"volume_priority", {"-v", "-d", "1", "-p", "5"}, "--priority option not available for VOLUME\n", 0, 0},
    {"linear_d_spare", {"-l", "-d", "1", "-ds"}, "--d-spare option not available for LINEAR\n", 0, 0},
    {"volume_sub", {"-v", "-d", "1", "-sub", "2"}, "--sub-member option not available for VOLUME\n", 0, 0},
    {"linear_no_sync_before_zero", {"-l", "-d", "1", "-ns", "-z"}, "--no-sync option not available for LINEAR\n", 0, 0},
    {"raid0_spare", {"-r0", "-d", "1", "2", "-sp", "3"}, "--spare-disk option not available for RAID0\n", 0, 0},
    {"raid0_no_sync", {"-r0", "-d", "1", "2", "-ns"}, "--no-sync option not available for RAID0\n", 0, 0},
    {"raid0_one_disk", {"-r0", "-d", "1"}, "RAID0 requires at least two drives\n", 0, 0},
    {"raid1_sub", {"-r1", "-d", "1", "2", "-sub", "2"}, "--sub-member option not available for RAID1\n", 0, 0},
    {"raid1_d_spare", {"-r1", "-d", "1", "2", "-ds"}, "--d-spare option not available for RAID1\n", 0, 0},
    {"raid1_three_disks", {"-r1", "-d", "1", "2", "3"}, "RAID1 requires 2 drives\n", 0, 0},
    {"raid1n_d_spare", {"-r1n", "-d", "1", "2", "3", "-ds"}, "--d-spare option not available for RAID1n\n", 0, 0},
    {"raid1n_two_disks", {"-r1n", "-d", "1", "2"}, "RAID1n requires 3 or more drives\n", 0, 0},
    {"raid1n_seventeen", Args{"-r1n", "-d"} + numbers(1, 17), "RAID1n is limited to 16 drives\n", 0, 0},
    {"raid10_d_spare_five", {"-r10", "-ds", "-d", "1", "2", "3", "4", "5"}, "--d-spare option requires at least 6 disks for RAID10\n", 0, 0},
    {"raid10_sub", {"-r10", "-d", "1", "2", "-sub", "2"}, "--sub-member option not available for RAID10\n", 0, 0},
    {"raid10_five", Args{"-r10", "-d"} + numbers(1, 5), "an even number of disks must be supplied\n", 0, 0},
    {"raid10n_d_spare", Args{"-r10n", "-ds", "-sub", "2", "-d"} + numbers(1, 8), "--d-spare option requires at least 9 disks for RAID10n\n", 0, 0},
    {"raid10n_no_sub", Args{"-r10n", "-d"} + numbers(1, 6), "sub-member must be 2 or greater for RAID10n\n", 0, 0},
    {"raid10n_sub_4", Args{"-r10n", "-sub", "4", "-d"} + numbers(1, 6), "number of disks not evenly divisible by sub count\n", 0, 0},
    {"raid10n_negative_sub", Args{"-r10n", "-sub", "-1", "-d"} + numbers(1, 6), "number of disks not evenly divisible by sub count\n", 0, 0},
    {"raid5_d_spare_first", {"-r5", "-ds", "-d", "1", "2"}, "--d-spare option requires at least 4 disks for RAID5\n", 0, 0},
    {"raid5_two", {"-r5", "-d", "1", "2"}, "must select at least 3 drives for a RAID5, qzadm -C -? for help\n", 0, 0},
    {"raid5_seventeen", Args{"-r5", "-d"} + numbers(1, 17), "RAID5 is limited to 16 drives, use RAID50, qzadm -C -? for help\n", 0, 0},
    {"raid5_sub", {"-r5", "-d", "1", "2", "3", "-sub", "3"}, "--sub-member option not available for RAID5\n", 0, 0},
    {"raid50_d_spare_first", Args{"-r50", "-ds", "-sub", "2", "-d"} + numbers(1, 6), "--d-spare option requires at least 8 disks for RAID50\n", 0, 0},
    {"raid50_five", Args{"-r50", "-sub", "5", "-d"} + numbers(1, 5), "must select at least 6 drives for a RAID50, qzadm -C -? for help\n", 0, 0},
    {"raid50_sub_2", Args{"-r50", "-sub", "2", "-d"} + numbers(1, 8), "--sub-member must be 3 or greater for RAID50\n", 0, 0},
    {"raid50_sub_3", Args{"-r50", "-sub", "3", "-d"} + numbers(1, 8), "number of disks not evenly divisible by sub count\n", 0, 0},
    // Spares against disks: only "-d *" after "-sp" gets here.
    {"spare_in_all_disks", {"-r5", "-sp", "3", "-d", "*"}, "spare disk 3 is in array disk list\n", 0, 0, kSmall},
    // Library answers and sizes.
    {"smart_errors", {"-r5", "-d", "1", "2", "3"}, "The command failed because one of the drives is displaying SMART errors\n", 0, 0, kDefault, 75},
    {"info_fails", {"-r5", "-d", "1", "2", "3"}, "error determining maximum possible size, check arguments\n", 0, 0, kDefault, 0},
    {"max_size_unclamped", {"-r5", "-d", "1", "2", "3", "-ms"}, "Max Possible Size: 3000000\n", 1, 0, kDefault, 1, 3000000},
    {"max_size_skips_conflicts", {"-r5", "-d", "1", "2", "3", "-ms", "-ns", "-z"}, "Max Possible Size: 1000\n", 1, 0, kDefault, 1, 1000},
    {"size_above_maximum", {"-r5", "-d", "1", "2", "3", "-s", "2000"}, "size of 2000 is larger than maximum possible size of 1000\n", 0, 0, kDefault, 1, 1000},
    {"maximum_49", {"-r5", "-d", "1", "2", "3"}, "there is insufficient free space (49MB) to create the requested array\n", 0, 0, kDefault, 1, 49},
    {"maximum_50", {"-r5", "-d", "1", "2", "3"}, "created successfully\n", 1, 1, kDefault, 1, 50},
    {"default_size_clamped", {"-r5", "-d", "1", "2", "3"}, "OS limitation, adjusting size down to 2097119MB\ncreated successfully\n", 1, 1, kDefault, 1, 3000000},
    {"spare_too_small", {"-r1", "-d", "1", "2", "-sp", "20", "-s", "2000"}, "Spare disk 20 is not large enough (Minimum size of 2.1GB required)\n", 0, 0},
    {"no_sync_and_zero", {"-r5", "-d", "1", "2", "3", "-ns", "-z"}, "--no-sync and --zero options can't both be specified\n", 0, 0},
    {"leave_data_and_zero", {"-r5", "-d", "1", "2", "3", "-led", "-z"}, "--leave-existing-data and --zero options can not be specified at the same time\n", 0, 0},
    {"create_fails", {"-r5", "-d", "1", "2", "3"}, "error creating array, check arguments\n", 0, 1, kDefault, 1, 1000000, 0},
    {"name_31_accepted", {"-r5", "-d", "1", "2", "3", "-n", k31}, "created successfully\n", 1, 1},
    {"raid10_two_disks", {"-r10", "-d", "1", "2"}, "created successfully\n", 1, 1},
};

// Several cases break more than one rule to show which is checked first.
// linear_spare_before_priority gets the spare message although -p 5 is also given,
// raid10_d_spare_five reports -ds before the odd count, and max_size_skips_conflicts prints the
// maximum with -ns and -z both given, making no create call.
TEST_F(CreateTest, MessagesInRuleOrder) {
    for (const MessageCase& c : kMessageCases) {
        // Resetting the fake clears the recorded calls and answers. The OS limit keeps the default
        // set in SetUp, which is the 2097119 MB in the expected output of the cases that get
        // clamped.
        fake = Fake{};
        fake.config = c.config == kSmall         ? small_config()
                      : c.config == kEightArrays ? eight_arrays_config()
                                                 : default_config();
        // maximum_49 and maximum_50 bracket kMinimumDefaultSizeMb: with no -s, a 49 MB maximum is
        // refused as too little free space, while 50 MB creates. size_above_maximum shows an
        // explicit -s of 2000 compared against a maximum of 1000.
        fake.info_result = c.info_result;
        fake.max_mb = c.max_mb;
        fake.create_result = c.create_result;
        std::string out;
        const int result = run(c.args, &out);
        // The output is compared whole, so a message from a later rule would fail the case; the
        // case name tags each failure.
        EXPECT_EQ(out, c.output) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
        // Refusals make no create call, while create_fails still makes exactly one before printing
        // its error.
        EXPECT_EQ(static_cast<int>(fake.create_calls.size()), c.creates) << c.name;
    }
}

TEST_F(CreateTest, HelpListsBothForms) {
    {
        CaptureOutput capture;
        print_create_help();
        const std::string out = capture.text();
        // rfind at position 0 tests that the text starts with the string: the help must open with
        // "qzadm -C".
        EXPECT_EQ(out.rfind("qzadm -C\n", 0), 0u) << out;
        for (const char* line : {
                 "       Long form:\n",
                 "              qzadm --create <raid_type> --disk <list> [--size <size_mb>]\n",
                 "                             [--sub-member <num>] [--spare-disk <list>] \n",
                 "                             [--no-sync] [--d-spare] [--cache <r,rw,w,nc>]\n",
                 "                             [--max-size] [--name \"name\"] [--priority <1..10>]\n",
                 "                             [--preferred-id <64bit_hex>][--zero][--scan-array]\n",
                 "                             [--controller-group <group number>]\n",
                 "       Short form:\n",
                 "              qzadm -C <raid_type> -d <list> [-s <size_mb>] [-sub <num>]\n",
                 "                       [-sp <list>] [-ns] [-ds] [-ca <r, rw, w, nc>] [-ms]\n",
                 "                       [-n \"name\"] [-p <1..10>] [-pid <64bit_hex>][-z][-sa][-cg <group number>]\n",
                 "qzadm -C --raid5 --disk *\n"}) {
            EXPECT_NE(out.find(line), std::string::npos) << line;
        }
    }
    // Printing help makes no size query.
    EXPECT_TRUE(fake.info_calls.empty());
}

// Type code and set layout of every level, as both calls receive them.
TEST_F(CreateTest, LevelsReachTheLibraryAsTypeAndLayout) {
    // The type code and set layout that both calls should receive for one argument list.
    struct Case {
        Args args;
        int type_code, disk_count, set_count, disks_per_set;
    } cases[] = {
        {{"-l", "-d", "1", "2", "3"}, kTypeConcatenation, 3, 3, 1},
        {{"-v", "-d", "4"}, kTypeConcatenation, 1, 1, 1},
        {{"-r0", "-d", "1", "2"}, kTypeStripeMirror, 2, 2, 1},
        {{"-r1", "-d", "1", "2"}, kTypeStripeMirror, 2, 1, 2},
        {{"-r1n", "-d", "1", "2", "3"}, kTypeStripeMirror, 3, 1, 3},
        {{"-r10", "-d", "1", "2"}, kTypeStripeMirror, 2, 1, 2},
        {Args{"-r10", "-d"} + numbers(1, 6), kTypeStripeMirror, 6, 3, 2},
        {Args{"-r10n", "-sub", "3", "-d"} + numbers(1, 6), kTypeStripeMirror, 6, 2, 3},
        {Args{"-r5", "-d"} + numbers(1, 16), kTypeParity, 16, 1, 16},
        {Args{"-r50", "-sub", "4", "-d"} + numbers(1, 8), kTypeParity, 8, 2, 4},
    };
    // LINEAR and RAID0 put one disk in each set, RAID1, RAID1n and RAID5 make one set of all their
    // disks, and RAID10 pairs them, so 6 disks give 3 sets of 2.
    for (const Case& c : cases) {
        // Only the recorded calls are cleared; the default configuration from SetUp serves every
        // case.
        fake.info_calls.clear();
        fake.create_calls.clear();
        std::string out;
        ASSERT_EQ(run(c.args, &out), 1) << out;
        ASSERT_EQ(fake.info_calls.size(), 1u);
        ASSERT_EQ(fake.create_calls.size(), 1u);
        const InfoCall& i = fake.info_calls[0];
        const CreateCall& k = fake.create_calls[0];
        // The two calls are built from the same request, so both must show the same type and
        // layout.
        EXPECT_EQ(i.type_code, c.type_code) << c.args[0];
        EXPECT_EQ(i.disk_count, c.disk_count) << c.args[0];
        EXPECT_EQ(i.set_count, c.set_count) << c.args[0];
        EXPECT_EQ(i.disks_per_set, c.disks_per_set) << c.args[0];
        EXPECT_EQ(k.type_code, c.type_code) << c.args[0];
        EXPECT_EQ(k.disk_count, c.disk_count) << c.args[0];
        EXPECT_EQ(k.set_count, c.set_count) << c.args[0];
        EXPECT_EQ(k.disks_per_set, c.disks_per_set) << c.args[0];
    }
}

TEST_F(CreateTest, FullArgumentListsOfBothCalls) {
    std::string out;
    // Disks and spares given out of order reach both calls in that order, unsorted: DISK_3,
    // DISK_1, DISK_2 and DISK_5, DISK_4.
    ASSERT_EQ(run({"-r5", "-d", "3", "1", "2", "-sp", "5", "4", "-s", "4000", "-ca", "r", "-n",
                   "data", "-p", "10", "-pid", "0xabcdef9871234748", "-sa", "-led"},
                  &out),
              1)
        << out;
    EXPECT_EQ(out, "created successfully\n");
    ASSERT_EQ(fake.info_calls.size(), 1u);
    const InfoCall& i = fake.info_calls[0];
    EXPECT_EQ(i.group, &g_groups[0]);
    EXPECT_EQ(i.spare_count, 2);
    EXPECT_EQ(i.disk_names, (std::vector<std::string>{"DISK_3", "DISK_1", "DISK_2"}));
    EXPECT_EQ(i.spare_names, (std::vector<std::string>{"DISK_5", "DISK_4"}));
    // Create passes 0 for each unnamed size-query argument except a18, which is 1; d_spare is 0
    // without -ds.
    EXPECT_EQ((std::vector<int>{i.a5, i.a6, i.a7, i.a8, i.a13, i.a14, i.d_spare, i.a16, i.a17, i.a18}),
              (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));

    ASSERT_EQ(fake.create_calls.size(), 1u);
    const CreateCall& k = fake.create_calls[0];
    EXPECT_EQ(k.group, &g_groups[0]);
    EXPECT_EQ(k.spare_count, 2);
    // "-ca r" gives the read-only cache mode.
    EXPECT_EQ(k.cache_mode, kCacheRead);
    EXPECT_EQ(k.flags, 0x4400u);
    EXPECT_EQ(k.size_low, 4000u);
    EXPECT_EQ(k.size_high, 0u);
    EXPECT_EQ(k.disk_names, i.disk_names);
    EXPECT_EQ(k.spare_names, i.spare_names);
    EXPECT_EQ(k.name, "data");
    EXPECT_EQ(k.name_length, 4);
    // -p 10, the highest priority, reaches the library as 1; SettingsReachTheCreateCall shows 1 as
    // 99, 2 as 90 and 9 as 20.
    EXPECT_EQ(k.priority, 1);
    EXPECT_EQ(k.a16, 0);
    EXPECT_EQ(k.d_spare, 0);
    // The preferred id is split into its low and high 32-bit words.
    EXPECT_EQ(k.id_low, 0x71234748u);
    EXPECT_EQ(k.id_high, 0xabcdef98u);
    EXPECT_EQ(k.a20, 0);
    // An output buffer is passed to the create call.
    EXPECT_TRUE(k.has_output);
}

// The settings that vary one argument of the create call each.
TEST_F(CreateTest, SettingsReachTheCreateCall) {
    struct Case {
        const char* name;
        Args args;
        uint32_t cache_mode, flags;
        int priority, d_spare;
        const char* array_name;
    } cases[] = {
        {"defaults", {}, kCacheReadWrite, 0, 0, 0, ""},
        {"cache_nc", {"-ca", "nc"}, 0, 0, 0, 0, ""},
        {"cache_w", {"-ca", "w"}, kCacheWrite, 0, 0, 0, ""},
        {"cache_rw", {"-ca", "rw"}, kCacheReadWrite, 0, 0, 0, ""},
        {"cache_wr", {"-ca", "wr"}, kCacheReadWrite, 0, 0, 0, ""},
        {"priority_1", {"-p", "1"}, kCacheReadWrite, 0, 99, 0, ""},
        {"priority_9", {"-p", "9"}, kCacheReadWrite, 0, 20, 0, ""},
        {"priority_2", {"-p", "2"}, kCacheReadWrite, 0, 90, 0, ""},
        {"no_sync", {"-ns"}, kCacheReadWrite, kCreateNoSync, 0, 0, ""},
        {"no_sync_scan", {"-ns", "-sa"}, kCacheReadWrite, kCreateNoSync | kCreateScanArray, 0, 0, ""},
        {"zero_scan", {"-z", "--scan-array"}, kCacheReadWrite, kCreateZero | kCreateScanArray, 0, 0, ""},
        {"d_spare", {"4", "-ds"}, kCacheReadWrite, 0, 0, 1, ""},
        {"empty_name", {"-n", ""}, kCacheReadWrite, 0, 0, 0, ""},
        {"name_31", {"-n", k31}, kCacheReadWrite, 0, 0, 0, k31.c_str()},
    };
    // Every case runs RAID5 over disks 1 to 3 plus its own arguments. The d_spare case adds disk 4
    // first, because RAID5 with -ds needs at least 4 disks.
    for (const Case& c : cases) {
        fake.create_calls.clear();
        fake.info_calls.clear();
        std::string out;
        ASSERT_EQ(run(Args{"-r5", "-d", "1", "2", "3"} + c.args, &out), 1) << c.name << ": " << out;
        ASSERT_EQ(fake.create_calls.size(), 1u) << c.name;
        const CreateCall& k = fake.create_calls[0];
        EXPECT_EQ(k.cache_mode, c.cache_mode) << c.name;
        EXPECT_EQ(k.flags, c.flags) << c.name;
        EXPECT_EQ(k.priority, c.priority) << c.name;
        EXPECT_EQ(k.d_spare, c.d_spare) << c.name;
        // -ds must reach the size query as well as the create call.
        EXPECT_EQ(fake.info_calls[0].d_spare, c.d_spare) << c.name;
        EXPECT_EQ(k.name, c.array_name) << c.name;
        EXPECT_EQ(k.name_length, static_cast<int>(strlen(c.array_name))) << c.name;
        // Without -pid both id words are 0.
        EXPECT_EQ(k.id_low, 0u) << c.name;
        EXPECT_EQ(k.id_high, 0u) << c.name;
    }
}

// Preferred ids at the bit-count limits, and sizes split into words.
TEST_F(CreateTest, IdsAndSizesSplitIntoWords) {
    // limit is the OS size limit set for the case.
    struct Case {
        Args extra;
        uint64_t max_mb;
        uint32_t limit;
        uint32_t size_low, size_high, id_low, id_high;
    } cases[] = {
        {{"-pid", "0xff"}, 1000, kDefaultOsSizeLimitMb, 1000, 0, 0xff, 0},
        {{"-pid", "FF00000000000000"}, 1000, kDefaultOsSizeLimitMb, 1000, 0, 0, 0xff000000u},
        {{"-pid", "0xfffffffffffffffe"}, 1000, kDefaultOsSizeLimitMb, 1000, 0, 0xfffffffeu, 0xffffffffu},
        {{"-s", "4294967295"}, 0x1FFFFFFFFull, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0},
    };
    // 0xff is accepted where 0x7f is refused, FF00000000000000 is accepted without a 0x prefix and
    // lands wholly in the high word, and 0xfffffffffffffffe is one below the all-ones id that is
    // refused. The size case raises the limit and the maximum so that 4294967295, the largest size
    // one word holds, is neither cut nor refused.
    for (const Case& c : cases) {
        fake.create_calls.clear();
        fake.max_mb = c.max_mb;
        // Set for each case; TearDown restores it.
        os_size_limit_mb = c.limit;
        std::string out;
        ASSERT_EQ(run(Args{"-r5", "-d", "1", "2", "3"} + c.extra, &out), 1) << c.extra[1] << out;
        ASSERT_EQ(fake.create_calls.size(), 1u);
        const CreateCall& k = fake.create_calls[0];
        EXPECT_EQ(k.size_low, c.size_low) << c.extra[1];
        EXPECT_EQ(k.size_high, c.size_high) << c.extra[1];
        EXPECT_EQ(k.id_low, c.id_low) << c.extra[1];
        EXPECT_EQ(k.id_high, c.id_high) << c.extra[1];
    }
}

TEST_F(CreateTest, AllDisksSkipsCoreAndKeepsSnapshotOrder) {
    fake.config = small_config();
    std::string out;
    // "-d *" over small_config takes disks 1 to 4 in snapshot order and leaves out the Core entry
    // numbered 30.
    ASSERT_EQ(run({"-r0", "-d", "*"}, &out), 1) << out;
    ASSERT_EQ(fake.info_calls.size(), 1u);
    EXPECT_EQ(fake.info_calls[0].disk_names,
              (std::vector<std::string>{"DISK_1", "DISK_2", "DISK_3", "DISK_4"}));
}

// Lists longer than their room end in a message, never past a table.
TEST_F(CreateTest, OverlongListsStayWithinTheirRoom) {
    // 65 two-digit numbers: 64 are taken (and looked for), the 65th is
    // then read as a switch.
    Args args = {"-r0", "-d"};
    std::string expected;
    // Numbers 10 to 74 make 65 entries, one more than kMaxCreateDisks.
    for (int n = 10; n < 75; ++n) {
        args.push_back(std::to_string(n));
        // 21 is an uninitialised disk, present all the same; 30 is "Core".
        if (n > 21 && n < 74) expected += "disk " + std::to_string(n) + " not found\n";
    }
    std::string out;
    // Disks 10 to 21 are present, so only 22 to 73 are reported, 52 messages in all. Nothing is
    // printed for 74, and the run fails.
    EXPECT_EQ(run(args, &out), 0);
    EXPECT_EQ(out, expected);
}

}  // namespace
