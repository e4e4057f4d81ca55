#include "model/config_records.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "model/config_numbers.h"
#include "model/config_parser.h"
#include "platform/console.h"

namespace config_records {

namespace {

// A controller's "MX:" value raises the host size limit only above this.
constexpr uint32_t kMxThreshold = 0x200000;

// What a field's value is and where it goes.
enum class FieldKind {
    kText,       // characters, cut to the member's room and NUL-terminated
    kDecimal,    // an int32_t, as "%d" reads it
    kHex,        // an unsigned of 2, 4 or 8 bytes, as "0x%x" reads it
    kFloat,      // a float, as "%f" reads it
    kYesNo,      // an int32_t, 1 for "Y" and 0 for "N"; any other word fails
    kSizeLimit,  // raises the host size limit; the record does not keep it
    kSkipped,    // read and dropped
};

// A field is required: its tag must stand in its place. An optional
// field takes the token in its place whatever it is, and reads a value
// only when that token is its tag; a missing one so swallows the token
// behind it.
enum class Presence { kRequired, kOptional };

struct Field {
    std::string_view tag;
    FieldKind kind;
    Presence presence = Presence::kRequired;
    // Where the value goes in the record: the member's offset and size.
    size_t offset = 0;
    size_t size = 0;
};

// A field kept in `member` of `Record`.
#define QZ_FIELD(tag, kind, Record, member) \
    Field { tag, FieldKind::kind, Presence::kRequired, offsetof(Record, member), sizeof(Record::member) }
#define QZ_OPTIONAL_FIELD(tag, kind, Record, member) \
    Field { tag, FieldKind::kind, Presence::kOptional, offsetof(Record, member), sizeof(Record::member) }

// A field whose value is read and not kept anywhere.
constexpr Field skipped(std::string_view tag) { return Field{tag, FieldKind::kSkipped}; }

// Whether `field`'s kind fits its member: store_value writes a number of
// the kind's size, and a text needs room for its NUL.
consteval bool kind_fits(const Field& field) {
    switch (field.kind) {
        case FieldKind::kText:
            return field.size > 0;
        case FieldKind::kDecimal:
        case FieldKind::kYesNo:
            return field.size == sizeof(int32_t);
        case FieldKind::kFloat:
            return field.size == sizeof(float);
        case FieldKind::kHex:
            return field.size == sizeof(uint16_t) || field.size == sizeof(uint32_t) || field.size == sizeof(uint64_t);
        case FieldKind::kSizeLimit:
        case FieldKind::kSkipped:
            return true;
    }
    return false;
}

template <size_t N>
consteval bool kinds_fit(const Field (&fields)[N]) {
    for (const Field& field : fields) {
        if (!kind_fits(field)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Tokens, tags and values.

// The parse error that names the token in hand.
void parse_error(const Reader* r) { qz_printf("parse_error: %.*s\n", static_cast<int>(r->length), r->token); }

// The parse error where the text ended too early.
void parse_error_at_end() { qz_printf("parse_error: %s\n", "(null)"); }

// Takes the token that must come next, whatever it is.
bool expect_token(Reader* r) {
    if (next_token(r)) return true;
    parse_error_at_end();
    return false;
}

// Takes the tag that must come next.
bool expect_tag(Reader* r, std::string_view tag) {
    if (!expect_token(r)) return false;
    if (token_is(r, tag)) return true;
    parse_error(r);
    return false;
}

// A tag and its value: the value is then the token in hand.
bool tagged_value(Reader* r, std::string_view tag) { return expect_tag(r, tag) && expect_token(r); }

// Copies the token in hand into a text field of `room` bytes. A longer
// value keeps its first room - 1 characters; the field is always
// NUL-terminated.
void store_text(char* field, size_t room, const Reader* r) {
    const size_t n = r->length < room - 1 ? r->length : room - 1;
    memcpy(field, r->token, n);
    field[n] = '\0';
}

template <size_t N>
void store_text(char (&field)[N], const Reader* r) {
    store_text(field, N, r);
}

// Conversions: a value that does not convert leaves its target as it was.
void store_decimal(const Reader* r, int32_t* target) { read_config_decimal(r->token, r->length, target); }

// A hex value narrowed to its member's `size`.
void store_hex(const Reader* r, char* at, size_t size) {
    uint64_t value;
    if (!read_config_hex(r->token, r->length, &value)) return;
    if (size == sizeof(uint16_t)) {
        const uint16_t narrow = static_cast<uint16_t>(value);
        memcpy(at, &narrow, sizeof narrow);
    } else if (size == sizeof(uint32_t)) {
        const uint32_t narrow = static_cast<uint32_t>(value);
        memcpy(at, &narrow, sizeof narrow);
    } else {
        memcpy(at, &value, sizeof value);
    }
}

// "Y" or "N"; any other word is a parse error.
bool store_yes_no(const Reader* r, char* at) {
    if (r->length != 1 || (*r->token != 'Y' && *r->token != 'N')) {
        parse_error(r);
        return false;
    }
    const int32_t value = *r->token == 'Y';
    memcpy(at, &value, sizeof value);
    return true;
}

void raise_size_limit(const Reader* r) {
    uint64_t mx = 0;
    read_config_hex(r->token, r->length, &mx);
    const uint32_t mx_mb = static_cast<uint32_t>(mx);
    if (mx_mb > kMxThreshold) os_size_limit_mb = mx_mb;
}

// Stores the value in hand as `field` says. False on a parse error.
bool store_value(const Reader* r, void* record, const Field& field) {
    char* const at = static_cast<char*>(record) + field.offset;
    switch (field.kind) {
        case FieldKind::kText:
            store_text(at, field.size, r);
            return true;
        case FieldKind::kDecimal: {
            int32_t value;
            if (read_config_decimal(r->token, r->length, &value)) memcpy(at, &value, sizeof value);
            return true;
        }
        case FieldKind::kHex:
            store_hex(r, at, field.size);
            return true;
        case FieldKind::kFloat: {
            float value;
            if (read_config_float(r->token, r->length, &value)) memcpy(at, &value, sizeof value);
            return true;
        }
        case FieldKind::kYesNo:
            return store_yes_no(r, at);
        case FieldKind::kSizeLimit:
            raise_size_limit(r);
            return true;
        case FieldKind::kSkipped:
            return true;
    }
    return true;
}

// Reads one field: its tag, then its value. A token other than the tag
// is a parse error, or for an optional field swallowed.
bool read_field(Reader* r, void* record, const Field& field) {
    if (!expect_token(r)) return false;
    if (!token_is(r, field.tag)) {
        if (field.presence == Presence::kOptional) return true;
        parse_error(r);
        return false;
    }
    return expect_token(r) && store_value(r, record, field);
}

// Reads `fields` in their order into `record`. False on a parse error.
template <size_t N>
bool read_fields(Reader* r, void* record, const Field (&fields)[N]) {
    for (const Field& field : fields) {
        if (!read_field(r, record, field)) return false;
    }
    return true;
}

// Reads a record number into `number` and checks its range. A number that
// does not convert leaves `number` as it was (the last one read, always in
// range), so the record goes on with it.
bool read_record_number(Reader* r, int low, int high, const char* range_message, int* number) {
    if (!expect_token(r)) return false;
    store_decimal(r, number);
    if (*number < low || *number > high) {
        qz_printf(range_message, *number);
        parse_error(r);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Controllers, buses and paths.

constexpr Field kBusFields[] = {
    skipped("GE:"),
    skipped("NM:"),
    QZ_FIELD("BN:", kText, ControllerRecord, bus_name),
};
static_assert(kinds_fit(kBusFields));

constexpr Field kControllerFields[] = {
    QZ_FIELD("CN:", kText, ControllerRecord, model),
    QZ_FIELD("CSN:", kHex, ControllerRecord, serial_number),
    QZ_FIELD("BB:", kText, ControllerRecord, bios_version),
    Field{"MX:", FieldKind::kSizeLimit},
    QZ_FIELD("NP:", kDecimal, ControllerRecord, port_count),
    QZ_FIELD("VI:", kHex, ControllerRecord, pci_vendor_id),
    QZ_FIELD("DI:", kHex, ControllerRecord, pci_device_id),
};
static_assert(kinds_fit(kControllerFields));

constexpr Field kPathFields[] = {skipped("RT:"), skipped("HD:"), skipped("ID:")};
static_assert(kinds_fit(kPathFields));

// ---------------------------------------------------------------------------
// Disks.

constexpr Field kDiskIdentityFields[] = {
    QZ_FIELD("ST:", kText, DiskRecord, state),
    QZ_FIELD("ID:", kHex, DiskRecord, id),
    QZ_FIELD("NM:", kText, DiskRecord, device_name),
};
static_assert(kinds_fit(kDiskIdentityFields));

// From "CH:" to the serial number. Each of the two free-space fields is
// optional, but a missing "LS:" swallows the "TS:" tag, and then its value
// is dropped in turn.
constexpr Field kDiskDetailFields[] = {
    QZ_FIELD("CH:", kDecimal, DiskRecord, channel),
    QZ_FIELD("RT:", kDecimal, DiskRecord, rt),
    QZ_FIELD("HD:", kDecimal, DiskRecord, number),
    QZ_FIELD("FE:", kHex, DiskRecord, features),
    QZ_FIELD("GS:", kYesNo, DiskRecord, global_spare),
    QZ_FIELD("SI:", kHex, DiskRecord, size_sectors),
    QZ_OPTIONAL_FIELD("LS:", kHex, DiskRecord, largest_free_sectors),
    QZ_OPTIONAL_FIELD("TS:", kHex, DiskRecord, free_sectors),
    QZ_FIELD("MO:", kText, DiskRecord, model),
    QZ_FIELD("SN:", kText, DiskRecord, serial_number),
};
static_assert(kinds_fit(kDiskDetailFields));

constexpr Field kDiskFirmwareFields[] = {
    QZ_FIELD("FW:", kText, DiskRecord, firmware),
    QZ_FIELD("PT:", kHex, DiskRecord, port_type),
};
static_assert(kinds_fit(kDiskFirmwareFields));

// ---------------------------------------------------------------------------
// Array layouts, their elements and spares.

// From "SI:" to "DP:". Whatever stands in the optional task status's place
// is dropped.
constexpr Field kLayoutBodyFields[] = {
    QZ_FIELD("SI:", kHex, ArrayLayout, size_sectors),
    QZ_FIELD("1ST:", kDecimal, ArrayLayout, first_count),
    QZ_FIELD("2ND:", kDecimal, ArrayLayout, second_count),
    QZ_FIELD("CA:", kText, ArrayLayout, cache),
    QZ_FIELD("TY:", kText, ArrayLayout, raid_type),
    QZ_FIELD("GE:", kHex, ArrayLayout, ge),
    QZ_FIELD("TPST:", kText, ArrayLayout, task_state),
    QZ_FIELD("TPSI:", kText, ArrayLayout, task_substate),
    QZ_FIELD("TPC:", kFloat, ArrayLayout, task_percent),
    QZ_FIELD("TP:", kDecimal, ArrayLayout, task_priority),
    QZ_FIELD("TTY:", kText, ArrayLayout, task_type),
    QZ_OPTIONAL_FIELD("TST:", kText, ArrayLayout, task_status),
    QZ_FIELD("DS:", kDecimal, ArrayLayout, distributed_spare),
    QZ_FIELD("PRE:", kDecimal, ArrayLayout, pre),
    QZ_FIELD("AT:", kHex, ArrayLayout, attributes),
    QZ_FIELD("RC:", kDecimal, ArrayLayout, lock_count),
    QZ_FIELD("CF:", kHex, ArrayLayout, copy_from_id),
    QZ_FIELD("CT:", kHex, ArrayLayout, copy_to_id),
    QZ_FIELD("DP:", kText, ArrayLayout, display_name),
};
static_assert(kinds_fit(kLayoutBodyFields));

constexpr Field kElementFields[] = {
    QZ_FIELD("RT:", kDecimal, ElementRecord, rt),
    QZ_FIELD("HD:", kDecimal, ElementRecord, disk_number),
    QZ_FIELD("ID:", kHex, ElementRecord, disk_id),
    QZ_FIELD("SO:", kHex, ElementRecord, start_offset),
    QZ_FIELD("SS:", kHex, ElementRecord, size_sectors),
    QZ_FIELD("DO:", kHex, ElementRecord, disk_offset),
    QZ_FIELD("DS:", kHex, ElementRecord, ds),
};
static_assert(kinds_fit(kElementFields));

constexpr Field kSpareFields[] = {
    QZ_FIELD("RT:", kDecimal, SpareRecord, rt),
    QZ_FIELD("HD:", kDecimal, SpareRecord, disk_number),
    QZ_FIELD("ID:", kHex, SpareRecord, disk_id),
};
static_assert(kinds_fit(kSpareFields));

#undef QZ_FIELD
#undef QZ_OPTIONAL_FIELD

// A disk record counts even when it repeats a slot, but the count never
// passes the number of slots, so the lookups stay within the table.
void count_disk(ConfigSnapshot* s) {
    if (s->disk_count < kMaxDiskSlots) ++s->disk_count;
}

bool is_disk_type(const Reader* r) {
    return token_is(r, "Disk") || token_is(r, "Unknown") || token_is(r, "Legacy") || token_is(r, "Core");
}

// A record without a known type is abandoned, uncounted; reading goes on
// behind the token that did not fit, skipping the rest of the record (its
// "CD:" would otherwise be taken for a controller record). kNext: typed.
Outcome read_disk_type(Reader* r, DiskRecord* d) {
    if (!expect_token(r)) return Outcome::kFail;
    if (!token_is(r, "TY:")) return Outcome::kAbandoned;
    if (!expect_token(r)) return Outcome::kFail;
    if (!is_disk_type(r)) return Outcome::kAbandoned;
    store_text(d->type, r);
    return Outcome::kNext;
}

// From "CH:" to "PT:". The firmware is emptied before its tag is looked
// for.
bool read_disk_details(Reader* r, DiskRecord* d) {
    if (!read_fields(r, d, kDiskDetailFields)) return false;
    d->firmware[0] = '\0';
    return read_fields(r, d, kDiskFirmwareFields);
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

// Copies a NUL-terminated text into a field of the same room.
template <size_t N>
void copy_text(char (&field)[N], const char (&text)[N]) {
    memcpy(field, text, strlen(text) + 1);
}

// Whether a header number converted decides where the layout goes.
bool read_layout_header(Reader* r, LayoutHeader* h) {
    if (!tagged_value(r, "ST:")) return false;
    store_text(h->state, r);
    if (!tagged_value(r, "ID:")) return false;
    h->id_given = read_config_hex(r->token, r->length, &h->id);
    if (!tagged_value(r, "NM:")) return false;
    store_text(h->device_name, r);
    if (!tagged_value(r, "OSN:") || !tagged_value(r, "RT:")) return false;
    h->rt_given = read_config_decimal(r->token, r->length, &h->rt);
    if (!tagged_value(r, "HD:")) return false;
    h->number_given = read_config_decimal(r->token, r->length, &h->number);
    return true;
}

// The same number right after the previous "LD:" record is that array's
// destination layout. Before any "LD:" record there is no array to attach
// to, whatever the number. A number that does not convert never continues
// an array. Returns the layout's index in its array.
int place_layout(Reader* r, LayoutHeader* h) {
    ConfigSnapshot* s = r->snapshot;
    int index = 0;
    if (h->number_given && r->last_array != nullptr && h->number == r->previous_array_number) {
        index = 1;
    } else if (s->array_count < kMaxArrays) {
        r->last_array = &s->arrays[s->array_count];
        ++s->array_count;
    } else {
        // No room: read it through into the scratch array.
        r->last_array = &r->scratch_array;
    }
    ArrayLayout* l = &r->last_array->layouts[index];
    r->layout = l;
    if (!h->number_given) h->number = l->number;
    r->previous_array_number = h->number;

    copy_text(l->state, h->state);
    if (h->id_given) l->id = h->id;
    if (h->rt_given) l->rt = h->rt;
    copy_text(l->device_name, h->device_name);
    l->number = h->number;
    l->spare_count = 0;
    l->lock_count = 0;
    return index;
}

}  // namespace

bool next_token(Reader* r) { return next_config_view(&r->cursor, &r->token, &r->length); }

Outcome read_buffer_size(Reader* r) { return expect_token(r) ? Outcome::kNext : Outcome::kFail; }

// A bus name is kept only while the controller table has room, for the
// controller record that follows.
Outcome read_controller_bus(Reader* r) {
    ConfigSnapshot* s = r->snapshot;
    ControllerRecord* c = s->controller_count < kMaxControllers ? &s->controllers[s->controller_count]
                                                                : &r->scratch_controller;
    if (!expect_token(r) || !read_fields(r, c, kBusFields)) return Outcome::kFail;
    return Outcome::kNext;
}

// Controllers beyond the table are read through and not kept; their "MX:"
// value still counts for the host size limit.
Outcome read_controller(Reader* r) {
    ConfigSnapshot* s = r->snapshot;
    ControllerRecord* c = s->controller_count < kMaxControllers ? &s->controllers[s->controller_count]
                                                                : &r->scratch_controller;
    if (!expect_token(r)) return Outcome::kFail;
    store_decimal(r, &c->number);
    if (!read_fields(r, c, kControllerFields)) return Outcome::kFail;
    if (s->controller_count < kMaxControllers) ++s->controller_count;
    return Outcome::kNext;
}

Outcome read_path(Reader* r) {
    if (!expect_token(r) || !read_fields(r, nullptr, kPathFields)) return Outcome::kFail;
    return Outcome::kNext;
}

Outcome read_disk(Reader* r, Follow* follow) {
    ConfigSnapshot* s = r->snapshot;
    if (!read_record_number(r, 0, kMaxDiskSlots - 1, "invalid Physical Disk Number: %d\n", &r->disk_slot)) {
        return Outcome::kFail;
    }
    DiskRecord* d = &s->disks[r->disk_slot];
    const Outcome typed = read_disk_type(r, d);
    if (typed != Outcome::kNext) return typed;
    if (!read_fields(r, d, kDiskIdentityFields)) return Outcome::kFail;

    // Without "CD:" the record is short: the rest of the slot keeps what
    // it held, and the token in hand opens the next record.
    if (!next_token(r)) {
        count_disk(s);
        return Outcome::kEnd;
    }
    if (!token_is(r, "CD:")) {
        count_disk(s);
        *follow = Follow::kDiskOrArray;
        return Outcome::kAgain;
    }
    if (!expect_token(r)) return Outcome::kFail;
    store_decimal(r, &d->controller);
    if (!read_disk_details(r, d)) return Outcome::kFail;
    count_disk(s);
    return Outcome::kNext;
}

Outcome read_array_layout(Reader* r) {
    if (!read_record_number(r, 0, kMaxArrays - 1, "Invalid Logical Device Number: %d\n",
                            &r->array_record_number)) {
        return Outcome::kFail;
    }
    LayoutHeader header;
    if (!read_layout_header(r, &header)) return Outcome::kFail;
    const int index = place_layout(r, &header);
    if (!read_fields(r, r->layout, kLayoutBodyFields)) return Outcome::kFail;
    r->last_array->layout_count = index + 1;

    // Whatever follows opens the next record: its elements, its spares, or
    // (for an array without elements) the next disk or array.
    if (!next_token(r)) return Outcome::kEnd;
    return Outcome::kAgain;
}

// An element's error, "ER:" and a word, may follow it.
Outcome read_element(Reader* r) {
    if (!read_record_number(r, 0, kMaxElements - 1, "Invalid Logical Element Number: %d\n", &r->element_slot)) {
        return Outcome::kFail;
    }
    ElementRecord* e = &r->layout->elements[r->element_slot];
    if (!read_fields(r, e, kElementFields)) return Outcome::kFail;
    if (!next_token(r)) {
        e->error[0] = '\0';
        return Outcome::kEnd;
    }
    if (!token_is(r, "ER:")) {
        e->error[0] = '\0';
        return Outcome::kAgain;
    }
    if (!expect_token(r)) return Outcome::kFail;
    store_text(e->error, r);
    return Outcome::kNext;
}

// A layout holds at most kMaxSpares; further spares are read through and
// dropped, and the count stays at the table's room.
Outcome read_spare(Reader* r) {
    ArrayLayout* l = r->layout;
    const bool room = l->spare_count >= 0 && l->spare_count < kMaxSpares;
    SpareRecord* sp = room ? &l->spares[l->spare_count] : &r->scratch_spare;
    if (!expect_token(r) || !read_fields(r, sp, kSpareFields)) return Outcome::kFail;
    if (room) ++l->spare_count;
    return Outcome::kNext;
}

}  // namespace config_records
