// The simulated controller group in model mode: plain records loaded from
// the group's JSON object, the operations on them, and the rendering of the
// core configuration string.
//
// Disk space is derived, never stored: a disk's free and largest free
// extents come from the members that lie on it (every layout of every
// array), and a layout's capacity from its RAID level and its members.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qz_vbdll.h"
#include "sim/state/scenario.h"

namespace qzsim {

// Room of the tool's snapshot; a model that exceeds it is refused when the
// scenario is read, so every rendering can be parsed back whole.
constexpr int kModelMaxPdRecords = 33;  // PD numbers 0..32, the core's record included
constexpr int kModelMaxArrays = 256;
constexpr int kModelMaxMembers = 32;
constexpr int kModelMaxSpares = 32;
constexpr int kModelMaxControllers = 4;

struct SimController {
    int number = 0;
    std::string model = "QZ-8S300";
    std::string name = "QZ-8S300 SATA RAID Controller";  // CO: NM
    std::string bus = "PCI";
    std::string bios = "2.1.0.17";
    uint64_t serial = 0;
    uint64_t max_mb = 0x1FFFDF;
    int ports = 8;
    uint32_t vendor_id = 0x1D2A;
    uint32_t device_id = 0x0830;
    // Keys of the JSON record that the model doesn't know: null while
    // there are none (most records), so loading one allocates nothing.
    // Never an empty object, so that equal records compare equal.
    Json extra;
    friend bool operator==(const SimController&, const SimController&) = default;
};

struct SimDisk {
    int number = 0;         // HD: what users type
    std::string name;       // NM: device name the library calls use
    std::string type = "Disk";  // Disk, Unknown, Legacy
    std::string state = "NORMAL";
    uint64_t id = 0;
    int controller = 0;
    int channel = 0;
    int rt = 1;
    uint64_t size_sectors = 0;
    bool global_spare = false;
    bool write_cache = true;
    bool read_cache = true;
    bool smart_poll = false;
    bool power_management = false;
    bool acoustic_management = false;
    std::string model;
    std::string serial;
    std::string firmware;
    uint32_t port_type = 0x202;  // SATA-II/NCQ at 3Gb/s
    int blink_phase = 0;         // last blink phase code sent (kDiskBlinkFirst, kDiskBlinkSecond); 0 never
    int blink_count = 0;         // blink phase calls received
    Json extra;  // as SimController's
    friend bool operator==(const SimDisk&, const SimDisk&) = default;
};

struct SimMember {
    int disk = 0;             // disk number; a number no disk has renders as a missing member
    uint64_t offset = 0;      // start on the disk, sectors
    uint64_t size = 0;        // sectors used on the disk
    std::string error;        // "Fail" marks a failed member
    friend bool operator==(const SimMember&, const SimMember&) = default;
};

struct SimLayout {
    std::string raid_type = "RAID1";  // VOLUME, RAID0, RAID1, RAID1N, RAID10, RAID10N, RAID5, RAID50, LEGACY
    std::string state;                // empty: the array's state
    int first_count = 1;              // set count
    int second_count = 1;             // members per set
    std::vector<SimMember> members;   // set-major order
    uint64_t size_sectors = 0;        // 0: derived from the level and the members
    friend bool operator==(const SimLayout&, const SimLayout&) = default;
};

struct SimTask {
    std::string type;          // CREATE, CHECK, CHECK_BITMAP, TRANSFORM, RESTORE, COPY, REBUILD
    bool paused = false;
    int priority = 50;         // library scale, 1 (most urgent) .. 99
    int64_t start = 0;         // wall-clock second the current run began
    double elapsed = 0;        // seconds done before the current run (pauses)
    double duration = 3600;    // seconds the whole task takes
    int copy_from = 0;         // COPY: array numbers
    int copy_to = 0;
    bool unlink_when_done = false;  // COPY: the pair is unlinked when it ends
    bool linked = false;            // COPY: complete, the pair stays linked until removed
    friend bool operator==(const SimTask&, const SimTask&) = default;
};

struct SimArray {
    int number = 0;
    uint64_t id = 0;
    std::string name;          // NM: device name; default "LD<number>"
    std::string display_name;  // DP:
    std::string state = "NORMAL";
    std::string cache = "RW";
    bool hidden = false;
    bool scan = false;
    bool removed = false;      // taken off-line: out of the configuration until a rescan
    int lock_count = 0;
    int distributed_spare = 0;
    std::vector<int> spares;          // dedicated spares, disk numbers
    std::vector<SimLayout> layouts;   // 1, or 2 while a transform or restore runs
    std::optional<SimTask> task;
    Json extra;  // as SimController's
    friend bool operator==(const SimArray&, const SimArray&) = default;
};

struct SimModel {
    std::vector<SimController> controllers;
    std::vector<SimDisk> disks;
    std::vector<SimArray> arrays;
    uint64_t core_id = 0;          // the controller core's own PD record
    uint64_t seed = 1;             // state of the id generator
    uint32_t next_event_sequence = 1;
    // Device names of removed arrays: a controller never gives a name
    // twice, so a caller holding a stale name can't reach a newer array.
    std::vector<std::string> retired_names;
    // Loaded with Extras::kOwnKeys: it may be read, never saved.
    bool read_only = false;
    // Of a read-only model: whether a rebuild would start on it (see
    // rebuild.h), found once when it was loaded since it depends on the
    // model alone.
    bool rebuild_pending = false;
    friend bool operator==(const SimModel&, const SimModel&) = default;
};

// What a loaded record keeps of its JSON object besides the model's
// fields (`extra`): the whole record, with its keys in their places, for
// a model that is saved again; only the keys of its own for one that is
// only read, which is cheaper.
enum class Extras { kWhole, kOwnKeys };

// Loads the model keys of a group object. Returns "" or the reason the
// model is not valid. Tasks written with "started_ago" instead of "start"
// get their start from `now`; *normalised is set when that happened (the
// caller then writes the file back).
std::string load_model(const Json& group, int64_t now, SimModel* model, bool* normalised,
                       Extras extras = Extras::kWhole);

// The rules of loading, for readers that load models from other forms
// than a document. Each value rule is true with
// `*out` set when load_model takes the value for a key of that kind.
// The forms on a whole number take the value of a whole JSON number.
bool whole_value(const Json& v, int64_t lo, int64_t hi, int* out);
inline bool whole_value(int64_t v, int64_t lo, int64_t hi, int* out) {
    if (v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}
bool time_value(const Json& v, int64_t* out);     // seconds within kMaxSimSeconds of 0
bool time_value(int64_t v, int64_t* out);
bool seconds_value(const Json& v, double* out);   // 0 to kMaxSimSeconds
bool seconds_value(double v, double* out);
constexpr char kTextEnclosure = '^';  // encloses texts in the configuration text
bool model_text(std::string_view s);              // no kTextEnclosure
// The defaults that follow from a record's number, set once it is read.
// A reader that has read the other fields already tells which of them the
// record gave (`given`): those keep their values.
struct GivenFields {
    bool name = false, id = false, channel = false, serial = false;
};
void set_number_defaults(SimController* c, GivenFields given = {});
void set_number_defaults(SimDisk* d, GivenFields given = {});
void set_number_defaults(SimArray* a, GivenFields given = {});
constexpr uint64_t kDefaultCoreId = 0x2000001D2A000000ull;
// Members as the set layout says (1 to 32); a disk type the model knows.
bool layout_shape_ok(const SimLayout& l);
bool disk_type_ok(const SimDisk& d);
// The limits of a whole group: "" or the reason, as load_model words it.
std::string model_limits(const SimModel& model);

// Writes the model keys back into the group object; other keys stay.
void save_model(const SimModel& model, Json* group);

// Capacity of a layout in sectors, from its level and members.
uint64_t layout_capacity(const SimLayout& layout);

// Free space of a disk: all of it outside the members that lie on it.
// Disks that are not initialised ("Disk") have none.
struct DiskSpace {
    uint64_t free_sectors = 0;
    uint64_t largest_free_sectors = 0;
    uint64_t largest_free_offset = 0;  // start of the largest gap (the first of equal ones)
};
DiskSpace disk_space(const SimModel& model, const SimDisk& disk);
// disk_space of every disk, in the order of model.disks, in one pass.
std::vector<DiskSpace> disk_spaces(const SimModel& model);
// The same into `spaces`, which has room for every disk.
void disk_spaces(const SimModel& model, DiskSpace* spaces);

const SimDisk* find_disk(const SimModel& model, int number);
const SimDisk* find_disk_by_name(const SimModel& model, const char* name);
SimArray* find_array(SimModel& model, int number);
const SimArray* find_array(const SimModel& model, int number);
SimArray* find_array_by_name(SimModel& model, const char* name);

// The OS device name of a visible array: "Disk<k>", k counting the visible
// arrays of the group with smaller numbers (so the first array is Disk0).
std::string derived_os_device(const SimModel& model, const SimArray& array);
// Its k, and the text before it.
int derived_os_device_number(const SimModel& model, const SimArray& array);
inline constexpr char kDerivedOsDevicePrefix[] = "Disk";

// Percent of a task done at `now`, 0..100, rounded down to 1/100.
double task_percent(const SimTask& task, int64_t now);

// Finishes every task that is complete at `now` and queues one event text
// per finished task into `events`. Returns true when anything changed.
bool advance_tasks(SimModel* model, int64_t now, std::vector<std::string>* events);
// Whether advance_tasks would finish any task at `now`.
bool tasks_due(const SimModel& model, int64_t now);

// Next pseudo-random 64-bit value from the model's seed (the seed advances
// and is saved with the model, so runs are reproducible).
uint64_t next_random(SimModel* model);

// The core configuration string of the model at `now`. `os_devices` is the
// group's os_devices object (may be null).
std::string render_config(const SimModel& model, const Json* os_devices, int64_t now);
// The same into `buffer` of `size` bytes, cut to fit and always terminated.
void render_config(const SimModel& model, const Json* os_devices, int64_t now, char* buffer,
                   size_t size);

// Event text in the library's message format, numbered from the message
// table; `sequence` advances.
std::string format_event(SimModel* model, uint16_t message_number, const std::string& text,
                         const int (&arguments)[8]);

}  // namespace qzsim
