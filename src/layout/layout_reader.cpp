/*
 * Reads a layout written in JSON into a DeclaredLayout, reporting the line and column of the first
 * thing wrong. read_layout_text feeds the text to the library's SAX parser through
 * CountingIterator, whose shared counter tells PlacedDocument how far parsing has got.
 * PlacedDocument builds the JSON value, refuses duplicate keys, and records where each key and
 * value starts, by path. LayoutChecker then walks the value, checks keys, types, ranges, names and
 * disk roles, fills the DeclaredLayout, and turns a failing path into a place through place_of.
 */
#include "layout/layout_reader.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace {

using Json = nlohmann::json;

// A character iterator that keeps, in a counter shared by its copies, how
// far the parser has read: at each SAX event the value just read ends
// there.
class CountingIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator() = default;
    // All copies made during one parse share furthest, so the highest offset reached is kept
    // whichever copy the parser advances.
    CountingIterator(const char* at, const char* base, size_t* furthest)
        : at_(at), base_(base), furthest_(furthest) {}
    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        const size_t offset = static_cast<size_t>(at_ - base_);
        if (offset > *furthest_) *furthest_ = offset;
        return *this;
    }
    // Post-increment also moves the shared counter, because it goes through pre-increment.
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    // Only positions are compared, so any copy that reaches base + size equals the end iterator.
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
    bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

private:
    const char* at_ = nullptr;
    const char* base_ = nullptr;
    size_t* furthest_ = nullptr;
};

// Builds the document and notes where every value and key starts, by its
// path ("/arrays/0/name"; a key's place under "key:" and its path).
class PlacedDocument : public nlohmann::json_sax<Json> {
public:
    // furthest is the counter the iterators advance during the parse.
    PlacedDocument(const std::string& text, const size_t* furthest) : text_(text), furthest_(furthest) {}

    Json root;
    // Start offsets by path: "" is the root, "/arrays/0/name" is a value, and "key:/arrays/0/name"
    // is that value's key.
    std::map<std::string, size_t> starts;
    LayoutError error;
    // error and failed describe the first failure only.
    bool failed = false;

    bool null() override { return value(Json()); }
    bool boolean(bool v) override { return value(Json(v)); }
    bool number_integer(number_integer_t v) override { return value(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return value(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return value(Json(v)); }
    bool string(string_t& v) override { return value(Json(v)); }
    bool binary(binary_t&) override { return value(Json()); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        Frame& frame = frames_.back();
        const size_t start = token_start();
        // Each open object keeps the keys seen so far. A repeat fails at the repeated key and
        // stops the parse by returning false.
        if (!frame.keys.insert(name).second) {
            fail(start, "the key \"" + name + "\" is given twice");
            return false;
        }
        // The next value's callback uses frame.key to place itself in the object.
        frame.key = name;
        starts["key:" + frame.path + "/" + name] = start;
        return true;
    }

    bool parse_error(std::size_t byte, const std::string&, const nlohmann::detail::exception& e) override {
        std::string what = e.what();
        const size_t column = what.find("column ");
        // The library's message carries its own position before ": ". Only the text after it is
        // kept, because the place is reported from the offset.
        const size_t colon = what.find(": ", column == std::string::npos ? 0 : column);
        if (colon != std::string::npos) what = what.substr(colon + 2);
        // The reported byte is stepped back by one to give the offset, and a byte of 0 stays at
        // offset 0.
        fail(byte > 0 ? byte - 1 : 0, what);
        return false;
    }

private:
    struct Frame {
        // Points into root and is used only while this container is open; no sibling is added to
        // its parent until it closes.
        Json* node;
        std::string path;
        std::set<std::string> keys;
        std::string key;
    };

    const std::string& text_;
    const size_t* furthest_;
    // Between events, this marks where the scan for the next token starts.
    size_t consumed_ = 0;  // where the last event's token ended
    std::vector<Frame> frames_;

    void fail(size_t offset, const std::string& message) {
        // Later failures are ignored, so the first one's place is kept.
        if (failed) return;
        failed = true;
        error = {message, place_of(text_, offset)};
    }

    // The token of this event starts at the first character behind the last
    // event's that is no blank, comma or colon.
    size_t token_start() {
        size_t at = consumed_;
        while (at < text_.size() && strchr(" \t\r\n,:", text_[at]) != nullptr && text_[at] != '\0') ++at;
        // The next event starts its scan where the parser has read up to now.
        consumed_ = *furthest_;
        return at;
    }

    // Puts `v` where the open container wants it; returns the new node.
    Json* place(Json v, size_t start, std::string* path) {
        if (frames_.empty()) {
            // The first value is the document's root, with path "".
            root = std::move(v);
            *path = "";
            starts[""] = start;
            return &root;
        }
        Frame& frame = frames_.back();
        Json& node = *frame.node;
        if (node.is_object()) {
            *path = frame.path + "/" + frame.key;
            starts[*path] = start;
            return &(node[frame.key] = std::move(v));
        }
        *path = frame.path + "/" + std::to_string(node.size());
        starts[*path] = start;
        node.push_back(std::move(v));
        return &node.back();
    }

    bool value(Json v) {
        std::string path;
        place(std::move(v), token_start(), &path);
        return true;
    }
    bool open(Json v) {
        std::string path;
        Json* node = place(std::move(v), token_start(), &path);
        frames_.push_back({node, path, {}, {}});
        return true;
    }
    bool close() {
        // The closing bracket is consumed, so the next token's scan starts behind it.
        token_start();
        frames_.pop_back();
        return true;
    }
};

// Checks the document against the layout's keys and types, with the place
// of the first thing wrong.
class LayoutChecker {
public:
    LayoutChecker(const std::string& text, const PlacedDocument& doc) : text_(text), doc_(doc) {}

    // Checks top-level keys, then prune, then global spares, then each array, stopping at the
    // first failure; the error pointer is kept for every helper's fail.
    bool check(DeclaredLayout* spec, LayoutError* error) {
        error_ = error;
        const Json& root = doc_.root;
        if (!root.is_object()) return fail("", "a layout is a JSON object");
        if (!known_keys(root, "", {"arrays", "global_spares", "prune"})) return false;
        if (root.contains("prune")) {
            if (!root["prune"].is_boolean()) return fail("/prune", "\"prune\" must be true or false");
            spec->prune = root["prune"].get<bool>();
        }
        if (root.contains("global_spares")) {
            std::vector<int> disks;
            if (!disk_list(root["global_spares"], "/global_spares", "global_spares", &disks)) return false;
            spec->global_spares = disks;
            // Each global spare takes its role before any array is read, so an array member or
            // spare that reuses it fails at that later mention.
            for (size_t i = 0; i < disks.size(); ++i)
                if (!use_disk(disks[i], "a global spare", "/global_spares/" + std::to_string(i))) return false;
        }
        if (!root.contains("arrays")) return true;
        const Json& arrays = root["arrays"];
        if (!arrays.is_array()) return fail("/arrays", "\"arrays\" must be a list of arrays");
        for (size_t i = 0; i < arrays.size(); ++i) {
            DeclaredArray array;
            if (!array_spec(arrays[i], "/arrays/" + std::to_string(i), &array)) return false;
            spec->arrays.push_back(std::move(array));
        }
        return true;
    }

private:
    const std::string& text_;
    const PlacedDocument& doc_;
    LayoutError* error_ = nullptr;
    // Used only to find a repeated name and the line of its first declaration.
    std::map<std::string, std::string> names_;  // name -> its path
    // Each disk's first role, with whether that role is a membership; every later use is checked
    // against it.
    std::map<int, std::pair<std::string, bool>> disk_roles_;  // disk -> what it is already, a member

    LayoutPlace at(const std::string& path) const {
        auto found = doc_.starts.find(path);
        // A path with no recorded start gives an empty place.
        return found == doc_.starts.end() ? LayoutPlace{} : place_of(text_, found->second);
    }
    bool fail(const std::string& path, const std::string& message) {
        *error_ = {message, at(path)};
        return false;
    }

    bool known_keys(const Json& object, const std::string& path, std::set<std::string> keys) {
        // The document keeps keys sorted; the first unknown one in the text is told.
        std::string first;
        size_t first_start = SIZE_MAX;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (keys.count(it.key()) != 0) continue;
            auto found = doc_.starts.find("key:" + path + "/" + it.key());
            // A key with no recorded place counts as offset 0.
            const size_t start = found == doc_.starts.end() ? 0 : found->second;
            if (start < first_start) {
                first = it.key();
                first_start = start;
            }
        }
        if (first_start == SIZE_MAX) return true;
        *error_ = {"unknown key \"" + first + "\"", place_of(text_, first_start)};
        return false;
    }

    bool disk_list(const Json& list, const std::string& path, const char* what, std::vector<int>* disks) {
        if (!list.is_array()) return fail(path, std::string("\"") + what + "\" must be a list of disk numbers");
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string item = path + "/" + std::to_string(i);
            const Json& disk = list[i];
            // The range is checked on the 64-bit value before get<int>, so large numbers are
            // refused rather than narrowed.
            if (!disk.is_number_integer() || disk.get<int64_t>() < 0 || disk.get<int64_t>() > kLayoutDiskMaximum)
                return fail(item, "a disk number is a whole number from 0 to " + std::to_string(kLayoutDiskMaximum));
            const int number = disk.get<int>();
            for (int earlier : *disks)
                if (earlier == number) return fail(item, "disk " + std::to_string(number) + " is listed twice");
            disks->push_back(number);
        }
        return true;
    }

    // Arrays share disks (each holds a part of them), but a spare is
    // nothing else: a dedicated or a global spare has one role.
    bool use_disk(int disk, const std::string& role, const std::string& path, bool member = false) {
        auto [it, fresh] = disk_roles_.emplace(disk, std::make_pair(role, member));
        // The first role stays recorded. A disk may be a member of any number of arrays, but any
        // other second use fails naming the first role; e.g. disk 3 in the disks of A and then in
        // the spares of B is "already a member of "A"".
        if (fresh || (member && it->second.second)) return true;
        return fail(path, "disk " + std::to_string(disk) + " is already " + it->second.first);
    }

    bool name_of(const Json& array, const std::string& path, DeclaredArray* spec) {
        if (!array.contains("name")) return fail(path, "an array needs a \"name\"");
        const Json& name = array["name"];
        if (!name.is_string()) return fail(path + "/name", "\"name\" must be a string");
        spec->name = name.get<std::string>();
        if (spec->name.empty() || spec->name.size() > kLayoutNameMaximum)
            return fail(path + "/name", "a name has 1 to 31 characters");
        // Bytes are checked unsigned, so bytes above DEL, as in UTF-8 text, pass; only control
        // bytes, DEL and ^()|=, are refused.
        for (unsigned char c : spec->name)
            if (c < 0x20 || c == 0x7f || strchr("^()|=,", c) != nullptr)
                return fail(path + "/name", "control characters and ^()|=, are not allowed in a name");
        // names_ keeps each name's path, so a repeat can report the line where the name was first
        // declared.
        auto [it, fresh] = names_.emplace(spec->name, path);
        if (!fresh) {
            const LayoutPlace first = at(it->second + "/name");
            return fail(path + "/name", "the array \"" + spec->name + "\" is declared twice (first at line " +
                                            std::to_string(first.line) + ")");
        }
        return true;
    }

    bool state_of(const Json& array, const std::string& path, DeclaredArray* spec) {
        if (!array.contains("state")) return true;
        const Json& state = array["state"];
        if (!state.is_string() || (state != "present" && state != "absent"))
            return fail(path + "/state", "\"state\" is \"present\" or \"absent\"");
        spec->absent = state == "absent";
        // An absent array may carry only name and state.
        if (spec->absent && !known_keys(array, path, {"name", "state"})) return false;
        return true;
    }

    bool level_of(const Json& array, const std::string& path, DeclaredArray* spec) {
        if (!array.contains("level")) return fail(path, "the array \"" + spec->name + "\" needs a \"level\"");
        const Json& level = array["level"];
        // A level that is not a string is treated like an unknown word.
        const LayoutLevelRow* row = level.is_string() ? level_by_word(level.get<std::string>()) : nullptr;
        if (row == nullptr)
            return fail(path + "/level", "\"level\" is one of linear, volume, raid0, raid1, raid1n, raid10, "
                                         "raid10n, raid5, raid50, legacy");
        spec->level = row->level;
        return true;
    }

    bool members_of(const Json& array, const std::string& path, DeclaredArray* spec) {
        if (!array.contains("disks")) return fail(path, "the array \"" + spec->name + "\" needs \"disks\"");
        if (!disk_list(array["disks"], path + "/disks", "disks", &spec->disks)) return false;
        if (spec->disks.empty()) return fail(path + "/disks", "an array needs at least one disk");
        for (size_t i = 0; i < spec->disks.size(); ++i)
            if (!use_disk(spec->disks[i], "a member of \"" + spec->name + "\"",
                          path + "/disks/" + std::to_string(i), true))
                return false;
        return true;
    }

    bool settings_of(const Json& array, const std::string& path, DeclaredArray* spec) {
        if (array.contains("sub_member")) {
            const Json& sub = array["sub_member"];
            if (!sub.is_number_integer() || sub.get<int64_t>() < 1 || sub.get<int64_t>() > 64)
                return fail(path + "/sub_member", "\"sub_member\" is a whole number from 1 to 64");
            // This relies on spec->level, so array_spec must call level_of before settings_of.
            if (!level_row(spec->level).sub_members)
                return fail(path + "/sub_member", "\"sub_member\" is only for raid10n and raid50");
            spec->sub_member = sub.get<int>();
        }
        if (array.contains("size_mb")) {
            const Json& size = array["size_mb"];
            // The range is checked as int64 before the value is read as uint64_t.
            if (!size.is_number_integer() || size.get<int64_t>() < 1 || size.get<int64_t>() > 9999999999)
                return fail(path + "/size_mb", "\"size_mb\" is a whole number of MB from 1 to 9999999999");
            spec->size_mb = size.get<uint64_t>();
        }
        if (array.contains("cache")) {
            const Json& cache = array["cache"];
            static const char* const kWords[] = {"rw", "r", "w", "nc", "wr"};
            const std::string word = cache.is_string() ? cache.get<std::string>() : "";
            bool known = false;
            for (const char* w : kWords) known = known || word == w;
            if (!known) return fail(path + "/cache", "\"cache\" is one of rw, r, w, nc");
            // "wr" is accepted and stored as "rw", so the planner sees one word for that setting.
            spec->cache = word == "wr" ? "rw" : word;
        }
        if (array.contains("hidden")) {
            if (!array["hidden"].is_boolean()) return fail(path + "/hidden", "\"hidden\" must be true or false");
            spec->hidden = array["hidden"].get<bool>();
        }
        if (array.contains("spares")) {
            std::vector<int> spares;
            if (!disk_list(array["spares"], path + "/spares", "spares", &spares)) return false;
            // Spares are registered after the array's members, so a disk listed as both fails at
            // the spare.
            for (size_t i = 0; i < spares.size(); ++i)
                if (!use_disk(spares[i], "a spare of \"" + spec->name + "\"",
                              path + "/spares/" + std::to_string(i)))
                    return false;
            spec->spares = spares;
        }
        return true;
    }

    bool array_spec(const Json& array, const std::string& path, DeclaredArray* spec) {
        // Recorded before any check; the planner prefixes its problems about this array with this
        // place.
        spec->place = at(path);
        if (!array.is_object()) return fail(path, "an array is a JSON object");
        if (!known_keys(array, path,
                        {"name", "state", "level", "disks", "sub_member", "size_mb", "cache", "hidden", "spares"}))
            return false;
        if (!name_of(array, path, spec) || !state_of(array, path, spec)) return false;
        // Absent arrays need no level or disks.
        if (spec->absent) return true;
        // Stops at the first failing part, and level_of runs before settings_of, which needs the
        // level.
        return level_of(array, path, spec) && members_of(array, path, spec) && settings_of(array, path, spec);
    }
};

}  // namespace

LayoutPlace place_of(const std::string& text, size_t offset) {
    LayoutPlace place{1, 1};
    const size_t end = offset < text.size() ? offset : text.size();
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++place.line;
            place.column = 1;
        } else {
            ++place.column;
        }
    }
    return place;
}

bool read_layout_text(const std::string& text, DeclaredLayout* spec, LayoutError* error) {
    *spec = DeclaredLayout{};
    size_t furthest = 0;
    PlacedDocument doc(text, &furthest);
    const char* base = text.data();
    const bool parsed = Json::sax_parse(CountingIterator(base, base, &furthest),
                                        CountingIterator(base + text.size(), base, &furthest), &doc);
    if (!parsed || doc.failed) {
        *error = doc.error;
        // When the parse stops without a recorded error, the place falls back to how far the
        // iterators read.
        if (error->message.empty()) *error = {"not a JSON document", place_of(text, furthest)};
        return false;
    }
    // The checker only runs on a document that parsed without a duplicate key.
    return LayoutChecker(text, doc).check(spec, error);
}
