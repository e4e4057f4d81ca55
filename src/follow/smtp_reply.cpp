/*
 * Reads one SMTP reply a byte at a time. smtp_reply_feed counts each line's characters up to four,
 * keeps the first three characters of the first line as the code and the fourth character of each
 * line as its mark, and end_line decides at each line feed whether the reply goes on.
 * smtp_reply_begin must run before the first feed of every reply, because every counter has to
 * start at zero.
 */
#include "follow/smtp_reply.h"

#include <cstring>

void smtp_reply_begin(SmtpReplyReader* reader) { memset(reader, 0, sizeof *reader); }

namespace {

void end_line(SmtpReplyReader* reader) {
    // "250-..." goes on; "250 ...", "250" and shorter lines end the reply.
    if (!(reader->line_length >= 4 && reader->line_mark == '-')) reader->complete = true;
    reader->line_length = 0;
    reader->line_mark = '\0';
    reader->first_line_done = true;
}

// Keeps the first line's printable characters for messages.
void keep_text(SmtpReplyReader* reader, char c) {
    // The CR is dropped, so "250 ok\r\n" keeps "250 ok".
    if (reader->first_line_done || c == '\r') return;
    if (reader->text_length >= kSmtpReplyTextRoom - 1) return;
    const unsigned char u = static_cast<unsigned char>(c);
    reader->text[reader->text_length++] = u < ' ' || u == 0x7f ? '?' : c;
    reader->text[reader->text_length] = '\0';
}

}  // namespace

size_t smtp_reply_feed(SmtpReplyReader* reader, const char* data, size_t size) {
    size_t taken = 0;
    while (taken < size && !reader->complete) {
        char c = data[taken++];
        if (c == '\n') {
            end_line(reader);
            continue;
        }
        keep_text(reader, c);
        // Takes characters only while each line position is still part of the code, which can
        // happen only on the first line.
        if (reader->code_length < 3 && reader->line_length == reader->code_length)
            reader->code[reader->code_length++] = c;
        if (reader->line_length == 3) reader->line_mark = c;
        if (reader->line_length < 4) ++reader->line_length;
    }
    return taken;
}

bool smtp_reply_matches(const SmtpReplyReader* reader, const char* code) {
    return reader->code_length == 3 && memcmp(reader->code, code, 3) == 0;
}
