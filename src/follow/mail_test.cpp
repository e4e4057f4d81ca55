// The mail session over a scripted host connection (short sends, whole
// replies, the message as sent), the mail body's room, the qzadm.cfg text
// and the program's words.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "follow/launcher.h"
#include "follow/mail_client.h"
#include "follow/mail_config.h"
#include "follow/poll_loop.h"
#include "support/capture_output.h"
#include "support/scoped_fakes.h"

namespace {

// The scripted server: replies handed out one per receive, the send that
// comes up short (1-based; 0: none), and every byte sent.
struct Script {
    // Each fake receive hands out the next whole string, so one entry may hold several replies or
    // only part of one; MessageAsSent splits one reply into "25" and "0 ok\r\n".
    std::vector<std::string> replies;
    size_t next = 0;
    // Compared with the send count after it is raised, so 0 never matches: the first send already
    // counts as 1.
    int failing_send = 0;
    int sends = 0;
    // Counts connects, so a test can prove that no connection was opened.
    int sessions = 0;
    // Holds only sends that succeeded; the short send adds nothing.
    std::string sent;
};
// Global because the host fakes are plain functions with no context; each test starts it afresh.
Script g_script;

int fake_connect(const char*, int, int, host::TcpConnection* c) {
    c->handle = 7;
    ++g_script.sessions;
    return 1;
}
// A short send returns 0 and records none of its bytes.
int fake_send(host::TcpConnection*, const char* data, size_t size, int) {
    if (++g_script.sends == g_script.failing_send) return 0;
    g_script.sent.append(data, size);
    return 1;
}
// When the script runs out, receive fails like a closed connection. A reply longer than `room` is
// cut to `room`.
int fake_receive(host::TcpConnection*, char* buffer, size_t room, size_t* got, int) {
    if (g_script.next >= g_script.replies.size()) return host::kTcpFailed;
    const std::string& r = g_script.replies[g_script.next++];
    *got = std::min(room, r.size());
    memcpy(buffer, r.data(), *got);
    return host::kTcpReceived;
}
void fake_close(host::TcpConnection* c) { c->handle = -1; }
int fake_name(char* name, size_t room) {
    snprintf(name, room, "%s", "HOST1");
    return 1;
}
// A fixed clock, so the Date header is the same on every run.
int64_t fake_now() { return 1700000000; }

class MailSessionTest : public testing::Test {
protected:
    void SetUp() override {
        g_script = Script();
        host_->tcp_connect = fake_connect;
        host_->tcp_send = fake_send;
        host_->tcp_receive = fake_receive;
        host_->tcp_close = fake_close;
        host_->computer_name = fake_name;
        host_->now = fake_now;
    }
    // Every session goes to the same recipient, sender and server; only the body varies.
    static int run(const char* body = "line\n") {
        return run_mail_session({"to@example.com", "from@example.com", "127.0.0.1", "subject", body});
    }
    ScopedHost host_;
};

// One good reply per step, in order: greeting 220, HELO, MAIL FROM and RCPT TO 250, DATA 354, end
// of data 250, QUIT 221.
const std::vector<std::string> kAllGood = {"220 hi\r\n", "250 ok\r\n", "250 ok\r\n", "250 ok\r\n",
                                           "354 go\r\n", "250 queued\r\n", "221 bye\r\n"};

TEST_F(MailSessionTest, ShortSendOfEachStep) {
    // Sends: HELO, MAIL FROM, RCPT TO, DATA, the message, QUIT.
    const int results[] = {kMailSendError,   kMailSendError,   kMailSendError,
                           kMailSendFailure, kMailSendFailure, kMailSendFailure};
    // For example, failing = 4 makes the DATA command the short send, so results[3],
    // kMailSendFailure, is expected.
    for (int failing = 1; failing <= 6; ++failing) {
        g_script = Script();
        g_script.replies = kAllGood;
        g_script.failing_send = failing;
        EXPECT_EQ(run(), results[failing - 1]) << "send " << failing;
    }
}

TEST_F(MailSessionTest, WrongReplyOfEachStep) {
    const struct {
        int result;
        const char* step;
    } rows[] = {{kMailNotReady, "greeting"}, {kMailSendError, "HELO"}, {kMailRefused, "MAIL FROM"},
                {kMailRefused, "RCPT TO"},   {kMailRefused, "DATA"},   {kMailRefused, "end of data"},
                {kMailAccepted, ""}};
    // The last row swaps the QUIT reply; the session is still accepted, so no failure is checked
    // for it.
    for (size_t wrong = 0; wrong < kAllGood.size(); ++wrong) {
        g_script = Script();
        g_script.replies = kAllGood;
        g_script.replies[wrong] = "550-5.1.0 no\r\n550 more\r\n";
        MailFailure failure;
        EXPECT_EQ(run_mail_session({"to@example.com", "from@example.com", "127.0.0.1", "subject",
                                    "line\n"},
                                   &failure),
                  rows[wrong].result)
            << "reply " << wrong;
        if (rows[wrong].result == kMailAccepted) continue;
        EXPECT_STREQ(failure.step, rows[wrong].step);
        // Only the first line is kept, without its CRLF and without the second line.
        EXPECT_STREQ(failure.reply, "550-5.1.0 no");  // the first line of the reply
    }
}

TEST_F(MailSessionTest, MessageAsSent) {
    // Replies cross receive boundaries. "220-a" and "220 b" form one greeting, and the HELO reply
    // arrives in the same receive. "25" and "0 ok" join into one reply, and RCPT TO's and DATA's
    // replies share a receive. No QUIT reply comes, yet the session is still accepted.
    g_script.replies = {"220-a\r\n", "220 b\r\n250 ok\r\n", "25", "0 ok\r\n", "250 ok\r\n354 go\r\n",
                        "250 queued\r\n"};
    // The expected text shows each case: a lone "." becomes "..", "..two" becomes "...two",
    // "plain\r\n" gets no second CR, and a dot in the middle of a line stays as it is. The
    // terminator ".\r\n" follows the body.
    ASSERT_EQ(run(".\n..two\nplain\r\nmid.dle\n.\n"), kMailAccepted);
    EXPECT_EQ(g_script.sent,
              "HELO HOST1\r\nMAIL FROM:<from@example.com>\r\nRCPT TO:<to@example.com>\r\nDATA\r\n"
              "Date: Tue, 14 Nov 2023 22:13:20 +0000\r\nFrom: from@example.com\r\n"
              "To: to@example.com\r\nSubject: subject\r\n\r\n"
              "..\r\n...two\r\nplain\r\nmid.dle\r\n..\r\n.\r\nQUIT\r\n");
}

// The local clock of a zone `g_zone_offset` seconds east of UTC.
int64_t g_zone_offset = 0;
// Shifts the fixed time by the zone's offset and breaks it down as UTC. The Date header's offset
// must therefore come from the difference between local time and UTC.
int zone_local_time(int64_t when, struct tm* out) {
    time_t shifted = static_cast<time_t>(when + g_zone_offset);
    return gmtime_r(&shifted, out) != nullptr ? 1 : 0;
}

TEST_F(MailSessionTest, DateCarriesTheNumericLocalOffset) {
    struct Zone {
        int64_t offset;
        const char* date;
    };
    // These zones cover a negative offset, half-hour offsets with both signs (-0930 carries the
    // sign on hours and minutes alike), the largest east offset, and +0530 rolling over into the
    // next day.
    const Zone zones[] = {
        {0, "Date: Tue, 14 Nov 2023 22:13:20 +0000\r\n"},
        {-8 * 3600, "Date: Tue, 14 Nov 2023 14:13:20 -0800\r\n"},
        {5 * 3600 + 1800, "Date: Wed, 15 Nov 2023 03:43:20 +0530\r\n"},   // next day
        {-(9 * 3600 + 1800), "Date: Tue, 14 Nov 2023 12:43:20 -0930\r\n"},
        {14 * 3600, "Date: Wed, 15 Nov 2023 12:13:20 +1400\r\n"},
    };
    host_->local_time = zone_local_time;
    for (const Zone& z : zones) {
        g_script = Script();
        g_script.replies = kAllGood;
        g_zone_offset = z.offset;
        ASSERT_EQ(run(), kMailAccepted);
        EXPECT_NE(g_script.sent.find(z.date), std::string::npos) << z.date << g_script.sent;
    }
}

// A body of about 30,000 bytes, many times kMailLineRoom, must go out whole. The test checks the
// first line, and the last line followed directly by the terminator.
TEST_F(MailSessionTest, WholeBodyGoesOut) {
    g_script.replies = kAllGood;
    std::string body;
    for (int i = 0; body.size() < 30000; ++i) body += "event line " + std::to_string(i) + "\n";
    ASSERT_EQ(run(body.c_str()), kMailAccepted);
    EXPECT_NE(g_script.sent.find("event line 0\r\n"), std::string::npos);
    // i starts at 0, so the last line's number is the count of line feeds minus one.
    std::string last = "event line " + std::to_string(std::count(body.begin(), body.end(), '\n') - 1);
    EXPECT_NE(g_script.sent.find(last + "\r\n.\r\n"), std::string::npos);
}

// A CR or LF in the recipient, the sender, the server or the subject each gives kMailSendError,
// and no connect happens.
TEST_F(MailSessionTest, UnsafeSettingsNeverConnect) {
    const MailMessage messages[] = {
        {"a\r\nRCPT TO:<x>", "f", "s", "subject", "b"},
        {"a", "f\n", "s", "subject", "b"},
        {"a", "f", "s\r", "subject", "b"},
        {"a", "f", "s", "subject\r\nBcc: x", "b"},
    };
    for (const MailMessage& m : messages) EXPECT_EQ(run_mail_session(m), kMailSendError);
    EXPECT_EQ(g_script.sessions, 0);
}

TEST_F(MailSessionTest, BodyFullSendsFirst) {
    // With local_time failing, add_mail_line leaves the time prefix empty. Each line is then 254
    // x's and a line feed, which is 255 bytes.
    host_->local_time = [](int64_t, struct tm* out) {
        memset(out, 0, sizeof *out);
        return 0;  // no time: the lines are the texts alone
    };
    FollowState state;
    reset_follow_state(&state);
    state.mail_on = 1;
    snprintf(state.mail_address, sizeof state.mail_address, "to@example.com");
    snprintf(state.from_user, sizeof state.from_user, "from@example.com");
    snprintf(state.mail_server, sizeof state.mail_server, "127.0.0.1");
    std::string text(254, 'x');
    // 128 lines of 255 bytes fill 32,640 bytes; the 129th would leave no
    // room for its line feed and the terminator.
    g_script.replies = kAllGood;
    CaptureOutput out;
    // 128 lines fit without a send.
    for (int i = 0; i < 128; ++i) add_mail_line(&state, text.c_str(), 1);
    EXPECT_EQ(g_script.sessions, 0);
    EXPECT_EQ(state.body_length, 128u * 255u);
    // The 129th line makes add_mail_line send the 128 collected lines in one session first; the
    // body then holds only the new line.
    add_mail_line(&state, text.c_str(), 1);
    EXPECT_EQ(g_script.sessions, 1);
    EXPECT_EQ(state.body_length, 255u);
    size_t lines = 0;
    // Counts every occurrence of the line with CRLF; `++at` resumes the search just past each hit.
    for (size_t at = 0; (at = g_script.sent.find(text + "\r\n", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 128u);
}

// Only the first broken rule is printed, and the result is 1 only when nothing is printed. The
// order is address, server, sender, then CR/LF in each of them.
TEST(MailArguments, FirstBrokenRule) {
    const struct {
        const char *address, *server, *from, *printed;
    } rows[] = {
        {"", "", "", "missing mail address\n"},
        {"a", "", "", "missing mail server\n"},
        {"a", "s", "", "no --from-user specified\n"},
        {"a\n", "s", "f", "mail address must not contain a carriage return or line feed\n"},
        {"a", "s\r", "f", "mail server must not contain a carriage return or line feed\n"},
        {"a", "s", "f\r\n", "from user must not contain a carriage return or line feed\n"},
        {"a", "s", "f", ""},
    };
    for (const auto& r : rows) {
        CaptureOutput out;
        EXPECT_EQ(check_mail_arguments(r.address, r.server, r.from), r.printed[0] == '\0' ? 1 : 0);
        EXPECT_EQ(out.text(), r.printed);
    }
}

// The rows expect these rules: a later keyword wins; keywords are case-sensitive; a keyword with
// no value sets nothing; tabs and a trailing CR are blanks; PROGRAM keeps only its first word.
TEST(MailConfig, Lines) {
    static const std::string k123(123, 'p');
    const struct {
        std::string text;
        const char *address, *server, *program, *from;
    } rows[] = {
        {"MAILADDR a\nMAILSERVER s\nPROGRAM p x y\nFROMUSER f\n", "a", "s", "p", "f"},
        {"MAILADDR a\nMAILADDR b", "b", "", "", ""},
        {"MAILADDR\nmailaddr a\n  \n\tPROGRAM\t\tp\r\n", "", "", "p", ""},
        {std::string("MAILADDR a\0b\nMAILSERVER s", 25), "a", "s", "", ""},
        // Longer than 131 characters: ignored whole, never read in pieces.
        {"X " + std::string(129, 'y') + "MAILADDR a\nMAILSERVER s", "", "s", "", ""},
        {"PROGRAM " + std::string(200, 'p'), "", "", "", ""},
        {"PROGRAM " + std::string(123, 'p') + "\r\n", "", "", k123.c_str(), ""},
        {"# MAILADDR a\n  #MAILSERVER s", "", "", "", ""},
    };
    for (const auto& r : rows) {
        FollowState state;
        reset_follow_state(&state);
        apply_mail_config_text(r.text.data(), r.text.size(), &state);
        EXPECT_STREQ(state.mail_address, r.address) << r.text;
        EXPECT_STREQ(state.mail_server, r.server) << r.text;
        EXPECT_STREQ(state.program, r.program) << r.text;
        EXPECT_STREQ(state.from_user, r.from) << r.text;
    }
}

// Words split only at spaces, so tabs and quotes stay inside words. count stops at 7 while found
// goes on counting.
TEST(ProgramWords, SplitAtBlanksOnly) {
    const struct {
        const char* line;
        int count, found;
        const char* first;
        const char* last;
    } rows[] = {
        {"a  b  c", 3, 3, "a", "c"},
        {"   lead", 1, 1, "lead", "lead"},
        {"tab\tand \"quoted words\"", 3, 3, "tab\tand", "words\""},
        {"", 0, 0, nullptr, nullptr},
        {"     ", 0, 0, nullptr, nullptr},
        {"1 2 3 4 5 6 7", 7, 7, "1", "7"},
        {"1 2 3 4 5 6 7 8 9", 7, 9, "1", "7"},
    };
    for (const auto& r : rows) {
        ProgramWords w;
        split_program_words(r.line, &w);
        EXPECT_EQ(w.count, r.count) << r.line;
        EXPECT_EQ(w.found, r.found) << r.line;
        // The kept words are always followed by a null entry, even when there are none.
        EXPECT_EQ(w.words[w.count], nullptr);
        if (r.count > 0) {
            EXPECT_STREQ(w.words[0], r.first);
            EXPECT_STREQ(w.words[w.count - 1], r.last);
        }
    }
}

}  // namespace
