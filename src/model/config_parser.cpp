// The core configuration string parser.
//
// The text is a flat stream of tokens; records are recognised by their
// opening tag and then read field by field, each field being a fixed tag
// followed by one value. The parser never writes outside the snapshot's
// tables: records that do not fit are still read through (so the rest of
// the text stays in step) but land in a scratch record that is thrown away.
#include "model/config_parser.h"

#include <array>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/config_numbers.h"
#include "platform/console.h"

ConfigSnapshot g_snapshot;
uint32_t os_size_limit_mb = kDefaultOsSizeLimitMb;

namespace {

// A controller's "MX:" value raises the host size limit only above this.
constexpr uint32_t kMxThreshold = 0x200000;

// Copies a value into a text field of `room` bytes. A longer value keeps
// its first room - 1 characters; the field is always NUL-terminated.
void copy_text(char* field, size_t room, const char* value) {
    size_t n = 0;
    while (n + 1 < room && value[n] != '\0') {
        field[n] = value[n];
        ++n;
    }
    field[n] = '\0';
}

template <size_t N>
void store_text(char (&field)[N], const char* value) {
    copy_text(field, N, value);
}

// A token ends at a separator, at the text's NUL, at its end, and an
// enclosed one at its closing caret: one table look-up per character.
struct Stops {
    bool separator[256] = {};
    bool plain[256] = {};
    bool enclosed[256] = {};
    constexpr Stops() {
        for (const char* c = " \r\n"; *c != '\0'; ++c)
            separator[static_cast<unsigned char>(*c)] = plain[static_cast<unsigned char>(*c)] = true;
        plain[0] = true;
        enclosed[0] = enclosed[static_cast<unsigned char>('^')] = true;
    }
};
constexpr Stops kStops;

const char* skip_separators(const char* pos, const char* end) {
    // Mostly one blank stands between tokens.
    if (pos < end && *pos == ' ') ++pos;
    while (pos < end && kStops.separator[static_cast<unsigned char>(*pos)]) ++pos;
    return pos;
}

// The first character from `pos` on that `stop` marks, or `end`. When the
// text's last character is a NUL, which stops every kind of token, no
// token runs past it, and the walk needs no check against the end.
const char* token_end(const char* pos, const char* end, const bool* stop) {
    if (end[-1] == '\0') {
        while (!stop[static_cast<unsigned char>(*pos)]) ++pos;
        return pos;
    }
    while (pos < end && !stop[static_cast<unsigned char>(*pos)]) ++pos;
    return pos;
}

// The token that starts at `pos`, where skip_separators stopped: the
// token in place, the cursor behind it. False at the end of the text.
inline bool scan_token_at(ConfigCursor* cursor, const char* pos, const char** token, size_t* length) {
    const char* const end = cursor->end;
    if (pos == end || *pos == '\0') {
        cursor->pos = pos;
        return false;
    }
    const bool enclosed = *pos == '^';
    if (enclosed || *pos == '{') ++pos;
    const bool* stop = enclosed ? kStops.enclosed : kStops.plain;
    const char* const start = pos;
    pos = pos < end ? token_end(pos, end, stop) : pos;
    // Characters past the room are consumed but not kept.
    const size_t found = static_cast<size_t>(pos - start);
    *token = start;
    *length = found < kMaxTokenLength ? found : kMaxTokenLength;
    if (enclosed && pos < end && *pos != '\0') ++pos;  // the closing caret
    cursor->pos = pos;
    return true;
}

inline bool scan_token(ConfigCursor* cursor, const char** token, size_t* length) {
    return scan_token_at(cursor, skip_separators(cursor->pos, cursor->end), token, length);
}

// A fixed tag. Fields are mostly written as a blank, the tag and a blank:
// that form is also kept as one word in the machine's byte order, so that
// it is found with one load and one compare.
struct Tag {
    const char* text;
    size_t length;
    uint64_t pattern;
    uint64_t mask;
};

template <size_t N>
consteval Tag tag(const char (&text)[N]) {
    static_assert(N + 1 <= 8, "a tag and its two blanks fit one word");
    std::array<unsigned char, 8> bytes{};
    std::array<unsigned char, 8> mask{};
    for (size_t i = 0; i <= N; ++i) {
        bytes[i] = i == 0 || i == N ? ' ' : static_cast<unsigned char>(text[i - 1]);
        mask[i] = 0xff;
    }
    return Tag{text, N - 1, std::bit_cast<uint64_t>(bytes), std::bit_cast<uint64_t>(mask)};
}

// Where the value behind `tag` starts when a blank, the tag and a blank
// stand at `pos`; null otherwise. Within eight bytes of the text's end
// this always says null, and the caller takes the full path.
const char* value_after_tag(const char* pos, const char* end, const Tag& tag) {
    if (end - pos < 8) return nullptr;
    uint64_t word;
    memcpy(&word, pos, sizeof word);
    return (word & tag.mask) == tag.pattern ? pos + tag.length + 2 : nullptr;
}

// Takes the next token when it is `tag` written plainly (no opening brace,
// followed by a separator, the NUL or the end), which is what scan_token
// would read as that tag; false leaves the cursor where it was.
bool take_plain_tag(ConfigCursor* cursor, const Tag& tag) {
    const char* pos = skip_separators(cursor->pos, cursor->end);
    if (static_cast<size_t>(cursor->end - pos) < tag.length || memcmp(pos, tag.text, tag.length) != 0)
        return false;
    pos += tag.length;
    if (pos < cursor->end && !kStops.plain[static_cast<unsigned char>(*pos)]) return false;
    cursor->pos = pos;
    return true;
}

// Which opening tags a token may start: any record, or only a disk, array,
// element or spare record (and "Done:"), as behind a short disk record.
enum class Follow { kAnyRecord, kDiskOrArray };

enum class Outcome {
    kNext,       // record done; go on with the next token
    kAgain,      // record done; the token in hand is looked at again
    kDropped,    // the token opens no record here; go on with the next one
    kAbandoned,  // disk record without a known type; skip to the next record
    kEnd,        // the text ended where that is allowed: the read succeeds
    kFail,       // malformed record: the read fails
};

struct Parser {
    ConfigSnapshot* snapshot;
    ConfigCursor cursor;
    // The token in hand: `length` characters (at most kMaxTokenLength), not
    // NUL-terminated.
    const char* token;
    size_t length;
    int previous_array_number;
    // The last PD, LD and LE numbers read (0 before the first): a record
    // number that does not convert keeps the one before it, like any
    // other value.
    int disk_slot;
    int array_record_number;
    int element_slot;
    // The array of the last "LD:" record, null before the first one.
    ArrayRecord* last_array;
    // Where "LE:" and "SP:" records go: the layout of the last "LD:"
    // record, or the scratch layout when there is none or it had no room.
    ArrayLayout* layout;
    // Destinations for records that have no room; never read back.
    ControllerRecord scratch_controller;
    ArrayRecord scratch_array;
    SpareRecord scratch_spare;
};

// Whether the token in hand is `tag`.
bool is(const Parser* p, const char* tag, size_t length) {
    return p->length == length && memcmp(p->token, tag, length) == 0;
}

template <size_t N>
bool is(const Parser* p, const char (&tag)[N]) {
    return is(p, tag, N - 1);
}

bool is(const Parser* p, const Tag& tag) { return is(p, tag.text, tag.length); }

// Copies the token in hand into a text field, as copy_text does.
template <size_t N>
void store_text(char (&field)[N], const Parser* p) {
    const size_t n = p->length < N - 1 ? p->length : N - 1;
    memcpy(field, p->token, n);
    field[n] = '\0';
}

// Reads the next token into p->token; false at the end of the text.
bool next(Parser* p) { return scan_token(&p->cursor, &p->token, &p->length); }

// Makes the `length` characters at `start` the token in hand.
void take_plain_token(Parser* p, const char* start, size_t length) {
    p->token = start;
    p->length = length;
    p->cursor.pos = start + length;
}

// Takes the tag that value_after_tag found before `value`.
void take_found_tag(Parser* p, const Tag& tag, const char* value) {
    take_plain_token(p, value - 1 - tag.length, tag.length);
}

// next(), with the token that mostly comes here taken in one load.
bool next_likely(Parser* p, const Tag& likely) {
    if (const char* value = value_after_tag(p->cursor.pos, p->cursor.end, likely)) {
        take_found_tag(p, likely, value);
        return true;
    }
    return next(p);
}

// The parse error that names the token in hand.
Outcome parse_error(const Parser* p) {
    qz_printf("parse_error: %.*s\n", static_cast<int>(p->length), p->token);
    return Outcome::kFail;
}

// The parse error where the text ended too early.
Outcome parse_error_at_end() {
    qz_printf("parse_error: %s\n", "(null)");
    return Outcome::kFail;
}

// Reads the tag that must come next. Prints the parse error when it does
// not. Kept out of line: fields mostly take the one-load path.
[[gnu::noinline]] bool expect_tag(Parser* p, const Tag& tag) {
    if (take_plain_tag(&p->cursor, tag)) {
        p->token = p->cursor.pos - tag.length;
        p->length = tag.length;
        return true;
    }
    if (!next(p)) {
        parse_error_at_end();
        return false;
    }
    if (!is(p, tag)) {
        parse_error(p);
        return false;
    }
    return true;
}

// The tag that must come next, `value` being where value_after_tag found
// its value (null when it did not).
bool take_tag(Parser* p, const Tag& tag, const char* value) {
    if (value == nullptr) return expect_tag(p, tag);
    take_found_tag(p, tag, value);
    return true;
}

// Reads the value that must come next into p->token.
bool expect_value(Parser* p) {
    if (!next(p)) {
        parse_error_at_end();
        return false;
    }
    return true;
}

// expect_value(), with the token that mostly comes here taken in one load.
bool expect_value_likely(Parser* p, const Tag& likely) {
    if (!next_likely(p, likely)) {
        parse_error_at_end();
        return false;
    }
    return true;
}

// Conversions: a value that does not convert leaves the target unchanged.
template <typename T>
void convert_dec(const Parser* p, T* target) {
    int32_t value;
    if (read_config_decimal(p->token, p->length, &value)) *target = value;
}

template <typename T>
void convert_hex(const Parser* p, T* target) {
    uint64_t value;
    if (read_config_hex(p->token, p->length, &value)) *target = static_cast<T>(value);
}

void convert_float(const Parser* p, float* target) {
    float value;
    if (read_config_float(p->token, p->length, &value)) *target = value;
}

// A plain number token that ends where scan_token would end it (at a
// separator, the NUL or the end of the text) is read in the same pass as
// the token; `length` is what the reader took, 0 for none.
bool ends_plain_token(const Parser* p, const char* start, size_t length) {
    const char* const after = start + length;
    return length != 0 && (after == p->cursor.end || kStops.plain[static_cast<unsigned char>(*after)]);
}

// The value that must come next, converted as `convert` converts it: a
// plain number that `read_plain` takes whole is read in the token's pass.
template <typename Plain, typename T>
bool plain_or_converted(Parser* p, T* target,
                        size_t (*read_plain)(const char*, const char*, Plain*),
                        void (*convert)(const Parser*, T*)) {
    const char* start = skip_separators(p->cursor.pos, p->cursor.end);
    Plain value;
    const size_t length = read_plain(start, p->cursor.end, &value);
    if (!ends_plain_token(p, start, length)) {
        if (!expect_value(p)) return false;
        convert(p, target);
        return true;
    }
    take_plain_token(p, start, length);
    *target = static_cast<T>(value);
    return true;
}

template <typename T>
bool value_hex(Parser* p, T* target) {
    return plain_or_converted<uint64_t>(p, target, read_plain_hex, convert_hex<T>);
}

template <typename T>
bool value_dec(Parser* p, T* target) {
    return plain_or_converted<int32_t>(p, target, read_plain_decimal, convert_dec<T>);
}

// ---------------------------------------------------------------------------
// Records as tables. Most of a record is a run of fields, each a fixed tag
// and one value; a run is a table of its fields that one loop reads. Each
// field's reader takes the common form (a blank, the tag, a blank and a
// plain value) in one pass, and anything else the full way, token by
// token, with every message and odd-input rule of the full path. The
// records' irregular parts (optional fields, type words, where a record
// goes) stay code.

struct Field {
    Tag tag;
    // Reads the tag and its value into the record; false (with the parse
    // error printed) on a parse error.
    bool (*read)(Parser* p, void* record, const Tag& tag);
};

// The record type and field type of a data member pointer.
template <auto Member>
struct MemberOf;
template <typename Record, typename T, T Record::*Member>
struct MemberOf<Member> {
    using RecordType = Record;
    using FieldType = T;
};

template <auto Member>
auto& field_of(void* record) {
    return static_cast<typename MemberOf<Member>::RecordType*>(record)->*Member;
}

// The full path of a field: its tag (unless value_after_tag found it
// before `value`), then its value through `read`.
[[gnu::noinline]] bool read_field_in_full(Parser* p, void* record, const Tag& tag, const char* value,
                                          bool (*read)(Parser*, void*)) {
    return take_tag(p, tag, value) && read(p, record);
}

template <auto Member>
bool text_value(Parser* p, void* record) {
    if (!expect_value(p)) return false;
    store_text(field_of<Member>(record), p);
    return true;
}

template <auto Member>
bool hex_value(Parser* p, void* record) {
    return value_hex(p, &field_of<Member>(record));
}

template <auto Member>
bool dec_value(Parser* p, void* record) {
    return value_dec(p, &field_of<Member>(record));
}

template <auto Member>
bool float_value(Parser* p, void* record) {
    if (!expect_value(p)) return false;
    convert_float(p, &field_of<Member>(record));
    return true;
}

bool skipped_value(Parser* p, void*) { return expect_value(p); }

// A value that no separator or NUL starts is the token scan_token would
// find there.
template <auto Member>
bool text_field(Parser* p, void* record, const Tag& tag) {
    const char* value = value_after_tag(p->cursor.pos, p->cursor.end, tag);
    if (value == nullptr || kStops.plain[static_cast<unsigned char>(*value)])
        return read_field_in_full(p, record, tag, value, text_value<Member>);
    scan_token_at(&p->cursor, value, &p->token, &p->length);
    store_text(field_of<Member>(record), p);
    return true;
}

// A plain number that ends its token is read as it is found; any other
// value takes `full`.
template <auto Member, typename Plain, size_t (*ReadPlain)(const char*, const char*, Plain*),
          bool (*Full)(Parser*, void*)>
bool number_field(Parser* p, void* record, const Tag& tag) {
    const char* value = value_after_tag(p->cursor.pos, p->cursor.end, tag);
    Plain number;
    size_t length;
    if (value == nullptr || !ends_plain_token(p, value, length = ReadPlain(value, p->cursor.end, &number)))
        return read_field_in_full(p, record, tag, value, Full);
    field_of<Member>(record) = static_cast<typename MemberOf<Member>::FieldType>(number);
    take_plain_token(p, value, length);
    return true;
}

template <auto Member>
constexpr auto hex_field = number_field<Member, uint64_t, read_plain_hex, hex_value<Member>>;

template <auto Member>
constexpr auto dec_field = number_field<Member, int32_t, read_plain_decimal, dec_value<Member>>;

// A field of its own kind: the tag in one load, the value always in full.
template <bool (*Read)(Parser*, void*)>
bool other_field(Parser* p, void* record, const Tag& tag) {
    return read_field_in_full(p, record, tag, value_after_tag(p->cursor.pos, p->cursor.end, tag), Read);
}

template <auto Member>
constexpr auto float_field = other_field<float_value<Member>>;

constexpr auto skipped_field = other_field<skipped_value>;

// Reads the fields of `fields` in their order. False on a parse error.
template <size_t N>
bool read_fields(Parser* p, void* record, const Field (&fields)[N]) {
    for (const Field& field : fields) {
        if (!field.read(p, record, field.tag)) return false;
    }
    return true;
}

// Reads a record number into `number` and checks its range. A number that
// does not convert leaves `number` as it was (the last one read, always in
// range), so the record goes on with it.
bool record_number(Parser* p, int low, int high, const char* range_message, int* number) {
    if (!value_dec(p, number)) return false;
    if (*number < low || *number > high) {
        qz_printf(range_message, *number);
        parse_error(p);
        return false;
    }
    return true;
}

Outcome read_buffer_size(Parser* p) { return expect_value(p) ? Outcome::kNext : Outcome::kFail; }

// A bus name is kept only while the controller table has room.
bool bus_name_value(Parser* p, void*) {
    if (!expect_value(p)) return false;
    ConfigSnapshot* s = p->snapshot;
    if (s->controller_count < kMaxControllers) {
        store_text(s->controllers[s->controller_count].bus_name, p);
    }
    return true;
}

constexpr Field kBusFields[] = {
    {tag("GE:"), skipped_field},
    {tag("NM:"), skipped_field},
    {tag("BN:"), other_field<bus_name_value>},
};

Outcome read_controller_bus(Parser* p) {
    if (!expect_value(p) || !read_fields(p, nullptr, kBusFields)) return Outcome::kFail;
    return Outcome::kNext;
}

// A controller's "MX:" value raises the host size limit; the record does
// not keep it.
bool size_limit_value(Parser* p, void*) {
    if (!expect_value(p)) return false;
    uint64_t mx = 0;
    convert_hex(p, &mx);
    uint32_t mx_mb = static_cast<uint32_t>(mx);
    if (mx_mb > kMxThreshold) os_size_limit_mb = mx_mb;
    return true;
}

constexpr Field kControllerFields[] = {
    {tag("CN:"), text_field<&ControllerRecord::model>},
    {tag("CSN:"), hex_field<&ControllerRecord::serial_number>},
    {tag("BB:"), text_field<&ControllerRecord::bios_version>},
    {tag("MX:"), other_field<size_limit_value>},
    {tag("NP:"), dec_field<&ControllerRecord::port_count>},
    {tag("VI:"), hex_field<&ControllerRecord::pci_vendor_id>},
    {tag("DI:"), hex_field<&ControllerRecord::pci_device_id>},
};

Outcome read_controller(Parser* p) {
    ConfigSnapshot* s = p->snapshot;
    // Controllers beyond the table are read through and not kept; their
    // "MX:" value still counts for the host size limit.
    ControllerRecord* c = s->controller_count < kMaxControllers
                              ? &s->controllers[s->controller_count]
                              : &p->scratch_controller;
    if (!value_dec(p, &c->number) || !read_fields(p, c, kControllerFields)) return Outcome::kFail;
    if (s->controller_count < kMaxControllers) ++s->controller_count;
    return Outcome::kNext;
}

// A disk record counts even when it repeats a slot, but the count never
// passes the number of slots, so the lookups stay within the table.
void count_disk(ConfigSnapshot* s) {
    if (s->disk_count < kMaxDiskSlots) ++s->disk_count;
}

bool is_disk_type(const Parser* p) {
    return is(p, "Disk") || is(p, "Unknown") || is(p, "Legacy") || is(p, "Core");
}

constexpr Tag kTypeTag = tag("TY:");

// A record without a known type is abandoned, uncounted; reading goes on
// behind the token that did not fit, skipping the rest of the record (its
// "CD:" would otherwise be taken for a controller record). kNext: typed.
Outcome read_disk_type(Parser* p, DiskRecord* d) {
    if (!expect_value_likely(p, kTypeTag)) return Outcome::kFail;
    if (!is(p, kTypeTag)) return Outcome::kAbandoned;
    if (!expect_value(p)) return Outcome::kFail;
    if (!is_disk_type(p)) return Outcome::kAbandoned;
    store_text(d->type, p);
    return Outcome::kNext;
}

constexpr Field kDiskIdentityFields[] = {
    {tag("ST:"), text_field<&DiskRecord::state>},
    {tag("ID:"), hex_field<&DiskRecord::id>},
    {tag("NM:"), text_field<&DiskRecord::device_name>},
};

bool global_spare_value(Parser* p, void* record) {
    if (!expect_value(p)) return false;
    DiskRecord* d = static_cast<DiskRecord*>(record);
    if (is(p, "N")) {
        d->global_spare = 0;
    } else if (is(p, "Y")) {
        d->global_spare = 1;
    } else {
        parse_error(p);
        return false;
    }
    return true;
}

// From the "CD:" value's tag on to the size.
constexpr Field kDiskPositionFields[] = {
    {tag("CH:"), dec_field<&DiskRecord::channel>},
    {tag("RT:"), dec_field<&DiskRecord::rt>},
    {tag("HD:"), dec_field<&DiskRecord::number>},
    {tag("FE:"), hex_field<&DiskRecord::features>},
    {tag("GS:"), other_field<global_spare_value>},
    {tag("SI:"), hex_field<&DiskRecord::size_sectors>},
};

constexpr Tag kLargestFreeTag = tag("LS:");
constexpr Tag kFreeTag = tag("TS:");

// Each of the two free-space fields is optional, but a missing "LS:"
// swallows the "TS:" tag, and then its value is dropped in turn.
bool read_disk_space(Parser* p, DiskRecord* d) {
    if (!expect_value_likely(p, kLargestFreeTag)) return false;
    if (is(p, kLargestFreeTag)) {
        if (!value_hex(p, &d->largest_free_sectors)) return false;
    }
    if (!expect_value_likely(p, kFreeTag)) return false;
    if (is(p, kFreeTag)) {
        if (!value_hex(p, &d->free_sectors)) return false;
    }
    return true;
}

constexpr Field kDiskProductFields[] = {
    {tag("MO:"), text_field<&DiskRecord::model>},
    {tag("SN:"), text_field<&DiskRecord::serial_number>},
};

// The firmware is emptied before its tag is looked for.
constexpr Field kDiskFirmwareFields[] = {
    {tag("FW:"), text_field<&DiskRecord::firmware>},
    {tag("PT:"), hex_field<&DiskRecord::port_type>},
};

// From the "CD:" value to "PT:". kNext: all read.
Outcome read_disk_details(Parser* p, DiskRecord* d) {
    if (!value_dec(p, &d->controller) || !read_fields(p, d, kDiskPositionFields) ||
        !read_disk_space(p, d) || !read_fields(p, d, kDiskProductFields)) {
        return Outcome::kFail;
    }
    d->firmware[0] = '\0';
    if (!read_fields(p, d, kDiskFirmwareFields)) return Outcome::kFail;
    return Outcome::kNext;
}

constexpr Tag kDiskControllerTag = tag("CD:");

Outcome read_disk(Parser* p, Follow* follow) {
    ConfigSnapshot* s = p->snapshot;
    if (!record_number(p, 0, kMaxDiskSlots - 1, "invalid Physical Disk Number: %d\n",
                       &p->disk_slot)) {
        return Outcome::kFail;
    }
    DiskRecord* d = &s->disks[p->disk_slot];
    const Outcome typed = read_disk_type(p, d);
    if (typed != Outcome::kNext) return typed;
    if (!read_fields(p, d, kDiskIdentityFields)) return Outcome::kFail;

    // Without "CD:" the record is short: the rest of the slot keeps what
    // it held, and the token in hand opens the next record.
    if (!next_likely(p, kDiskControllerTag)) {
        count_disk(s);
        return Outcome::kEnd;
    }
    if (!is(p, kDiskControllerTag)) {
        count_disk(s);
        *follow = Follow::kDiskOrArray;
        return Outcome::kAgain;
    }

    const Outcome read = read_disk_details(p, d);
    if (read != Outcome::kNext) return read;
    count_disk(s);
    return Outcome::kNext;
}

// The identifying fields of an "LD:" record come before the array number
// that decides which layout they belong to, so they are held until then.
struct LayoutHeader {
    char state[sizeof(ArrayLayout::state)];
    char device_name[sizeof(ArrayLayout::device_name)];
    uint64_t id = 0;
    int32_t rt = 0;
    int32_t number = 0;
    bool id_given = false;
    bool rt_given = false;
    bool number_given = false;
};

// A header number is taken as the token reads; whether it converted
// decides where the layout goes.
template <auto Member, auto Given>
bool given_hex(Parser* p, void* record) {
    if (!expect_value(p)) return false;
    field_of<Given>(record) = read_config_hex(p->token, p->length, &field_of<Member>(record));
    return true;
}

template <auto Member, auto Given>
bool given_dec(Parser* p, void* record) {
    if (!expect_value(p)) return false;
    field_of<Given>(record) = read_config_decimal(p->token, p->length, &field_of<Member>(record));
    return true;
}

constexpr Field kLayoutHeaderFields[] = {
    {tag("ST:"), text_field<&LayoutHeader::state>},
    {tag("ID:"), other_field<given_hex<&LayoutHeader::id, &LayoutHeader::id_given>>},
    {tag("NM:"), text_field<&LayoutHeader::device_name>},
    {tag("OSN:"), skipped_field},
    {tag("RT:"), other_field<given_dec<&LayoutHeader::rt, &LayoutHeader::rt_given>>},
    {tag("HD:"), other_field<given_dec<&LayoutHeader::number, &LayoutHeader::number_given>>},
};

// The same number right after the previous "LD:" record is that array's
// destination layout. Before any "LD:" record there is no array to attach
// to, whatever the number. A number that does not convert never continues
// an array. Returns the layout's index in its array.
int place_layout(Parser* p, LayoutHeader* h) {
    ConfigSnapshot* s = p->snapshot;
    int index = 0;
    if (h->number_given && p->last_array != nullptr && h->number == p->previous_array_number) {
        index = 1;
    } else if (s->array_count < kMaxArrays) {
        p->last_array = &s->arrays[s->array_count];
        ++s->array_count;
    } else {
        // No room: read it through into the scratch array.
        p->last_array = &p->scratch_array;
    }
    ArrayLayout* l = &p->last_array->layouts[index];
    p->layout = l;
    if (!h->number_given) h->number = l->number;
    p->previous_array_number = h->number;

    store_text(l->state, h->state);
    if (h->id_given) l->id = h->id;
    if (h->rt_given) l->rt = h->rt;
    store_text(l->device_name, h->device_name);
    l->number = h->number;
    l->spare_count = 0;
    l->lock_count = 0;
    return index;
}

// From "SI:" to "TTY:".
constexpr Field kLayoutShapeFields[] = {
    {tag("SI:"), hex_field<&ArrayLayout::size_sectors>},
    {tag("1ST:"), dec_field<&ArrayLayout::first_count>},
    {tag("2ND:"), dec_field<&ArrayLayout::second_count>},
    {tag("CA:"), text_field<&ArrayLayout::cache>},
    {tag("TY:"), text_field<&ArrayLayout::raid_type>},
    {tag("GE:"), hex_field<&ArrayLayout::ge>},
    {tag("TPST:"), text_field<&ArrayLayout::task_state>},
    {tag("TPSI:"), text_field<&ArrayLayout::task_substate>},
    {tag("TPC:"), float_field<&ArrayLayout::task_percent>},
    {tag("TP:"), dec_field<&ArrayLayout::task_priority>},
    {tag("TTY:"), text_field<&ArrayLayout::task_type>},
};

// After the optional task status, up to "DP:".
constexpr Field kLayoutRestFields[] = {
    {tag("DS:"), dec_field<&ArrayLayout::distributed_spare>},
    {tag("PRE:"), dec_field<&ArrayLayout::pre>},
    {tag("AT:"), hex_field<&ArrayLayout::attributes>},
    {tag("RC:"), dec_field<&ArrayLayout::lock_count>},
    {tag("CF:"), hex_field<&ArrayLayout::copy_from_id>},
    {tag("CT:"), hex_field<&ArrayLayout::copy_to_id>},
    {tag("DP:"), text_field<&ArrayLayout::display_name>},
};

constexpr Tag kTaskStatusTag = tag("TST:");

// The optional task status: whatever stands in its place is dropped.
bool read_task_status(Parser* p, ArrayLayout* l) {
    if (!expect_value_likely(p, kTaskStatusTag)) return false;
    if (is(p, kTaskStatusTag)) {
        if (!expect_value(p)) return false;
        store_text(l->task_status, p);
    }
    return true;
}

Outcome read_array_layout(Parser* p) {
    if (!record_number(p, 0, kMaxArrays - 1, "Invalid Logical Device Number: %d\n",
                       &p->array_record_number)) {
        return Outcome::kFail;
    }
    LayoutHeader header;
    if (!read_fields(p, &header, kLayoutHeaderFields)) return Outcome::kFail;
    const int index = place_layout(p, &header);
    ArrayLayout* l = p->layout;
    if (!read_fields(p, l, kLayoutShapeFields) || !read_task_status(p, l) ||
        !read_fields(p, l, kLayoutRestFields)) {
        return Outcome::kFail;
    }
    p->last_array->layout_count = index + 1;

    // Whatever follows opens the next record: its elements, its spares, or
    // (for an array without elements) the next disk or array.
    if (!next(p)) return Outcome::kEnd;
    return Outcome::kAgain;
}

constexpr Field kElementFields[] = {
    {tag("RT:"), dec_field<&ElementRecord::rt>},
    {tag("HD:"), dec_field<&ElementRecord::disk_number>},
    {tag("ID:"), hex_field<&ElementRecord::disk_id>},
    {tag("SO:"), hex_field<&ElementRecord::start_offset>},
    {tag("SS:"), hex_field<&ElementRecord::size_sectors>},
    {tag("DO:"), hex_field<&ElementRecord::disk_offset>},
    {tag("DS:"), hex_field<&ElementRecord::ds>},
};

Outcome read_element(Parser* p) {
    if (!record_number(p, 0, kMaxElements - 1, "Invalid Logical Element Number: %d\n",
                       &p->element_slot)) {
        return Outcome::kFail;
    }
    ElementRecord* e = &p->layout->elements[p->element_slot];
    if (!read_fields(p, e, kElementFields)) return Outcome::kFail;

    if (!next(p)) {
        e->error[0] = '\0';
        return Outcome::kEnd;
    }
    if (is(p, "ER:")) {
        if (!expect_value(p)) return Outcome::kFail;
        store_text(e->error, p);
        return Outcome::kNext;
    }
    e->error[0] = '\0';
    return Outcome::kAgain;
}

constexpr Field kPathFields[] = {
    {tag("RT:"), skipped_field},
    {tag("HD:"), skipped_field},
    {tag("ID:"), skipped_field},
};

Outcome read_path(Parser* p) {
    if (!expect_value(p) || !read_fields(p, nullptr, kPathFields)) return Outcome::kFail;
    return Outcome::kNext;
}

constexpr Field kSpareFields[] = {
    {tag("RT:"), dec_field<&SpareRecord::rt>},
    {tag("HD:"), dec_field<&SpareRecord::disk_number>},
    {tag("ID:"), hex_field<&SpareRecord::disk_id>},
};

Outcome read_spare(Parser* p) {
    ArrayLayout* l = p->layout;
    // A layout holds at most kMaxSpares; further spares are read through
    // and dropped, and the count stays at the table's room.
    bool room = l->spare_count >= 0 && l->spare_count < kMaxSpares;
    SpareRecord* sp = room ? &l->spares[l->spare_count] : &p->scratch_spare;
    if (!expect_value(p) || !read_fields(p, sp, kSpareFields)) return Outcome::kFail;
    if (room) ++l->spare_count;
    return Outcome::kNext;
}

// Starts the record whose opening tag is in p->token. A token that opens
// no record allowed here is dropped.
Outcome open_record(Parser* p, Follow allowed, Follow* follow) {
    *follow = Follow::kAnyRecord;
    if (is(p, "PD:")) return read_disk(p, follow);
    if (is(p, "LD:")) return read_array_layout(p);
    if (is(p, "LE:")) return read_element(p);
    if (is(p, "SP:")) return read_spare(p);
    if (allowed == Follow::kDiskOrArray) return Outcome::kDropped;
    if (is(p, "BufferSize:")) return read_buffer_size(p);
    if (is(p, "CO:")) return read_controller_bus(p);
    if (is(p, "CD:")) return read_controller(p);
    if (is(p, "PA:")) return read_path(p);
    return Outcome::kDropped;
}

// The text ends at its first NUL, which no token passes: bounding it there
// keeps every read within the written text, and the rest of the buffer
// (mostly never touched) is not read at all.
const char* text_end(const char* text, size_t length) {
    const void* nul = memchr(text, '\0', length);
    return nul != nullptr ? static_cast<const char*>(nul) + 1 : text + length;
}

}  // namespace

bool next_config_view(ConfigCursor* cursor, const char** token, size_t* length) {
    return scan_token(cursor, token, length);
}

int next_config_token(ConfigCursor* cursor, char* token) {
    const char* start;
    size_t length;
    if (!next_config_view(cursor, &start, &length)) return 0;
    memcpy(token, start, length);
    token[length] = '\0';
    return 1;
}

int parse_config_text(ConfigSnapshot* snapshot, const char* text, size_t length) {
    snapshot->controller_count = 0;
    snapshot->disk_count = 0;
    snapshot->array_count = 0;

    Parser p{};
    p.snapshot = snapshot;
    p.cursor = ConfigCursor{text, text_end(text, length)};
    p.previous_array_number = -1;
    p.last_array = nullptr;
    p.layout = &p.scratch_array.layouts[0];

    bool have = next(&p);
    Follow allowed = Follow::kAnyRecord;
    // Set while skipping the rest of an abandoned disk record: only a disk,
    // array, element or spare record (or "Done:") ends the skip.
    bool skipping = false;
    for (;;) {
        if (!have || is(&p, "Done:")) return 1;
        Follow follow = Follow::kAnyRecord;
        switch (open_record(&p, allowed, &follow)) {
            case Outcome::kDropped:
                have = next(&p);
                if (!skipping) allowed = Follow::kAnyRecord;
                break;
            case Outcome::kNext:
                have = next(&p);
                allowed = Follow::kAnyRecord;
                skipping = false;
                break;
            case Outcome::kAbandoned:
                have = next(&p);
                allowed = Follow::kDiskOrArray;
                skipping = true;
                break;
            case Outcome::kAgain:
                allowed = follow;
                skipping = false;
                break;
            case Outcome::kEnd:
                return 1;
            case Outcome::kFail:
                return 0;
        }
    }
}
