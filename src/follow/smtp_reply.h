// Reads SMTP replies from the byte stream a server sends: a reply is one
// or more lines, each ended by a line feed; a line whose fourth character
// is "-" is followed by another line of the same reply. Bytes may arrive
// in any split; the reader takes them as they come and stops at the end of
// one reply, so what follows it is left for the next.
#pragma once

#include <cstddef>

constexpr int kSmtpReplyTextRoom = 160;

struct SmtpReplyReader {
    char code[4];       // the first three characters of the reply
    int code_length;
    char text[kSmtpReplyTextRoom];  // the reply's first line, without its line end, cut
    int text_length;
    bool first_line_done;
    int line_length;    // characters of the current line so far
    char line_mark;     // the current line's fourth character
    bool complete;
};

void smtp_reply_begin(SmtpReplyReader* reader);

// Takes bytes of `data` up to the end of the reply; returns how many it
// took. complete is set when the reply's last line has ended.
size_t smtp_reply_feed(SmtpReplyReader* reader, const char* data, size_t size);

// True when the reply begins with `code` (three digits).
bool smtp_reply_matches(const SmtpReplyReader* reader, const char* code);
