/*
 * Runs one SMTP dialogue per mail through the session helpers, in this order: connect, greeting,
 * HELO, MAIL FROM, RCPT TO, DATA, the message, then QUIT. Each failing step maps to a result from
 * 2 to 7 and records the step's name and the server's reply in MailFailure. send_mail turns that
 * result into a printed message and a warning. check_mail_arguments tests the settings once,
 * before any mail is sent.
 */
#include "follow/mail_client.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "follow/mail_session.h"
#include "text/console.h"
#include "platform/warning.h"

namespace {

// Indexed by result code: 0 and 1 (accepted) have no message, and 2 to 7 follow kMailNoMemory to
// kMailSendFailure, so result 6 prints "Recipient not found".
const char* const kResultMessages[] = {
    nullptr,
    nullptr,
    "Mail Error - Can't allocate memory\n",
    "Mail Error - Can't open mail server\n",
    "Mail Error - Mail server not ready\n",
    "Mail Error - Send error from server\n",
    "Mail Error - Recipient not found\n",
    "Mail Error - Send failure from server\n",
};

// The command steps: the line to send, the code its reply must carry, and
// the results of a short send and of a wrong reply. A failure names the
// step and what the server said.
int command_step(MailSession* s, MailFailure* f, const char* step, const char* line,
                 const char* code, int short_send, int wrong_reply) {
    // The step is named before anything is sent, so every failure names the step it stopped at.
    snprintf(f->step, sizeof f->step, "%s", step);
    // A null line means the step only reads a reply, as for the greeting and the end of data.
    if (line != nullptr && !mail_send_text(s, line)) {
        snprintf(f->reply, sizeof f->reply, "%s", "could not send");
        return short_send;
    }
    // The server's reply line, as the session kept it, becomes the failure's reply.
    if (!mail_read_reply_matches(s, code)) {
        snprintf(f->reply, sizeof f->reply, "%s", s->last_reply);
        return wrong_reply;
    }
    return kMailAccepted;
}

int run_dialogue(MailSession* s, const MailMessage& m, MailFailure* f) {
    // A bad greeting gives kMailNotReady whether it was missing or wrong.
    int r = command_step(s, f, "greeting", nullptr, "220", kMailNotReady, kMailNotReady);
    if (r != kMailAccepted) return r;
    char line[kMailLineRoom];
    snprintf(line, sizeof line, "HELO %s\r\n", mail_local_host_name());
    if ((r = command_step(s, f, "HELO", line, "250", kMailSendError, kMailSendError)) !=
        kMailAccepted)
        return r;
    snprintf(line, sizeof line, "MAIL FROM:<%s>\r\n", m.from_user);
    // A wrong reply here means refusal: for example, a 550 to RCPT TO ends with result 6.
    if ((r = command_step(s, f, "MAIL FROM", line, "250", kMailSendError, kMailRefused)) !=
        kMailAccepted)
        return r;
    snprintf(line, sizeof line, "RCPT TO:<%s>\r\n", m.mail_address);
    if ((r = command_step(s, f, "RCPT TO", line, "250", kMailSendError, kMailRefused)) !=
        kMailAccepted)
        return r;
    if ((r = command_step(s, f, "DATA", "DATA\r\n", "354", kMailSendFailure, kMailRefused)) !=
        kMailAccepted)
        return r;
    // The message is sent as a whole by mail_send_message rather than by a command step, so the
    // step name is set here by hand.
    snprintf(f->step, sizeof f->step, "%s", "end of data");
    if (!mail_send_message(s, m)) {
        snprintf(f->reply, sizeof f->reply, "%s", "could not send");
        return kMailSendFailure;
    }
    if ((r = command_step(s, f, "end of data", nullptr, "250", kMailRefused, kMailRefused)) !=
        kMailAccepted)
        return r;
    // A failed QUIT gives result 7 even though the server took the mail; the reply stays empty, so
    // send_mail prints no SMTP warning.
    if (!mail_send_text(s, "QUIT\r\n")) return kMailSendFailure;
    mail_read_reply_matches(s, "221");  // the answer to QUIT is not tested
    return kMailAccepted;
}

}  // namespace

int run_mail_session(const MailMessage& message, MailFailure* failure) {
    MailFailure ignored;
    // Callers may pass null, and the code below then writes into a local instead.
    MailFailure* f = failure != nullptr ? failure : &ignored;
    f->step[0] = '\0';
    f->reply[0] = '\0';
    // Follow mode refuses such settings at its start; nothing that could
    // inject a command or a header is ever sent.
    for (const char* text : {message.mail_address, message.from_user, message.mail_server,
                             message.subject})
        if (!mail_text_is_safe(text)) return kMailSendError;
    MailSession session;
    // No dialogue has run yet, so step and reply stay empty, and there is nothing to close.
    if (!mail_connect(&session, message.mail_server)) return kMailNoServer;
    int result = run_dialogue(&session, message, f);
    mail_close(&session);
    return result;
}

int send_mail(const MailMessage& message) {
    MailFailure failure;
    int result = run_mail_session(message, &failure);
    if (result == kMailAccepted) return 1;
    // The bounds keep the index within the table's 8 entries.
    if (result > kMailAccepted && result <= kMailSendFailure)
        qz_print_text(kResultMessages[result]);
    // For example, a failed connect leaves both fields empty, so only "Can't open mail server" is
    // printed.
    if (failure.step[0] != '\0' && failure.reply[0] != '\0')
        qz_warn("SMTP %s: %s", failure.step, failure.reply);
    return 0;
}

// A NUL cannot sit inside a C string, so only CR and LF need looking for.
bool mail_text_is_safe(const char* text) { return strpbrk(text, "\r\n") == nullptr; }

int check_mail_arguments(const char* mail_address, const char* mail_server,
                         const char* from_user) {
    // The tests run in this order, and only the first broken rule is printed.
    if (mail_address[0] == '\0') {
        qz_printf("missing mail address\n");
        return 0;
    }
    if (mail_server[0] == '\0') {
        qz_printf("missing mail server\n");
        return 0;
    }
    if (from_user[0] == '\0') {
        qz_printf("no --from-user specified\n");
        return 0;
    }
    const struct {
        const char* text;
        const char* name;
    } kFields[] = {{mail_address, "mail address"}, {mail_server, "mail server"},
                   {from_user, "from user"}};
    for (const auto& f : kFields) {
        if (!mail_text_is_safe(f.text)) {
            qz_printf("%s must not contain a carriage return or line feed\n", f.name);
            return 0;
        }
    }
    return 1;
}
