// The core configuration string parser.
//
// The text is a flat stream of tokens (model/config_tokens.h); records are
// recognised by their opening tag and then read field by field
// (model/config_records.h). The parser never writes outside the
// snapshot's tables: records that do not fit are still read through, so
// the rest of the text stays in step, into scratch records that are
// thrown away.
#include "model/config_parser.h"

#include "model/config_records.h"

ConfigSnapshot g_snapshot;
uint32_t os_size_limit_mb = kDefaultOsSizeLimitMb;

namespace {

using config_records::Follow;
using config_records::Outcome;
using config_records::Reader;
using config_records::token_is;

// Starts the record whose opening tag is the token in hand. A token that
// opens no record allowed here is dropped.
Outcome open_record(Reader* r, Follow allowed, Follow* follow) {
    *follow = Follow::kAnyRecord;
    if (token_is(r, "PD:")) return config_records::read_disk(r, follow);
    if (token_is(r, "LD:")) return config_records::read_array_layout(r);
    if (token_is(r, "LE:")) return config_records::read_element(r);
    if (token_is(r, "SP:")) return config_records::read_spare(r);
    if (allowed == Follow::kDiskOrArray) return Outcome::kDropped;
    if (token_is(r, "BufferSize:")) return config_records::read_buffer_size(r);
    if (token_is(r, "CO:")) return config_records::read_controller_bus(r);
    if (token_is(r, "CD:")) return config_records::read_controller(r);
    if (token_is(r, "PA:")) return config_records::read_path(r);
    return Outcome::kDropped;
}

}  // namespace

int parse_config_text(ConfigSnapshot* snapshot, const char* text, size_t length) {
    snapshot->controller_count = 0;
    snapshot->disk_count = 0;
    snapshot->array_count = 0;

    Reader r{};
    r.snapshot = snapshot;
    r.cursor = ConfigCursor{text, text + length};
    r.token = text;
    r.previous_array_number = -1;
    r.last_array = nullptr;
    r.layout = &r.scratch_array.layouts[0];

    bool have = config_records::next_token(&r);
    Follow allowed = Follow::kAnyRecord;
    // Set while skipping the rest of an abandoned disk record: only a disk,
    // array, element or spare record (or "Done:") ends the skip.
    bool skipping = false;
    for (;;) {
        if (!have || token_is(&r, "Done:")) return 1;
        Follow follow = Follow::kAnyRecord;
        switch (open_record(&r, allowed, &follow)) {
            case Outcome::kDropped:
                have = config_records::next_token(&r);
                if (!skipping) allowed = Follow::kAnyRecord;
                break;
            case Outcome::kNext:
                have = config_records::next_token(&r);
                allowed = Follow::kAnyRecord;
                skipping = false;
                break;
            case Outcome::kAbandoned:
                have = config_records::next_token(&r);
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
