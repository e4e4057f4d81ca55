// The core configuration string parser.
//
// The text is a flat stream of tokens; records are recognised by their
// opening tag and then read field by field, each field being a fixed tag
// followed by one value. The parser never writes outside the snapshot's
// tables: records that do not fit are still read through (so the rest of
// the text stays in step) but land in a scratch record that is thrown away.
#include "model/config_parser.h"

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

inline bool scan_token(ConfigCursor* cursor, const char** token, size_t* length) {
    const char* pos = skip_separators(cursor->pos, cursor->end);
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

// Takes the next token when it is `tag` written plainly (no opening brace,
// followed by a separator, the NUL or the end), which is what scan_token
// would read as that tag; false leaves the cursor where it was.
template <size_t N>
bool take_plain_tag(ConfigCursor* cursor, const char (&tag)[N]) {
    constexpr size_t length = N - 1;
    const char* pos = skip_separators(cursor->pos, cursor->end);
    if (static_cast<size_t>(cursor->end - pos) < length || memcmp(pos, tag, length) != 0) return false;
    pos += length;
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

// Whether the token in hand is `tag`.
template <size_t N>
bool is(const Parser* p, const char (&tag)[N]) {
    return p->length == N - 1 && memcmp(p->token, tag, N - 1) == 0;
}

// Copies the token in hand into a text field, as copy_text does.
template <size_t N>
void store_text(char (&field)[N], const Parser* p) {
    const size_t n = p->length < N - 1 ? p->length : N - 1;
    memcpy(field, p->token, n);
    field[n] = '\0';
}

// Reads the next token into p->token; false at the end of the text.
bool next(Parser* p) { return scan_token(&p->cursor, &p->token, &p->length); }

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

// Reads the tag that must come next. Prints the parse error when it does not.
template <size_t N>
bool expect_tag(Parser* p, const char (&tag)[N]) {
    if (take_plain_tag(&p->cursor, tag)) {
        p->token = tag;
        p->length = N - 1;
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

// Reads the value that must come next into p->token.
bool expect_value(Parser* p) {
    if (!next(p)) {
        parse_error_at_end();
        return false;
    }
    return true;
}

// A plain number token that ends where scan_token would end it (at a
// separator, the NUL or the end of the text) is read in the same pass as
// the token; `length` is what the reader took, 0 for none.
bool ends_plain_token(const Parser* p, const char* start, size_t length) {
    const char* const after = start + length;
    return length != 0 && (after == p->cursor.end || kStops.plain[static_cast<unsigned char>(*after)]);
}

void take_plain_token(Parser* p, const char* start, size_t length) {
    p->token = start;
    p->length = length;
    p->cursor.pos = start + length;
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

template <size_t N, typename T>
bool tagged_hex(Parser* p, const char (&tag)[N], T* target) {
    return expect_tag(p, tag) && value_hex(p, target);
}

template <size_t N, typename T>
bool tagged_dec(Parser* p, const char (&tag)[N], T* target) {
    return expect_tag(p, tag) && value_dec(p, target);
}

// Tag and value in one step: true when both were there.
template <size_t N>
bool tagged_value(Parser* p, const char (&tag)[N]) {
    return expect_tag(p, tag) && expect_value(p);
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

Outcome read_controller_bus(Parser* p) {
    if (!expect_value(p) || !tagged_value(p, "GE:") || !tagged_value(p, "NM:") ||
        !tagged_value(p, "BN:")) {
        return Outcome::kFail;
    }
    ConfigSnapshot* s = p->snapshot;
    if (s->controller_count < kMaxControllers) {
        store_text(s->controllers[s->controller_count].bus_name, p);
    }
    return Outcome::kNext;
}

Outcome read_controller(Parser* p) {
    ConfigSnapshot* s = p->snapshot;
    // Controllers beyond the table are read through and not kept; their
    // "MX:" value still counts for the host size limit.
    ControllerRecord* c = s->controller_count < kMaxControllers
                              ? &s->controllers[s->controller_count]
                              : &p->scratch_controller;
    if (!value_dec(p, &c->number)) return Outcome::kFail;
    if (!tagged_value(p, "CN:")) return Outcome::kFail;
    store_text(c->model, p);
    if (!tagged_hex(p, "CSN:", &c->serial_number)) return Outcome::kFail;
    if (!tagged_value(p, "BB:")) return Outcome::kFail;
    store_text(c->bios_version, p);
    if (!tagged_value(p, "MX:")) return Outcome::kFail;
    uint64_t mx = 0;
    convert_hex(p, &mx);
    uint32_t mx_mb = static_cast<uint32_t>(mx);
    if (mx_mb > kMxThreshold) os_size_limit_mb = mx_mb;
    if (!tagged_dec(p, "NP:", &c->port_count)) return Outcome::kFail;
    if (!tagged_hex(p, "VI:", &c->pci_vendor_id)) return Outcome::kFail;
    if (!tagged_hex(p, "DI:", &c->pci_device_id)) return Outcome::kFail;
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

// A record without a known type is abandoned, uncounted; reading goes on
// behind the token that did not fit, skipping the rest of the record (its
// "CD:" would otherwise be taken for a controller record). kNext: typed.
Outcome read_disk_type(Parser* p, DiskRecord* d) {
    if (!expect_value(p)) return Outcome::kFail;
    if (!is(p, "TY:")) return Outcome::kAbandoned;
    if (!expect_value(p)) return Outcome::kFail;
    if (!is_disk_type(p)) return Outcome::kAbandoned;
    store_text(d->type, p);
    return Outcome::kNext;
}

bool read_disk_identity(Parser* p, DiskRecord* d) {
    if (!tagged_value(p, "ST:")) return false;
    store_text(d->state, p);
    if (!tagged_hex(p, "ID:", &d->id)) return false;
    if (!tagged_value(p, "NM:")) return false;
    store_text(d->device_name, p);
    return true;
}

// From the "CD:" value to "GS:". kNext: all read.
Outcome read_disk_position(Parser* p, DiskRecord* d) {
    if (!value_dec(p, &d->controller)) return Outcome::kFail;
    if (!tagged_dec(p, "CH:", &d->channel)) return Outcome::kFail;
    if (!tagged_dec(p, "RT:", &d->rt)) return Outcome::kFail;
    if (!tagged_dec(p, "HD:", &d->number)) return Outcome::kFail;
    if (!tagged_hex(p, "FE:", &d->features)) return Outcome::kFail;
    if (!tagged_value(p, "GS:")) return Outcome::kFail;
    if (is(p, "N")) {
        d->global_spare = 0;
    } else if (is(p, "Y")) {
        d->global_spare = 1;
    } else {
        return parse_error(p);
    }
    return Outcome::kNext;
}

// Each of the two free-space fields is optional, but a missing "LS:"
// swallows the "TS:" tag, and then its value is dropped in turn.
bool read_disk_space(Parser* p, DiskRecord* d) {
    if (!tagged_hex(p, "SI:", &d->size_sectors)) return false;
    if (!expect_value(p)) return false;
    if (is(p, "LS:")) {
        if (!value_hex(p, &d->largest_free_sectors)) return false;
    }
    if (!expect_value(p)) return false;
    if (is(p, "TS:")) {
        if (!value_hex(p, &d->free_sectors)) return false;
    }
    return true;
}

bool read_disk_product(Parser* p, DiskRecord* d) {
    if (!tagged_value(p, "MO:")) return false;
    store_text(d->model, p);
    if (!tagged_value(p, "SN:")) return false;
    store_text(d->serial_number, p);
    d->firmware[0] = '\0';
    if (!tagged_value(p, "FW:")) return false;
    store_text(d->firmware, p);
    if (!tagged_hex(p, "PT:", &d->port_type)) return false;
    return true;
}

Outcome read_disk(Parser* p, Follow* follow) {
    ConfigSnapshot* s = p->snapshot;
    if (!record_number(p, 0, kMaxDiskSlots - 1, "invalid Physical Disk Number: %d\n",
                       &p->disk_slot)) {
        return Outcome::kFail;
    }
    DiskRecord* d = &s->disks[p->disk_slot];
    const Outcome typed = read_disk_type(p, d);
    if (typed != Outcome::kNext) return typed;
    if (!read_disk_identity(p, d)) return Outcome::kFail;

    // Without "CD:" the record is short: the rest of the slot keeps what
    // it held, and the token in hand opens the next record.
    if (!next(p)) {
        count_disk(s);
        return Outcome::kEnd;
    }
    if (!is(p, "CD:")) {
        count_disk(s);
        *follow = Follow::kDiskOrArray;
        return Outcome::kAgain;
    }

    const Outcome placed = read_disk_position(p, d);
    if (placed != Outcome::kNext) return placed;
    if (!read_disk_space(p, d) || !read_disk_product(p, d)) return Outcome::kFail;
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

bool read_layout_header(Parser* p, LayoutHeader* h) {
    if (!tagged_value(p, "ST:")) return false;
    store_text(h->state, p);
    if (!tagged_value(p, "ID:")) return false;
    h->id_given = read_config_hex(p->token, p->length, &h->id);
    if (!tagged_value(p, "NM:")) return false;
    store_text(h->device_name, p);
    if (!tagged_value(p, "OSN:")) return false;
    if (!tagged_value(p, "RT:")) return false;
    h->rt_given = read_config_decimal(p->token, p->length, &h->rt);
    if (!tagged_value(p, "HD:")) return false;
    h->number_given = read_config_decimal(p->token, p->length, &h->number);
    return true;
}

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
bool read_layout_shape_and_task(Parser* p, ArrayLayout* l) {
    if (!tagged_hex(p, "SI:", &l->size_sectors)) return false;
    if (!tagged_dec(p, "1ST:", &l->first_count)) return false;
    if (!tagged_dec(p, "2ND:", &l->second_count)) return false;
    if (!tagged_value(p, "CA:")) return false;
    store_text(l->cache, p);
    if (!tagged_value(p, "TY:")) return false;
    store_text(l->raid_type, p);
    if (!tagged_hex(p, "GE:", &l->ge)) return false;
    if (!tagged_value(p, "TPST:")) return false;
    store_text(l->task_state, p);
    if (!tagged_value(p, "TPSI:")) return false;
    store_text(l->task_substate, p);
    if (!tagged_value(p, "TPC:")) return false;
    convert_float(p, &l->task_percent);
    if (!tagged_dec(p, "TP:", &l->task_priority)) return false;
    if (!tagged_value(p, "TTY:")) return false;
    store_text(l->task_type, p);
    return true;
}

// The optional task status (whatever stands in its place is dropped), then
// everything up to "DP:".
bool read_layout_rest(Parser* p, ArrayLayout* l) {
    if (!expect_value(p)) return false;
    if (is(p, "TST:")) {
        if (!expect_value(p)) return false;
        store_text(l->task_status, p);
    }
    if (!tagged_dec(p, "DS:", &l->distributed_spare)) return false;
    if (!tagged_dec(p, "PRE:", &l->pre)) return false;
    if (!tagged_hex(p, "AT:", &l->attributes)) return false;
    if (!tagged_dec(p, "RC:", &l->lock_count)) return false;
    if (!tagged_hex(p, "CF:", &l->copy_from_id)) return false;
    if (!tagged_hex(p, "CT:", &l->copy_to_id)) return false;
    if (!tagged_value(p, "DP:")) return false;
    store_text(l->display_name, p);
    return true;
}

Outcome read_array_layout(Parser* p) {
    if (!record_number(p, 0, kMaxArrays - 1, "Invalid Logical Device Number: %d\n",
                       &p->array_record_number)) {
        return Outcome::kFail;
    }
    LayoutHeader header;
    if (!read_layout_header(p, &header)) return Outcome::kFail;
    const int index = place_layout(p, &header);
    if (!read_layout_shape_and_task(p, p->layout) || !read_layout_rest(p, p->layout))
        return Outcome::kFail;
    p->last_array->layout_count = index + 1;

    // Whatever follows opens the next record: its elements, its spares, or
    // (for an array without elements) the next disk or array.
    if (!next(p)) return Outcome::kEnd;
    return Outcome::kAgain;
}

Outcome read_element(Parser* p) {
    if (!record_number(p, 0, kMaxElements - 1, "Invalid Logical Element Number: %d\n",
                       &p->element_slot)) {
        return Outcome::kFail;
    }
    ElementRecord* e = &p->layout->elements[p->element_slot];
    if (!tagged_dec(p, "RT:", &e->rt)) return Outcome::kFail;
    if (!tagged_dec(p, "HD:", &e->disk_number)) return Outcome::kFail;
    if (!tagged_hex(p, "ID:", &e->disk_id)) return Outcome::kFail;
    if (!tagged_hex(p, "SO:", &e->start_offset)) return Outcome::kFail;
    if (!tagged_hex(p, "SS:", &e->size_sectors)) return Outcome::kFail;
    if (!tagged_hex(p, "DO:", &e->disk_offset)) return Outcome::kFail;
    if (!tagged_hex(p, "DS:", &e->ds)) return Outcome::kFail;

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

Outcome read_path(Parser* p) {
    if (!expect_value(p) || !tagged_value(p, "RT:") || !tagged_value(p, "HD:") ||
        !tagged_value(p, "ID:")) {
        return Outcome::kFail;
    }
    return Outcome::kNext;
}

Outcome read_spare(Parser* p) {
    ArrayLayout* l = p->layout;
    // A layout holds at most kMaxSpares; further spares are read through
    // and dropped, and the count stays at the table's room.
    bool room = l->spare_count >= 0 && l->spare_count < kMaxSpares;
    SpareRecord* sp = room ? &l->spares[l->spare_count] : &p->scratch_spare;
    if (!expect_value(p)) return Outcome::kFail;
    if (!tagged_dec(p, "RT:", &sp->rt)) return Outcome::kFail;
    if (!tagged_dec(p, "HD:", &sp->disk_number)) return Outcome::kFail;
    if (!tagged_hex(p, "ID:", &sp->disk_id)) return Outcome::kFail;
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
    p.cursor = ConfigCursor{text, text + length};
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
