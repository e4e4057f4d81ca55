#include "follow/follow_options.h"

#include <cstdio>
#include <cstring>

#include "follow/follow.h"
#include "follow/launcher.h"
#include "follow/mail_client.h"
#include "follow/mail_config.h"
#include "platform/console.h"

namespace {

constexpr int kMailAddress = 1, kMailServer = 2, kProgram = 3, kDelay = 4, kScan = 5,
              kTestMail = 6, kFromUser = 7;
constexpr int kUnknownOption = 24;

const OptionEntry kRows[] = {
    {"-ma", "--mail-address", kMailAddress, "Sets the mail address to notify when a failure occurs."},
    {"-ms", "--mail-server", kMailServer, "Sets the mail server to send mail through."},
    {"-fu", "--from-user", kFromUser, "Sets the user mail will come from."},
    {"-p", "--program", kProgram, "Program to execute when an event occurs."},
    {"-d", "--delay", kDelay, "Number of seconds to wait between polls."},
    {"-s", "--scan",  kScan,
     "Use qzadm.cfg in the current directory for MAILADDR, MAILSERVER, FROMUSER and PROGRAM."},
    {"-tm", "--test-mail", kTestMail, "Send test mail."},
};

}  // namespace

const OptionTable kFollowOptions = {kRows, static_cast<int>(sizeof kRows / sizeof kRows[0]),
                                    kUnknownOption};

namespace {

const char kHelpText[] =
    "\nqzadm -F\n\n       FOLLOW\n       ------\n\n"
    "       qzadm --follow [--test-mail --mail-address <to_email_address>\n"
    "              --mail-server <email_server> --from-user <from_email_address]\n"
    "       qzadm -F [-tm -ma <to_email_address> -ms <email_server>\n"
    "              -fu <from_email_address>]\n\n"
    "       qzadm --follow --delay <seconds>\n"
    "              [--mail-address <to_mail_address> --mail-server <email_server>\n"
    "              --from-user <from_email_address>]\n"
    "              [--program <program>]\n"
    "              [--scan]\n"
    "       qzadm -F -d <seconds>\n"
    "              [-ma <email_address> -ms <email_server> -fu <from_email-address>]\n"
    "              [-p <program>] [-s]\n\n"
    "       OPTIONS\n\n"
    "       Follow mode polls every selected controller group, prints each event\n"
    "       and, for critical and fatal events, writes the system event log,\n"
    "       starts the program and mails the event lines after the poll.\n"
    "       A program, a mail address, a mail server or a sender turns the\n"
    "       printing of events off. The program's command line is split at\n"
    "       blanks into at most 7 words; the first is the program file (no\n"
    "       search of PATH), and the event is in its environment as\n"
    "       QZADM_EVENT_NUMBER, QZADM_EVENT_PRIORITY, QZADM_EVENT_TEXT,\n"
    "       QZADM_EVENT_ARGUMENTS (its eight numbers, separated by blanks)\n"
    "       and QZADM_CONTROLLER_GROUP. At most 8 programs run at once; one\n"
    "       still running after 60 seconds is ended (SIGTERM, then SIGKILL\n"
    "       5 seconds later). A mail session ends after 120 seconds in all.\n"
    "       One follow mode at a time watches a controller group; SIGTERM\n"
    "       or SIGINT ends it after the event in hand and the mail so far.\n"
    "       The file qzadm.cfg read by --scan holds lines \"KEY value\" with\n"
    "       the keys MAILADDR, MAILSERVER, FROMUSER and PROGRAM (a line\n"
    "       starting with \"#\" is a comment, lines longer than 131\n"
    "       characters are ignored); options given on the command line\n"
    "       replace them.\n\n"
    "       EXAMPLES\n\n"
    "       qzadm -F -d 30\n"
    "       qzadm -F -tm -ma admin@example.com -ms 192.0.2.25 -fu raid@example.com\n"
    "       qzadm -F -d 60 -s -p /usr/local/sbin/raid-alert\n\n";

// A value for `field`: the next argument, at most 255 characters. Prints
// `missing` or the length message and returns 0 when it can't be taken.
int take_value(int count, char** arguments, int* at, const char* missing, char* field) {
    const char* option = arguments[*at];
    if (*at + 1 >= count || arguments[*at + 1] == nullptr) {
        qz_printf("%s", missing);
        return 0;
    }
    const char* value = arguments[++*at];
    if (strlen(value) >= kFollowTextRoom) {
        qz_printf("the value of <%s> is longer than %d characters\n", option, kFollowTextRoom - 1);
        return 0;
    }
    snprintf(field, kFollowTextRoom, "%s", value);
    return 1;
}

int take_delay(int count, char** arguments, int* at, FollowState* state) {
    if (*at + 1 >= count || arguments[*at + 1] == nullptr) {
        qz_printf("missing delay time\n");
        return 0;
    }
    const char* text = arguments[++*at];
    int delay = 0;
    if (!is_number_string(text, 4) || strlen(text) > 3) {
        qz_printf("delay must be from 1 to 999 seconds\n");
        return 0;
    }
    if (!read_int(text, &delay)) {
        qz_printf("missing delay time\n");
        return 0;
    }
    if (delay < 1 || delay > 999) {
        qz_printf("delay must be from 1 to 999 seconds\n");
        return 0;
    }
    state->delay = delay;
    return 1;
}

int take_option(int code, int count, char** arguments, int* at, FollowState* state) {
    switch (code) {
        case kMailAddress:
            return take_value(count, arguments, at, "missing mail address\n", state->mail_address);
        case kMailServer:
            return take_value(count, arguments, at, "missing mail server\n", state->mail_server);
        case kFromUser:
            return take_value(count, arguments, at, "missing from user argument\n",
                              state->from_user);
        case kProgram:
            return take_value(count, arguments, at, "missing application name\n", state->program);
        case kDelay: return take_delay(count, arguments, at, state);
        case kScan: return 1;
        case kTestMail: state->test_mail = 1; return 1;
        case kOptionDuplicate: return 0;
        default:
            qz_printf("unknown option <%s>\n", arguments[*at]);
            return 0;
    }
}

// The first pass: every argument is looked up, values included, so a
// repeated switch is reported here as well as by the second pass.
bool scan_asked(int count, char** arguments) {
    bool scan = false;
    for (int i = 0; i < count && arguments[i] != nullptr; ++i)
        if (option_lookup(&kFollowOptions, arguments[i]) == kScan) scan = true;
    return scan;
}

}  // namespace


void print_follow_help() {
    qz_printf("%s", kHelpText);
    print_option_table(kRows, kFollowOptions.row_count);
}

int parse_follow_options(int count, char** arguments, FollowState* state) {
    if (scan_asked(count, arguments) && !read_mail_config(state)) {
        qz_printf("--scan error, can't open mail config file\n");
        return 0;
    }
    clear_seen_options();
    for (int at = 0; at < count && arguments[at] != nullptr; ++at) {
        int code = option_lookup(&kFollowOptions, arguments[at]);
        if (!take_option(code, count, arguments, &at, state)) return 0;
    }
    return 1;
}

int report_follow_configuration(FollowState* state) {
    if (state->program[0] != '\0') {
        qz_printf("PROGRAM:    %s\n", state->program);
        state->console = 0;
    }
    const struct {
        const char* label;
        const char* value;
    } kMail[] = {{"MAILADDR:   %s\n", state->mail_address},
                 {"MAILSERVER: %s\n", state->mail_server},
                 {"FROMUSER:   %s\n", state->from_user}};
    for (const auto& m : kMail) {
        if (m.value[0] == '\0') continue;
        qz_printf_dynamic(m.label, m.value);
        state->console = 0;
        state->mail_on = 1;
    }
    if ((state->mail_on || state->test_mail) &&
        !check_mail_arguments(state->mail_address, state->mail_server, state->from_user))
        return 0;
    return state->program[0] == '\0' || check_program_line(state->program);
}
