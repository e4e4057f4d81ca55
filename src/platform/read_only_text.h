// Whether a text lies in this program's read-only data (its string
// literals among them), where its characters can never change: a text
// kept by its address there needs no check that it is still the same.
#pragma once

// True when `text` starts within the read-only segment that holds this
// module's own constants. False when it lies elsewhere, or when the
// platform doesn't tell (then the caller checks the text itself). The
// segment is looked up once, at the first call.
bool in_read_only_text(const char* text);
