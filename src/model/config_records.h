// The records of the configuration text. A record opens with its tag and
// a value (mostly its number), and goes on with fields, each a fixed tag
// and one value. Each reader here starts with the opening tag in hand and
// reads the rest of its record.
#pragma once

#include <cstddef>
#include <string_view>

#include "model/config_tokens.h"
#include "model/snapshot.h"

namespace config_records {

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

// A read in progress. Records that have no room in the snapshot's tables
// are still read through, into the scratch records, so the rest of the
// text stays in step; the scratch records are never read back.
struct Reader {
    ConfigSnapshot* snapshot;
    ConfigCursor cursor;
    // The token in hand: `length` characters (at most kMaxTokenLength) in
    // the text, not NUL-terminated.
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
    // record, or a scratch layout when there is none or it had no room.
    ArrayLayout* layout;
    ControllerRecord scratch_controller;
    ArrayRecord scratch_array;
    SpareRecord scratch_spare;
};

// Takes the next token into reader->token; false at the end of the text.
bool next_token(Reader* reader);

// Whether the token in hand is `tag`.
inline bool token_is(const Reader* reader, std::string_view tag) {
    return std::string_view(reader->token, reader->length) == tag;
}

Outcome read_buffer_size(Reader* reader);
Outcome read_controller_bus(Reader* reader);
Outcome read_controller(Reader* reader);
Outcome read_path(Reader* reader);
// A short disk record (one without "CD:") sets `follow` for the token
// that ends it.
Outcome read_disk(Reader* reader, Follow* follow);
Outcome read_array_layout(Reader* reader);
Outcome read_element(Reader* reader);
Outcome read_spare(Reader* reader);

}  // namespace config_records
