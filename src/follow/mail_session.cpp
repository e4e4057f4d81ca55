#include "follow/mail_session.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "follow/smtp_reply.h"
#include "platform/test_tuning.h"

namespace {

constexpr int kSmtpPort = 25;
constexpr int kSmtpTimeoutSeconds = 30;

// When follow mode was first seen asked to stop, on the monotonic clock;
// 0 before. One moment for the whole process: the grace is not renewed
// by a further session.
int64_t g_stop_seen_ms = 0;

// The session's end: its deadline, or the end of the stop's grace.
int64_t session_end_ms(const MailSession* s) {
    if (!host::operations.stop_requested()) return s->deadline_ms;
    if (g_stop_seen_ms == 0) g_stop_seen_ms = host::operations.monotonic_ms();
    const int64_t grace_end = g_stop_seen_ms + kStopGraceSeconds * 1000LL;
    return grace_end < s->deadline_ms ? grace_end : s->deadline_ms;
}

// The wait for the next bytes: the time-out, or less when the session's
// end comes first; 0 when it has passed.
int wait_seconds(const MailSession* s) {
    const int64_t left_ms = session_end_ms(s) - host::operations.monotonic_ms();
    if (left_ms <= 0) return 0;
    const int64_t left = (left_ms + 999) / 1000;
    return left < s->timeout_seconds ? static_cast<int>(left) : s->timeout_seconds;
}

// Sends within what is left of the session; false when it can't.
bool send_within_deadline(MailSession* s, const char* data, size_t size) {
    const int wait = wait_seconds(s);
    return wait > 0 && host::operations.tcp_send(&s->connection, data, size, wait) == 1;
}

// Appends to the send buffer, sending it whenever it fills.
void buffer_bytes(MailSession* s, const char* data, size_t size) {
    while (size > 0 && !s->send_failed) {
        size_t room = sizeof s->send_buffer - s->send_length;
        size_t n = size < room ? size : room;
        memcpy(s->send_buffer + s->send_length, data, n);
        s->send_length += n;
        data += n;
        size -= n;
        if (s->send_length == sizeof s->send_buffer) {
            s->send_failed = !send_within_deadline(s, s->send_buffer, s->send_length);
            s->send_length = 0;
        }
    }
}

bool flush_buffer(MailSession* s) {
    if (!s->send_failed && s->send_length > 0)
        s->send_failed = !send_within_deadline(s, s->send_buffer, s->send_length);
    s->send_length = 0;
    return !s->send_failed;
}

void buffer_text(MailSession* s, const char* text) { buffer_bytes(s, text, strlen(text)); }

// One body line (without its line end): a leading "." doubled, a carriage
// return inside the line dropped, then CRLF.
void buffer_body_line(MailSession* s, const char* line, size_t length) {
    if (length > 0 && line[0] == '.') buffer_bytes(s, ".", 1);
    size_t from = 0;
    for (size_t i = 0; i <= length; ++i) {
        if (i == length || line[i] == '\r') {
            buffer_bytes(s, line + from, i - from);
            from = i + 1;
        }
    }
    buffer_bytes(s, "\r\n", 2);
}

void buffer_body(MailSession* s, const char* body) {
    const char* p = body;
    while (*p != '\0') {
        const char* end = strchr(p, '\n');
        size_t length = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
        buffer_body_line(s, p, length);
        p += length + (end != nullptr ? 1 : 0);
    }
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t year_of_era = year - era * 400;
    const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

// The local time's offset from UTC as "+hhmm" or "-hhmm": the local clock
// fields read as UTC, less the moment itself. strftime's %z is not used,
// as some C libraries put the zone's name there.
void format_utc_offset(const struct tm& local, int64_t when, char* out, size_t room) {
    const int64_t wall = days_from_civil(local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday) * 86400 +
                         local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    const int64_t minutes = (wall - when) / 60;
    const int64_t size = minutes < 0 ? -minutes : minutes;
    snprintf(out, room, "%c%02d%02d", minutes < 0 ? '-' : '+', static_cast<int>(size / 60 % 100),
             static_cast<int>(size % 60));
}

void format_date(char* date, size_t room) {
    struct tm local;
    const int64_t when = host::operations.now();
    char offset[8];
    if (!host::operations.local_time(when, &local) ||
        strftime(date, room, "%a, %d %b %Y %H:%M:%S ", &local) == 0) {
        date[0] = '\0';
        return;
    }
    format_utc_offset(local, when, offset, sizeof offset);
    snprintf(date + strlen(date), room - strlen(date), "%s", offset);
}

bool is_command_safe_name(const char* name) {
    if (name[0] == '\0') return false;
    for (const char* p = name; *p != '\0'; ++p)
        if (static_cast<unsigned char>(*p) <= ' ' || *p == 0x7f) return false;
    return true;
}

}  // namespace

bool mail_connect(MailSession* s, const char* server) {
    s->timeout_seconds = test_tuning::smtp_timeout_seconds(kSmtpTimeoutSeconds);
    s->deadline_ms = host::operations.monotonic_ms() +
                     test_tuning::smtp_deadline_seconds(kSmtpSessionSeconds) * 1000LL;
    int port = test_tuning::smtp_port(kSmtpPort);
    return host::operations.tcp_connect(server, port, s->timeout_seconds, &s->connection) == 1;
}

void mail_close(MailSession* s) { host::operations.tcp_close(&s->connection); }

bool mail_send_text(MailSession* s, const char* text) {
    return send_within_deadline(s, text, strlen(text));
}

bool mail_read_reply_matches(MailSession* s, const char* code) {
    SmtpReplyReader reader;
    smtp_reply_begin(&reader);
    while (true) {
        size_t waiting = s->received_end - s->received_start;
        s->received_start += smtp_reply_feed(&reader, s->received + s->received_start, waiting);
        if (reader.complete) {
            snprintf(s->last_reply, sizeof s->last_reply, "%s", reader.text);
            return smtp_reply_matches(&reader, code);
        }
        const int wait = wait_seconds(s);
        if (wait == 0 && host::operations.stop_requested()) {
            snprintf(s->last_reply, sizeof s->last_reply,
                     "no reply within the %d s left after the stop", kStopGraceSeconds);
            return false;
        }
        if (wait == 0) {
            snprintf(s->last_reply, sizeof s->last_reply, "no reply within the session's %d s",
                     test_tuning::smtp_deadline_seconds(kSmtpSessionSeconds));
            return false;
        }
        size_t got = 0;
        int r = host::operations.tcp_receive(&s->connection, s->received, sizeof s->received, &got,
                                             wait);
        if (r == host::kTcpInterrupted) continue;  // waits again, within the grace
        if (r != host::kTcpReceived) {
            snprintf(s->last_reply, sizeof s->last_reply, "%s",
                     r == host::kTcpClosed ? "connection closed" : "no reply in time");
            return false;
        }
        s->received_start = 0;
        s->received_end = got;
    }
}

bool mail_send_message(MailSession* s, const MailMessage& m) {
    char date[64];
    format_date(date, sizeof date);
    char headers[kMailLineRoom];
    snprintf(headers, sizeof headers, "Date: %s\r\nFrom: %s\r\nTo: %s\r\nSubject: %s\r\n\r\n",
             date, m.from_user, m.mail_address, m.subject);
    s->send_length = 0;
    s->send_failed = false;
    buffer_text(s, headers);
    buffer_body(s, m.body);  // every body line ends in CRLF already
    buffer_text(s, ".\r\n");
    return flush_buffer(s);
}

const char* mail_local_host_name() {
    static char name[256];
    static bool known = false;
    if (!known) {
        if (!host::operations.computer_name(name, sizeof name) || !is_command_safe_name(name))
            snprintf(name, sizeof name, "%s", "localhost");
        known = true;
    }
    return name;
}
