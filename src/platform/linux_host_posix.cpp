/*
 * Reads /proc and /sys under a root directory to answer the Linux host's questions. System volumes
 * come from mountinfo and /proc/swaps: the devices at /, /boot and /boot/efi plus each swap are
 * walked through partitions and slaves down to whole disks, which are named "MAJ:MIN". A disk's
 * SCSI address is parsed from the last part of its device link, and a port's inquiry reply is
 * built from the attributes of that host's SCSI devices. Every failure writes its reason into one
 * shared buffer, which the next failure overwrites and which last_failure and warn_undetermined
 * read.
 */
#include "platform/linux_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/warning.h"
#include "platform/sysfs_inquiry.h"

namespace linux_host {

namespace {

// Room for the root plus any path built below; longer paths fail rather than being cut.
constexpr size_t kPathRoom = 4096;
constexpr size_t kProcFileLimit = 4u << 20;  // mountinfo of a busy host stays far below
constexpr size_t kAttributeLimit = 4096;
// Both limits end the walk with a failure, so a cycle of slaves can't recurse forever; visits
// count every device over all sources of one system_volumes call.
constexpr int kMaxDepth = 16;    // devices stacked beneath one file system
constexpr int kMaxVisits = 256;  // devices visited for all of them

// Static, so it reads "" until the first failure; reasons longer than 255 characters are cut.
char failure[256];

// Records why the host can't tell; returns 0 for the caller to return.
__attribute__((format(printf, 1, 2))) int fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(failure, sizeof failure, format, args);
    va_end(args);
    return 0;
}

using Path = char[kPathRoom];

// `out` is the root followed by the formatted path (which starts with "/");
// false when it doesn't fit.
__attribute__((format(printf, 3, 4))) bool make_path(const char* root, Path out,
                                                     const char* format, ...) {
    size_t n = strlen(root);
    while (n > 0 && root[n - 1] == '/') --n;
    if (n >= kPathRoom) return false;
    memcpy(out, root, n);
    va_list args;
    va_start(args, format);
    const int written = vsnprintf(out + n, kPathRoom - n, format, args);
    va_end(args);
    // A cut path returns false, though `out` then holds the cut text.
    return written >= 0 && static_cast<size_t>(written) < kPathRoom - n;
}

bool exists(const char* path) {
    struct stat s;
    return stat(path, &s) == 0;
}

// The whole file, up to `limit` bytes; false when it can't be read or is
// longer.
bool read_whole(const char* path, size_t limit, std::string* out) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out->clear();
    char chunk[4096];
    ssize_t got;
    // Reading stops once the text has passed the limit; a file of exactly `limit` bytes is still
    // read to its end.
    while ((got = read(fd, chunk, sizeof chunk)) > 0 && out->size() <= limit)
        out->append(chunk, static_cast<size_t>(got));
    close(fd);
    // True only when the end of file was reached (got is 0) within the limit; a read error leaves
    // got negative.
    return got == 0 && out->size() <= limit;
}

struct Device {
    unsigned major, minor;
    bool operator==(const Device&) const = default;
};

// Reads "MAJ:MIN", optionally ended by a line end.
bool parse_device(const char* text, Device* device) {
    unsigned major = 0, minor = 0;
    int used = 0;
    // %n records how many characters the two numbers took, so what follows can be checked.
    if (sscanf(text, "%u:%u%n", &major, &minor, &used) != 2) return false;
    // Only nothing or a single "\n" may follow: "8:0\n" is taken, "8:0x" and "8:0 \n" are not.
    if (text[used] != '\0' && strcmp(text + used, "\n") != 0) return false;
    *device = {major, minor};
    return true;
}

bool read_device(const char* path, Device* device) {
    std::string text;
    return read_whole(path, kAttributeLimit, &text) && parse_device(text.c_str(), device);
}

// ---- the system's file systems and swap

struct Mount {
    Device device;
    std::string point;  // as mountinfo writes it, with its escapes
};

// The fields of one line, split at spaces and tabs.
std::vector<std::string> fields_of(const std::string& line) {
    // Runs of spaces or tabs give no empty fields.
    std::vector<std::string> fields;
    size_t start = 0;
    while (start < line.size()) {
        size_t end = line.find_first_of(" \t", start);
        if (end == std::string::npos) end = line.size();
        if (end > start) fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A final line end adds no empty last line; empty lines in between are kept as empty strings.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool read_mounts(const char* root, std::vector<Mount>* mounts) {
    Path path;
    std::string text;
    if (!make_path(root, path, "/proc/self/mountinfo") ||
        !read_whole(path, kProcFileLimit, &text))
        return fail("/proc/self/mountinfo can't be read");
    for (const std::string& line : lines_of(text)) {
        const std::vector<std::string> f = fields_of(line);
        Mount mount{};
        // In mountinfo the third field is MAJ:MIN and the fifth the mount point; lines that are
        // shorter or have no valid device are skipped without failing.
        if (f.size() < 5 || !parse_device(f[2].c_str(), &mount.device)) continue;
        mount.point = f[4];
        mounts->push_back(mount);
    }
    return true;
}

void add_once(std::vector<Device>* devices, Device device) {
    // Linear search that keeps the first-seen order.
    for (const Device& d : *devices)
        if (d == device) return;
    devices->push_back(device);
}

// The device of the file system that holds `file`: the mount with the
// longest mount point that is a leading directory of it.
bool device_holding(const std::vector<Mount>& mounts, const std::string& file, Device* device) {
    size_t best = 0;
    bool found = false;
    for (const Mount& m : mounts) {
        const std::string& p = m.point;
        // "/" leads every file; otherwise the point must be followed by "/" or the end, so "/home"
        // holds "/home/swap" but not "/homer/swap".
        const bool leads = p == "/" || (file.compare(0, p.size(), p) == 0 &&
                                        (file.size() == p.size() || file[p.size()] == '/'));
        // With ">=", a later mount at the same point wins over an earlier one.
        if (leads && p.size() >= best) {
            best = p.size();
            *device = m.device;
            found = true;
        }
    }
    return found;
}

// The device of a swap partition such as /dev/sda3 or /dev/mapper/vg-swap:
// the block device named like the node (or like what the node links to).
bool swap_partition_device(const char* root, const std::string& node, Device* device) {
    Path path, target;
    std::string name = node;
    if (make_path(root, path, "%s", node.c_str())) {
        // readlink succeeds only when the node is a link; its target is used as it stands,
        // relative or not, since only its last part is kept.
        const ssize_t n = readlink(path, target, sizeof target - 1);
        if (n > 0) name.assign(target, static_cast<size_t>(n));
    }
    // With no "/" rfind gives npos, and npos + 1 wraps to 0, keeping the whole name; "/dev/sda3"
    // gives "sda3".
    name = name.substr(name.rfind('/') + 1);
    if (!make_path(root, path, "/sys/class/block/%s/dev", name.c_str()) ||
        !read_device(path, device))
        return fail("swap %s has no block device in /sys/class/block", node.c_str());
    return true;
}

// The device of one line of /proc/swaps: a swap file's file system, or a
// swap partition's own device.
bool swap_device(const char* root, const std::vector<Mount>& mounts, const std::string& name,
                 const std::string& type, Device* device) {
    // Every type but "file" is taken as a block device of its own.
    if (type != "file") return swap_partition_device(root, name, device);
    if (device_holding(mounts, name, device)) return true;
    return fail("no file system holds swap file %s", name.c_str());
}

// Every active swap; a host without /proc/swaps has none.
bool add_swaps(const char* root, const std::vector<Mount>& mounts, std::vector<Device>* sources) {
    Path path;
    std::string text;
    if (!make_path(root, path, "/proc/swaps")) return fail("/proc/swaps: path too long");
    // A missing /proc/swaps means no swap and is no failure.
    if (!exists(path)) return true;
    if (!read_whole(path, kProcFileLimit, &text)) return fail("/proc/swaps can't be read");
    const std::vector<std::string> lines = lines_of(text);
    // The first line is the column heading.
    for (size_t i = 1; i < lines.size(); ++i) {  // under the heading
        const std::vector<std::string> f = fields_of(lines[i]);
        if (f.size() < 2) continue;
        Device device{};
        // One swap that can't be placed fails all the system volumes.
        if (!swap_device(root, mounts, f[0], f[1], &device)) return false;
        add_once(sources, device);
    }
    return true;
}

// The devices of the file systems at /, /boot and /boot/efi, and of swap.
bool system_sources(const char* root, std::vector<Device>* sources) {
    std::vector<Mount> mounts;
    if (!read_mounts(root, &mounts)) return false;
    for (const Mount& m : mounts) {
        if (m.point == "/" || m.point == "/boot" || m.point == "/boot/efi")
            add_once(sources, m.device);
    }
    // Checked before swap is added, so swap alone never counts as a system.
    if (sources->empty()) return fail("nothing is mounted at / in /proc/self/mountinfo");
    return add_swaps(root, mounts, sources);
}

// ---- down to the whole disks

struct Walk {
    // Disks are kept once each, in the order the walk first reaches them.
    const char* root;
    std::vector<Device> disks;
    int visits = 0;
};

// `out` is the device's entry in /sys/dev/block followed by `tail`.
bool block_path(const char* root, Device device, const char* tail, Path out) {
    return make_path(root, out, "/sys/dev/block/%u:%u%s", device.major, device.minor, tail);
}

// The devices in the slaves directory of `device`; none when it has none.
bool slaves_of(const char* root, Device device, std::vector<Device>* slaves) {
    Path dir;
    if (!block_path(root, device, "/slaves", dir)) return fail("/sys path too long");
    DIR* d = opendir(dir);
    // Only a missing slaves directory marks a device without slaves; any other opendir error
    // fails.
    if (d == nullptr && errno == ENOENT) return true;  // a device of its own
    if (d == nullptr) return fail("slaves of %u:%u can't be listed", device.major, device.minor);
    std::vector<std::string> names;
    while (const dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(d);
    // readdir gives no fixed order, so the names are sorted first.
    std::sort(names.begin(), names.end());  // the same order on every run
    for (const std::string& name : names) {
        Path path;
        Device slave{};
        const std::string tail = "/slaves/" + name + "/dev";
        if (!block_path(root, device, tail.c_str(), path) || !read_device(path, &slave))
            return fail("slave %s of %u:%u can't be read", name.c_str(), device.major,
                        device.minor);
        slaves->push_back(slave);
    }
    return true;
}

bool add_disks_under(Walk* walk, Device device, int depth) {
    // The visit count goes up on every call, including ones that end in failure.
    if (depth > kMaxDepth || ++walk->visits > kMaxVisits)
        return fail("block devices under %u:%u nest too deep", device.major, device.minor);
    Path path;
    if (!block_path(walk->root, device, "", path) || !exists(path))
        return fail("/sys/dev/block/%u:%u is missing", device.major, device.minor);
    // A "partition" attribute marks a partition; "/../dev" is resolved through the /sys/dev/block
    // link to the parent device's dev file, which is the whole disk's.
    if (block_path(walk->root, device, "/partition", path) && exists(path)) {
        Device disk{};
        if (!block_path(walk->root, device, "/../dev", path) || !read_device(path, &disk))
            return fail("the disk of partition %u:%u can't be read", device.major, device.minor);
        return add_disks_under(walk, disk, depth + 1);
    }
    std::vector<Device> slaves;
    if (!slaves_of(walk->root, device, &slaves)) return false;
    // A device with no slaves is a whole disk; add_once keeps one entry when several sources lie
    // on it.
    if (slaves.empty()) add_once(&walk->disks, device);
    for (const Device& slave : slaves) {
        // The first slave that fails ends the walk.
        if (!add_disks_under(walk, slave, depth + 1)) return false;
    }
    return true;
}

// ---- SCSI devices

struct DeviceAttributes {
    std::string name;
    // Indexed like kAttributeNames; read[a] false means that attribute couldn't be read, and
    // values[a] is then not used.
    std::string values[3];  // inquiry, vendor, model
    bool read[3];
};

constexpr const char* kAttributeNames[3] = {"inquiry", "vendor", "model"};

std::vector<DeviceAttributes> host_devices(const char* root, int port, bool* listed) {
    std::vector<DeviceAttributes> devices;
    Path dir;
    DIR* d = make_path(root, dir, "/sys/class/scsi_device") ? opendir(dir) : nullptr;
    *listed = d != nullptr;
    if (d == nullptr) return devices;
    while (const dirent* e = readdir(d)) {
        ScsiDeviceName name{};
        // Only names that parse as SCSI addresses on this host are kept, in the order readdir
        // returns them.
        if (parse_scsi_device_name(e->d_name, &name) && name.host == static_cast<unsigned>(port))
            devices.push_back({e->d_name, {}, {}});
    }
    closedir(d);
    for (DeviceAttributes& device : devices) {
        for (int a = 0; a < 3; ++a) {
            Path path;
            device.read[a] = make_path(root, path, "/sys/class/scsi_device/%s/device/%s",
                                       device.name.c_str(), kAttributeNames[a]) &&
                             read_whole(path, kAttributeLimit, &device.values[a]);
        }
    }
    return devices;
}

SysfsAttribute attribute(const DeviceAttributes& device, int a) {
    // An unread attribute is passed on as null with length 0.
    if (!device.read[a]) return {nullptr, 0};
    // Points into the string's storage, so the DeviceAttributes must outlive the use of this
    // attribute.
    return {reinterpret_cast<const uint8_t*>(device.values[a].data()), device.values[a].size()};
}

// The driver file's module name: the name without ".sys", "-" read as "_".
bool module_name(const char* file_name, char* out, size_t room) {
    size_t length = strlen(file_name);
    // "qzraid.sys" gives "qzraid"; a bare ".sys" keeps its dot and is then refused.
    if (length > 4 && strcmp(file_name + length - 4, ".sys") == 0) length -= 4;
    if (length == 0 || length >= room) return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = file_name[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_';
        // Only letters, digits, "_" and "-" are allowed; "qz-raid" gives "qz_raid".
        if (!plain && c != '-') return false;
        out[i] = c == '-' ? '_' : c;
    }
    out[length] = '\0';
    return true;
}

}  // namespace

int system_volumes(const char* root, host::SystemVolumes* volumes) {
    std::vector<Device> sources;
    // Sources are walked in the order found, so disk names follow mountinfo and then /proc/swaps.
    if (volumes == nullptr || !system_sources(root, &sources)) return 0;
    Walk walk{root, {}, 0};
    for (const Device& source : sources) {
        if (!add_disks_under(&walk, source, 0)) return 0;
    }
    // More disks than the result can hold fail instead of being cut.
    if (walk.disks.size() > static_cast<size_t>(host::SystemVolumes::kRoom))
        return fail("the system lies on more than %d disks", host::SystemVolumes::kRoom);
    volumes->count = static_cast<int>(walk.disks.size());
    for (size_t i = 0; i < walk.disks.size(); ++i)
        snprintf(volumes->names[i], sizeof volumes->names[i], "%u:%u", walk.disks[i].major,
                 walk.disks[i].minor);
    return 1;
}

int volume_scsi_address(const char* root, const char* volume, host::ScsiAddress* address) {
    Device disk{};
    if (volume == nullptr || address == nullptr || !parse_device(volume, &disk))
        return fail("%s names no block device", volume ? volume : "(none)");
    Path link, target;
    ssize_t n = -1;
    // readlink writes no terminator; one byte of room is kept back for it, and n stays -1 when the
    // path can't be built.
    if (block_path(root, disk, "/device", link)) n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return fail("disk %s has no device link", volume);
    target[n] = '\0';
    // Only the link's last part is parsed, so a target ending in "2:0:3:1" gives host 2, channel
    // 0, target 3, lun 1.
    const char* base = strrchr(target, '/') ? strrchr(target, '/') + 1 : target;
    ScsiDeviceName name{};
    if (!parse_scsi_device_name(base, &name))
        return fail("disk %s has no SCSI address (its device is %s)", volume, base);
    // Each part must fit one byte of the address.
    if (name.host > 255 || name.channel > 255 || name.target > 255 || name.lun > 255)
        return fail("SCSI address %s of disk %s is out of range", base, volume);
    *address = {static_cast<uint8_t>(name.host), static_cast<uint8_t>(name.channel),
                static_cast<uint8_t>(name.target), static_cast<uint8_t>(name.lun)};
    return 1;
}

int scsi_port_inquiry_data(const char* root, int port, uint8_t* buffer, size_t room,
                           size_t* returned) {
    // These checks return 0 without recording a reason.
    if (buffer == nullptr || returned == nullptr || port < 0) return 0;
    bool listed = false;
    const std::vector<DeviceAttributes> read = host_devices(root, port, &listed);
    if (!listed) return fail("/sys/class/scsi_device can't be listed");
    std::vector<SysfsScsiDevice> devices;
    // The names and attribute bytes point into `read`, which lives until this function returns.
    for (const DeviceAttributes& d : read)
        devices.push_back({d.name.c_str(), attribute(d, 0), attribute(d, 1), attribute(d, 2)});
    const size_t used = build_sysfs_inquiry_data(static_cast<unsigned>(port), devices.data(),
                                                 static_cast<int>(devices.size()), buffer, room);
    if (used == 0)
        return fail("the SCSI devices of host %d can't be read or are too many", port);
    *returned = used;
    return 1;
}

int module_version(const char* root, const char* file_name, char* version, size_t room) {
    if (version == nullptr || room == 0) return 0;
    // "Unknown" is written first, so every later 0 return leaves it, except where the module isn't
    // loaded.
    snprintf(version, room, "%s", "Unknown");
    char module[64];
    Path path;
    if (file_name == nullptr || !module_name(file_name, module, sizeof module) ||
        !make_path(root, path, "/sys/module/%s", module))
        return 0;
    // A module without a /sys/module directory is not loaded.
    if (!exists(path)) {
        snprintf(version, room, "%s", "not loaded");
        return 0;
    }
    std::string text;
    if (!make_path(root, path, "/sys/module/%s/version", module) ||
        !read_whole(path, kAttributeLimit, &text))
        return 0;
    // Only the first line of the version file is kept; with no line end, all of it.
    text = text.substr(0, text.find_first_of("\n", 0));
    // An empty version or one holding a NUL byte gives 0 with "Unknown" left in place.
    if (text.empty() || text.find('\0') != std::string::npos) return 0;
    // A version longer than the room is cut.
    snprintf(version, room, "%s", text.c_str());
    return 1;
}

// The shared buffer itself, so a later failure changes what an earlier caller holds.
const char* last_failure() { return failure; }

void warn_undetermined() {
    // One flag for the process, so only the first call warns, with the reason recorded at that
    // moment.
    static bool warned = false;
    if (warned) return;
    warned = true;
    qz_warn("Warning: can't tell which array holds the running system (%s); "
            "an array it lies on is not protected",
            failure[0] != '\0' ? failure : "no reason known");
}

}  // namespace linux_host
