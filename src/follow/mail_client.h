// The mail client: one SMTP session per mail, over the host's TCP
// connection, and the check of the mail settings before any is sent.
#pragma once

// Session results.
constexpr int kMailAccepted = 1;
constexpr int kMailNoMemory = 2;
constexpr int kMailNoServer = 3;
constexpr int kMailNotReady = 4;
constexpr int kMailSendError = 5;
constexpr int kMailRefused = 6;
constexpr int kMailSendFailure = 7;

struct MailMessage {
    const char* mail_address;  // recipient
    const char* from_user;     // sender
    const char* mail_server;   // name or dotted address
    const char* subject;
    const char* body;          // lines ended by "\n"
};

// Where a session that failed stopped: the step ("greeting", "HELO",
// "MAIL FROM", "RCPT TO", "DATA", "end of data") and the server's reply
// line, or what came instead ("connection closed", ...). Empty when the
// session failed before its dialogue.
struct MailFailure {
    char step[16];
    char reply[224];
};

// Runs one session and returns its result (1 to 7), with *failure filled
// when one is given.
int run_mail_session(const MailMessage& message, MailFailure* failure = nullptr);

// Sends one mail: 1 when the server accepted it, else 0 after printing the
// session's error message, and on standard error the step and the
// server's words.
int send_mail(const MailMessage& message);

// The mail settings must all be there and hold no CR, LF or NUL. Prints
// the first broken rule and returns 0; returns 1 when they will do.
int check_mail_arguments(const char* mail_address, const char* mail_server,
                         const char* from_user);

// True when `text` can go into an SMTP command or header line as it is.
bool mail_text_is_safe(const char* text);
