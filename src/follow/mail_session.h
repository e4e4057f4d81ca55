// The pieces of one SMTP session: the connection with its receive buffer,
// sending a line, reading a whole reply, and sending the message with its
// headers, its body (CRLF line ends, leading dots doubled) and the
// terminator.
#pragma once

#include <cstddef>

#include <cstdint>

#include "follow/mail_client.h"
#include "follow/smtp_reply.h"
#include "platform/host.h"

constexpr size_t kMailLineRoom = 2048;

struct MailSession {
    host::TcpConnection connection;
    int timeout_seconds = 30;
    int64_t deadline_ms = 0;  // the whole session ends here (monotonic clock)
    // Why the last reply didn't match: the reply's first line, or what
    // came instead of one.
    char last_reply[kSmtpReplyTextRoom + 32] = "";
    char received[kMailLineRoom];
    size_t received_start = 0;  // bytes of `received` not yet read as a reply
    size_t received_end = 0;
    char send_buffer[kMailLineRoom];
    size_t send_length = 0;
    bool send_failed = false;
};

// The whole session's time: every wait ends by then, however the server
// trickles its bytes.
constexpr int kSmtpSessionSeconds = 120;
// Once follow mode is asked to stop (SIGTERM), what is left of a session
// ends this long after, at the latest; a send that is waiting for room
// when the signal comes ends at once. The service's stop time-out lies
// above it.
constexpr int kStopGraceSeconds = 10;

// Connects to `server` on the SMTP port. Returns false when it can't.
bool mail_connect(MailSession* s, const char* server);
void mail_close(MailSession* s);

// Sends `text` whole; false on a short send.
bool mail_send_text(MailSession* s, const char* text);

// Reads one whole reply; true when it begins with `code`. A reply that
// doesn't end within the time-out or the session's deadline, or a closed
// connection, never matches; last_reply then says which.
bool mail_read_reply_matches(MailSession* s, const char* code);

// Sends the headers, the body and the terminator; false on a short send.
bool mail_send_message(MailSession* s, const MailMessage& m);

// The name HELO carries: the host's name, worked out once per process
// ("localhost" when the host has none that a command line can carry).
const char* mail_local_host_name();
