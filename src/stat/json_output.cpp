#include "stat/json_output.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <new>

#include <nlohmann/json.hpp>

#include "model/queries.h"
#include "qz_stdout_check.h"
#include "report/query.h"
#include "report/smart_report.h"
#include "report/version_report.h"
#include "stat/stat_words.h"

namespace {

// The arena's first block; it grows by more as the document needs.
constexpr size_t kArenaFirstBlock = 64 * 1024;
// The block in which the document is written to a stream.
constexpr size_t kFileBlock = 4096;

// The arena the document's nodes come from while it is built and written;
// none outside, where they come from the heap.
thread_local std::pmr::memory_resource* document_arena = nullptr;

// Hands out the document's objects, arrays and strings from the arena: a
// document of a few thousand nodes then costs no malloc and no free each,
// and is dropped whole with the arena.
template <typename T>
struct ArenaAllocator {
    using value_type = T;
    ArenaAllocator() = default;
    template <typename U>
    ArenaAllocator(const ArenaAllocator<U>&) {}
    T* allocate(size_t n) {
        if (document_arena == nullptr) return std::allocator<T>().allocate(n);
        return static_cast<T*>(document_arena->allocate(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, size_t n) {
        if (document_arena == nullptr) std::allocator<T>().deallocate(p, n);
    }
    template <typename U>
    bool operator==(const ArenaAllocator<U>&) const { return true; }
};

// While it lives, the document's nodes come from its arena; nothing taken
// from the arena may outlive it.
class ArenaScope {
public:
    ArenaScope() { document_arena = &arena_; }
    ~ArenaScope() { document_arena = nullptr; }
    ArenaScope(const ArenaScope&) = delete;
    ArenaScope& operator=(const ArenaScope&) = delete;

private:
    std::pmr::monotonic_buffer_resource arena_{kArenaFirstBlock};
};

using ArenaString = std::basic_string<char, std::char_traits<char>, ArenaAllocator<char>>;
// Keys in the order written here, which is the order of the listings.
using Json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, ArenaString, bool, std::int64_t,
                                  std::uint64_t, double, ArenaAllocator>;

// An object built member by member in the order written: its room is
// reserved once and every value moved in, where a braced list would copy
// each value again and grow the object as it goes. Keys are unique by
// construction, so none is looked up.
class Object {
public:
    explicit Object(size_t members) : json_(Json::object()) {
        json_.get_ref<Json::object_t&>().reserve(members);
    }
    Object& add(const char* key, Json value) & {
        json_.get_ref<Json::object_t&>().emplace_back(key, std::move(value));
        return *this;
    }
    Object&& add(const char* key, Json value) && { return std::move(add(key, std::move(value))); }
    operator Json() && { return std::move(json_); }

private:
    Json json_;
};

// An array of `count` elements, each made by `element(i)`.
template <typename Element>
Json array_of(int count, Element element) {
    Json out = Json::array();
    Json::array_t& items = out.get_ref<Json::array_t&>();
    items.reserve(static_cast<size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) items.push_back(element(i));
    return out;
}

Json text_or_null(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

Json hex_id(uint64_t id) { return hex_id_text(id); }

Json controller_json(const ControllerRecord& c) {
    char serial[24];
    snprintf(serial, sizeof serial, "%" PRIx64, c.serial_number);
    return Object(8)
        .add("number", c.number)
        .add("model", field_text(c.model))
        .add("bios_version", field_text(c.bios_version))
        .add("serial_number", serial)
        .add("bus", field_text(c.bus_name))
        .add("port_count", c.port_count)
        .add("pci_vendor_id", c.pci_vendor_id)
        .add("pci_device_id", c.pci_device_id);
}

// The numbers of the arrays that hold the disk as a member.
Json disk_arrays(const ConfigSnapshot& s, int disk_number) {
    Json numbers = Json::array();
    const int arrays = clamp_count(s.array_count, kMaxArrays);
    for (int a = 0; a < arrays; ++a) {
        const int number = s.arrays[a].layouts[0].number;
        if (is_member(&s, number, disk_number)) numbers.push_back(number);
    }
    return numbers;
}

Json smart_json(const DiskSmart& smart, bool with_attributes) {
    Object out(2);
    out.add("summary", smart_summary_word(smart.summary));
    if (!with_attributes) return out;
    const auto attribute = [&](int i) -> Json {
        const SmartAttributeReading& r = smart.attributes[static_cast<size_t>(i)];
        return Object(6)
            .add("id", r.id)
            .add("name", smart_attribute_word(r.id))
            .add("value", r.value)
            .add("worst", r.worst)
            .add("threshold", r.threshold)
            .add("threshold_exceeded", r.crossed);
    };
    out.add("attributes", array_of(static_cast<int>(smart.attributes.size()), attribute));
    return out;
}

Json disk_json(const ConfigSnapshot& s, const DiskRecord& d, const DiskSmart& smart,
               bool with_attributes) {
    return Object(18)
        .add("number", d.number)
        .add("state", disk_state_word(d))
        .add("type", disk_type_word(d))
        .add("port_type", text_or_null(disk_port_type(d)))
        .add("port_speed", text_or_null(disk_port_speed(d)))
        .add("size_bytes", sector_bytes(d.size_sectors))
        .add("free_bytes", sector_bytes(d.free_sectors))
        .add("largest_free_bytes", sector_bytes(d.largest_free_sectors))
        .add("global_spare", d.global_spare != 0)
        .add("cache", disk_cache_word(d))
        .add("smart_polling", (d.features & kFeatureSmartPoll) != 0)
        .add("controller", d.controller)
        .add("channel", d.channel)
        .add("model", field_text(d.model))
        .add("firmware", field_text(d.firmware))
        .add("serial_number", field_text(d.serial_number))
        .add("arrays", disk_arrays(s, d.number))
        .add("smart", smart_json(smart, with_attributes));
}

// The task's members; the list of tasks adds the array's number.
Object task_object(const ArrayLayout& layout, size_t members) {
    Object task(members);
    task.add("type", field_text(layout.task_type))
        .add("state", field_text(layout.task_status))
        .add("percent", task_percent_rounded(layout.task_percent))
        .add("priority", task_priority_level(layout.task_priority));
    return task;
}

Json task_json(const ArrayLayout& layout) {
    if (!task_running(layout)) return nullptr;
    return task_object(layout, 4);
}

Json members_json(const ConfigSnapshot& s, const ArrayLayout& layout) {
    return array_of(layout_element_count(&layout), [&](int e) -> Json {
        const ElementRecord& element = layout.elements[e];
        const int slot = find_disk_index(&s, element.disk_number);
        const bool present = element.disk_number != 0 && slot >= 0;
        return Object(4)
            .add("disk", present ? Json(element.disk_number) : Json(nullptr))
            .add("state", present ? disk_state_word(s.disks[slot]) : "missing")
            .add("size_bytes", sector_bytes(element.size_sectors))
            .add("offset_bytes", sector_bytes(element.start_offset));
    });
}

Json spares_json(const ArrayLayout& layout) {
    return array_of(clamp_count(layout.spare_count, kMaxSpares),
                    [&](int k) -> Json { return layout.spares[k].disk_number; });
}

Json linked_copy_json(const ConfigSnapshot& s, const ArrayLayout& layout) {
    if (layout.copy_from_id == 0 && layout.copy_to_id == 0) return nullptr;
    const int from = linked_array_number(s, layout.copy_from_id);
    const int to = linked_array_number(s, layout.copy_to_id);
    return Object(2)
        .add("from", from ? Json(from) : Json(nullptr))
        .add("to", to ? Json(to) : Json(nullptr));
}

Json array_json(const GroupState& group, int slot) {
    const ConfigSnapshot& s = *group.snapshot;
    const ArrayLayout& layout = s.arrays[slot].layouts[0];
    std::string name = field_text(layout.display_name);
    const bool unnamed = name.empty() || name == "NONE" || name == "none";
    return Object(15)
        .add("number", layout.number)
        .add("raid_level", field_text(layout.raid_type))
        .add("state", field_text(layout.state))
        .add("size_bytes", sector_bytes(layout.size_sectors))
        .add("os_name", text_or_null(group.os_names[slot]))
        .add("system_array", holds_system(group.system_arrays, layout.number))
        .add("hidden", (layout.attributes & kAttrHidden) != 0)
        .add("id", hex_id(layout.id))
        .add("cache", field_text(layout.cache))
        .add("scan", (layout.attributes & kAttrScan) != 0)
        .add("name", unnamed ? Json(nullptr) : Json(std::move(name)))
        .add("members", members_json(s, layout))
        .add("dedicated_spares", spares_json(layout))
        .add("task", task_json(layout))
        .add("linked_copy", linked_copy_json(s, layout));
}

Json tasks_json(const ConfigSnapshot& s) {
    Json tasks = Json::array();
    for (int a = 0; a < clamp_count(s.array_count, kMaxArrays); ++a) {
        const ArrayLayout& layout = s.arrays[a].layouts[0];
        if (task_running(layout)) tasks.push_back(Json(task_object(layout, 5).add("array", layout.number)));
    }
    return tasks;
}

// The statistics' counts by stat and kind: {"commands": {"read": 12, ...}};
// null when they were not read.
Json controller_stats_json(const GroupState& group) {
    if (!group.stats_read) return nullptr;
    Json stats = Json::object();
    for (const ControllerCount& count : group.stats) {
        Json& kinds = stats[ArenaString(count.stat.data(), count.stat.size())];
        kinds[ArenaString(count.kind.data(), count.kind.size())] = count.value;
    }
    return stats;
}

Json group_json(const GroupState& group, bool with_attributes) {
    Object out(7);
    out.add("group_id", group.group_id).add("read", group.read);
    if (!group.read) {
        for (const char* key : {"controllers", "disks", "arrays", "tasks"}) out.add(key, Json::array());
        out.add("controller_stats", nullptr);
        return out;
    }
    const ConfigSnapshot& s = *group.snapshot;
    out.add("controllers", array_of(clamp_count(s.controller_count, kMaxControllers),
                                    [&](int c) { return controller_json(s.controllers[c]); }));
    Json disks = Json::array();
    disks.get_ref<Json::array_t&>().reserve(static_cast<size_t>(clamp_count(s.disk_count, kMaxDiskSlots)));
    for (int d = 0; d < clamp_count(s.disk_count, kMaxDiskSlots); ++d)
        if (!is_core_slot(s.disks[d]))
            disks.push_back(disk_json(s, s.disks[d], group.smart[d], with_attributes));
    out.add("disks", std::move(disks));
    out.add("arrays", array_of(clamp_count(s.array_count, kMaxArrays),
                               [&](int a) { return array_json(group, a); }));
    out.add("tasks", tasks_json(s));
    out.add("controller_stats", controller_stats_json(group));
    return out;
}

Json host_json(const StatState& state) {
    Json drivers = Json::object();
    for (const DriverVersion& driver : state.drivers) drivers[driver.file] = text_or_null(driver.version);
    return Object(3)
        .add("computer_name", text_or_null(state.computer_name))
        .add("qzadm_version", kToolVersion)
        .add("drivers", std::move(drivers));
}

using Output = nlohmann::detail::output_adapter_protocol<char>;

// The dump gathered in a buffer of its own and written to a stream a block
// at a time, with no copy of the whole document's text in between.
class FileOutput final : public Output {
public:
    explicit FileOutput(FILE* file) : file_(file) {}
    ~FileOutput() override { flush(); }
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;
    void write_character(char c) override {
        if (used_ == sizeof buffer_) flush();
        buffer_[used_++] = c;
    }
    void write_characters(const char* s, size_t length) override {
        if (length > sizeof buffer_ - used_) flush();
        if (length > sizeof buffer_) {
            put(s, length);
            return;
        }
        memcpy(buffer_ + used_, s, length);
        used_ += length;
    }

private:
    void flush() {
        put(buffer_, used_);
        used_ = 0;
    }
    void put(const char* s, size_t length) {
        const bool written = fwrite(s, 1, length, file_) == length;
        if (file_ == stdout) qz_note_stdout(written);
    }
    FILE* file_;
    size_t used_ = 0;
    char buffer_[kFileBlock];
};

class StringOutput final : public Output {
public:
    explicit StringOutput(std::string* out) : out_(out) {}
    void write_character(char c) override { out_->push_back(c); }
    void write_characters(const char* s, size_t length) override { out_->append(s, length); }

private:
    std::string* out_;
};

void write_document(const StatState& state, bool with_smart_attributes, const std::shared_ptr<Output>& output) {
    const ArenaScope arena;
    // Every node and text of the document lives in the arena, which is
    // dropped whole: the document is not taken apart node by node.
    alignas(Json) unsigned char room[sizeof(Json)];
    const Json& document = *new (room) Json(Object(4)
        .add("schema_version", kStatSchemaVersion)
        .add("complete", state.all_read)
        .add("host", host_json(state))
        .add("groups", array_of(static_cast<int>(state.groups.size()), [&](int g) {
            return group_json(state.groups[static_cast<size_t>(g)], with_smart_attributes);
        })));
    nlohmann::detail::serializer<Json> writer(output, ' ', Json::error_handler_t::replace);
    writer.dump(document, true, false, 2);
    output->write_character('\n');
}

}  // namespace

std::string stat_json(const StatState& state, bool with_smart_attributes) {
    std::string out;
    write_document(state, with_smart_attributes, std::make_shared<StringOutput>(&out));
    return out;
}

void write_stat_json(FILE* file, const StatState& state, bool with_smart_attributes) {
    write_document(state, with_smart_attributes, std::make_shared<FileOutput>(file));
}
