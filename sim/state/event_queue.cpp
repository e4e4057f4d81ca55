/*
 * Keeps a controller group's pending events in a queue file beside the scenario and consumes them
 * by moving a cursor in the file's fixed-length header. move_events_to_queue builds a fresh file
 * from every pending event but the first, then points the group's "event_queue" marker at it.
 * take_queued_event reads the one line at the cursor and rewrites the header in place, and
 * pending_events lists what remains. The marker's "file" and "end" and the header's cursor
 * together decide what is still pending. Both writers lock the per-group name from lock_name
 * exclusively, which all generations of a group share.
 */
#include "sim/state/event_queue.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "sim/state/state_file.h"

namespace qzsim {

namespace {

// "qzsim-events 1 " is 15 characters, so the header is 15 + 16 hex digits + a line feed = 32
// bytes, and the first event starts at byte 32.
constexpr char kMagic[] = "qzsim-events 1 ";
constexpr size_t kMagicLength = sizeof kMagic - 1;
constexpr size_t kHeaderLength = kMagicLength + 16 + 1;

// A group without "group_id" counts as 0, so such groups share one set of queue files.
uint32_t group_id_of(const Json& group) {
    return group.contains("group_id") ? group["group_id"].get<uint32_t>() : 0;
}

// With an empty generation this gives the prefix "SCENARIO.events-GROUP-" that
// remove_orphaned_queue_files matches.
std::string queue_file(const std::string& scenario_file, const Json& group,
                       const std::string& generation) {
    return scenario_file + ".events-" + std::to_string(group_id_of(group)) + "-" + generation;
}

std::string lock_name(const std::string& scenario_file, const Json& group) {
    return scenario_file + ".events-" + std::to_string(group_id_of(group));
}

// The queue file named by the group's marker and the end of its events;
// false when the group has none.
bool queue_in_force(const std::string& scenario_file, const Json& group, std::string* path,
                    uint64_t* end) {
    // Any marker without an object, a string "file" and an unsigned "end" counts as no queue, and
    // then only the scenario's `events` are pending.
    if (!group.contains("event_queue") || !group["event_queue"].is_object()) return false;
    const Json& marker = group["event_queue"];
    if (!marker.contains("file") || !marker["file"].is_string() || !marker.contains("end") ||
        !marker["end"].is_number_unsigned())
        return false;
    *path = queue_file(scenario_file, group, marker["file"].get<std::string>());
    *end = marker["end"].get<uint64_t>();
    return true;
}

// Always 16 zero-padded hex digits, so every header has the same length and a rewrite never shifts
// the events: cursor 32 gives "qzsim-events 1 0000000000000020\n".
std::string header(uint64_t cursor) {
    char text[kHeaderLength + 1];
    snprintf(text, sizeof text, "%s%016" PRIx64 "\n", kMagic, cursor);
    return text;
}

// The parse must use exactly the 16 digits, and a cursor below 32 would point into the header, so
// either case fails.
bool read_cursor(FILE* f, uint64_t* cursor) {
    char text[kHeaderLength + 1] = {};
    if (fseek(f, 0, SEEK_SET) != 0 || fread(text, 1, kHeaderLength, f) != kHeaderLength ||
        memcmp(text, kMagic, kMagicLength) != 0)
        return false;
    char* stop = nullptr;
    *cursor = strtoull(text + kMagicLength, &stop, 16);
    return stop == text + kMagicLength + 16 && *cursor >= kHeaderLength;
}

// The event lines of `f` from `cursor` up to `end`.
std::vector<std::string> read_lines(FILE* f, uint64_t cursor, uint64_t end) {
    std::vector<std::string> lines;
    if (cursor >= end || fseek(f, static_cast<long>(cursor), SEEK_SET) != 0) return lines;
    std::string line;
    for (uint64_t at = cursor; at < end; ++at) {
        int c = fgetc(f);
        if (c == EOF) break;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    return lines;
}

// No marker, a file that can't be opened and a bad header all give an empty list here, with no
// error.
std::vector<std::string> queued(const std::string& scenario_file, const Json& group) {
    std::string path;
    uint64_t end = 0, cursor = 0;
    if (!queue_in_force(scenario_file, group, &path, &end)) return {};
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return {};
    std::vector<std::string> lines;
    if (read_cursor(f, &cursor)) lines = read_lines(f, cursor, end);
    fclose(f);
    return lines;
}

// A name no earlier queue file of this scenario had.
std::string new_generation() {
    // 20 hex characters: 16 from both clocks mixed with the counter's address, then the low 16
    // bits of a counter that grows on each call in this process.
    static uint64_t counter = 0;
    const uint64_t now = static_cast<uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^
        std::chrono::system_clock::now().time_since_epoch().count());
    char text[40];
    snprintf(text, sizeof text, "%016" PRIx64 "%04" PRIx64,
             now ^ (reinterpret_cast<uintptr_t>(&counter) << 16), ++counter & 0xffff);
    return text;
}

// Under the queue's lock, the files of this group's queue that `keep`
// doesn't name were left by a taker killed before its scenario write (a
// generation never named, or its temporary): removed.
void remove_orphaned_queue_files(const std::string& scenario_file, const Json& group,
                                 const std::vector<std::string>& keep) {
    namespace fs = std::filesystem;
    // The trailing "-" keeps groups apart: the prefix "sim.json.events-1-" does not match
    // "sim.json.events-10-…".
    const fs::path prefix_path = queue_file(scenario_file, group, "");
    const std::string prefix = prefix_path.filename().string();
    fs::path directory = prefix_path.parent_path();
    // A bare scenario file name has no parent path, so the current directory is searched.
    if (directory.empty()) directory = ".";
    std::error_code error;
    // With an error code, a directory that can't be opened yields no entries and nothing is
    // removed.
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        bool kept = false;
        for (const std::string& generation : keep) kept = kept || name == prefix + generation;
        if (!kept) fs::remove(entry.path(), error);  // a link itself, never its target
    }
}

}  // namespace

// Queued events come first because they are older; move_events_to_queue keeps the same order when
// it joins the two. Each `events` entry must be a string.
std::vector<std::string> pending_events(const std::string& scenario_file, const Json& group) {
    std::vector<std::string> all = queued(scenario_file, group);
    if (group.contains("events"))
        for (const Json& e : group["events"]) all.push_back(e.get<std::string>());
    return all;
}

// With no marker in force it returns 0 without taking the queue's lock.
int take_queued_event(const std::string& scenario_file, const Json& group, std::string* text,
                      std::string* reason,
                      const std::function<void(const std::string&)>& hand_over) {
    std::string path;
    uint64_t end = 0;
    if (!queue_in_force(scenario_file, group, &path, &end)) return 0;
    StateLock lock;
    // The lock is taken before the header is read, so two takers never read the same cursor.
    if (!lock.acquire(lock_name(scenario_file, group), LockMode::kExclusive, reason)) return -1;
    FILE* f = fopen(path.c_str(), "r+b");
    uint64_t cursor = 0;
    // Unlike queued, a marker that names an unreadable file is an error here.
    if (f == nullptr || !read_cursor(f, &cursor)) {
        if (f != nullptr) fclose(f);
        *reason = "has an event queue " + path + " that can't be read";
        return -1;
    }
    std::vector<std::string> next;
    // A cursor at or past `end` means every queued event was taken.
    if (cursor < end) {
        // One line: read up to its line feed only.
        fseek(f, static_cast<long>(cursor), SEEK_SET);
        std::string line;
        int c;
        while ((c = fgetc(f)) != EOF && c != '\n') line += static_cast<char>(c);
        // A line with no line feed before the file's end is not taken.
        if (c == '\n') next.push_back(line);
    }
    if (next.empty()) {
        fclose(f);
        return 0;
    }
    if (hand_over) hand_over(next[0]);
    // The cursor moves past the text and its line feed: cursor 32 and "abc" give 36.
    const std::string moved = header(cursor + next[0].size() + 1);
    bool written = fseek(f, 0, SEEK_SET) == 0 &&
                   fwrite(moved.data(), 1, moved.size(), f) == moved.size();
    // fclose runs even when the write failed, and its result counts, since the buffered header
    // reaches the file only when it is flushed.
    written = fclose(f) == 0 && written;
    if (!written) {
        *reason = "has an event queue " + path + " that can't be written";
        return -1;
    }
    *text = next[0];
    return 1;
}

bool move_events_to_queue(const std::string& scenario_file, Json* group, std::string* text,
                          std::string* reason) {
    std::vector<std::string> all = pending_events(scenario_file, *group);
    if (all.empty()) return true;
    *text = all[0];
    std::string body = header(kHeaderLength);
    for (size_t i = 1; i < all.size(); ++i) body += all[i] + "\n";
    const std::string generation = new_generation();
    StateLock lock;
    if (!lock.acquire(lock_name(scenario_file, *group), LockMode::kExclusive, reason)) return false;
    // On failure the marker and `events` are untouched, though *text already holds the first
    // event.
    if (!replace_state_file(queue_file(scenario_file, *group, generation), body, reason))
        return false;
    // Only the new file and the one in force stay: the file before it is
    // no longer named anywhere, nor is what killed takers left.
    Json& marker = (*group)["event_queue"];
    std::string in_force;
    if (marker.is_object() && marker.contains("file") && marker["file"].is_string())
        in_force = marker["file"].get<std::string>();
    // The file in force is kept because the scenario on disk still names it until the caller
    // writes the changed group.
    remove_orphaned_queue_files(scenario_file, *group, {generation, in_force});
    marker = Json::object();
    marker["file"] = generation;
    marker["end"] = static_cast<uint64_t>(body.size());
    // "previous" records the generation replaced; nothing in this file reads it.
    if (!in_force.empty()) marker["previous"] = in_force;
    (*group)["events"] = Json::array();
    return true;
}

}  // namespace qzsim
