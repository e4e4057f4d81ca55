/*
 * Parses and checks the follow command's switches in two passes. First, scan_asked looks for -s
 * among all the arguments, and if it is found, qzadm.cfg is read into the state. Next,
 * parse_switches walks the switch table, whose handlers store values into FollowState, so
 * command-line values overwrite the file's. report_follow_configuration runs afterwards: it echoes
 * the given values, turns console printing off and mail on as they require, and checks the mail
 * and program settings. print_follow_help prints the fixed text and the table's rows.
 */
#include "follow/follow_options.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "follow/follow.h"
#include "follow/launcher.h"
#include "follow/mail_client.h"
#include "follow/mail_config.h"
#include "model/switches.h"
#include "text/console.h"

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

// These are the codes option_lookup returns for each switch; scan_asked compares against kScan,
// and kUnknownOption is handed to option_table.
enum FollowCode {
    kMailAddress = 1,
    kMailServer,
    kProgram,
    kDelay,
    kScan,
    kTestMail,
    kFromUser,
    kUnknownOption = 24,
};

// Each text is printed by take_text when its switch has no value after it.
constexpr char kNoMailAddress[] = "missing mail address\n";
constexpr char kNoMailServer[] = "missing mail server\n";
constexpr char kNoFromUser[] = "missing from user argument\n";
constexpr char kNoProgram[] = "missing application name\n";

// A text setting: the next argument, at most 255 characters. Prints
// `Missing` or the length message and stops when it can't be taken.
template <auto Field, const char* Missing>
int take_text(FollowState& state, const SwitchArgs& a) {
    const char* value = a.value();
    if (value == nullptr) {
        qz_print_text(Missing);
        return kStop;
    }
    // A value of kFollowTextRoom characters or more is refused, so the snprintf below always has
    // room for the whole value and its terminator.
    if (strlen(value) >= kFollowTextRoom) {
        qz_printf("the value of <%s> is longer than %d characters\n", a.text(),
                  kFollowTextRoom - 1);
        return kStop;
    }
    snprintf(state.*Field, kFollowTextRoom, "%s", value);
    // Returns 2 for a switch taken with its value, where -s, which has no value, returns 1.
    return 2;
}

int take_delay(FollowState& state, const SwitchArgs& a) {
    const char* text = a.value();
    if (text == nullptr) {
        qz_printf("missing delay time\n");
        return kStop;
    }
    int delay = 0;
    // The checks run in order. "1000" fails the length check and "0" passes the text checks but
    // fails the range test; both print the range message. Only a failed read_int prints "missing
    // delay time" for text that is present.
    if (!is_number_string(text, 4) || strlen(text) > 3) {
        qz_printf("delay must be from 1 to 999 seconds\n");
        return kStop;
    }
    if (!read_int(text, &delay)) {
        qz_printf("missing delay time\n");
        return kStop;
    }
    if (delay < 1 || delay > 999) {
        qz_printf("delay must be from 1 to 999 seconds\n");
        return kStop;
    }
    state.delay = delay;
    return 2;
}

// -s was answered before the second pass (the file is read first).
int scan_already_read(FollowState&, const SwitchArgs&) { return 1; }

using Switch = SwitchDeclaration<FollowState>;

constexpr std::array kFollowSwitches = std::to_array<Switch>({
    {{"-ma", "--mail-address", kMailAddress,
      "Sets the mail address to notify when a failure occurs."},
     take_text<&FollowState::mail_address, kNoMailAddress>},
    {{"-ms", "--mail-server", kMailServer, "Sets the mail server to send mail through."},
     take_text<&FollowState::mail_server, kNoMailServer>},
    {{"-fu", "--from-user", kFromUser, "Sets the user mail will come from."},
     take_text<&FollowState::from_user, kNoFromUser>},
    {{"-p", "--program", kProgram, "Program to execute when an event occurs."},
     take_text<&FollowState::program, kNoProgram>},
    {{"-d", "--delay", kDelay, "Number of seconds to wait between polls."}, take_delay},
    {{"-s", "--scan", kScan,
      "Use qzadm.cfg in the current directory for MAILADDR, MAILSERVER, FROMUSER and PROGRAM."},
     scan_already_read},
    {{"-tm", "--test-mail", kTestMail, "Send test mail."}, set_switch<&FollowState::test_mail, 1>},
});
// Both tables come at compile time from the same switch array, so the help listing and the lookups
// see the same switches.
constexpr auto kFollowRows = option_rows(kFollowSwitches);
constexpr OptionTable kFollowTable = option_table(kFollowRows, kUnknownOption);

// The first pass, for -s alone: qzadm.cfg is read before the switches, so
// that the switches' values replace the file's. It is not the shared loop,
// which stops at the first repeated or unknown switch and skips values:
// this pass looks every argument up, values included, and goes on, so a
// repeated switch is reported here and again by the second pass, and a
// value spelled like a switch ("-p -s") counts as -s.
bool scan_asked(int count, char** arguments) {
    bool scan = false;
    // Stops at count or at the first null argument, whichever comes first.
    for (int i = 0; i < count && arguments[i] != nullptr; ++i)
        if (option_lookup(&kFollowTable, arguments[i]) == kScan) scan = true;
    return scan;
}

}  // namespace

const OptionTable kFollowOptions = kFollowTable;

void print_follow_help() {
    qz_print_text(kHelpText);
    print_option_table(kFollowRows.data(), kFollowTable.row_count);
}

int parse_follow_options(int count, char** arguments, FollowState* state) {
    // The file is read only when -s appears. If reading fails, the command stops before any switch
    // is parsed, so no switch error is printed.
    if (scan_asked(count, arguments) && !read_mail_config(state)) {
        qz_printf("--scan error, can't open mail config file\n");
        return 0;
    }
    return parse_switches(kFollowSwitches, kFollowTable, "unknown option <%s>\n", *state, count,
                          arguments);
}

namespace {

void print_given(const char* label, const char* value) {
    qz_print_text(label);
    qz_print_text(value);
    qz_print_text("\n");
}

}  // namespace

int report_follow_configuration(FollowState* state) {
    // The administrator's own values, echoed as given, before they are checked.
    if (state->program[0] != '\0') {
        print_given("PROGRAM:    ", state->program);
        state->console = 0;
    }
    const struct {
        const char* label;
        const char* value;
    } kMail[] = {{"MAILADDR:   ", state->mail_address},
                 {"MAILSERVER: ", state->mail_server},
                 {"FROMUSER:   ", state->from_user}};
    // Any one non-empty mail value turns mail on, so giving one of the three leaves
    // check_mail_arguments to judge the other two.
    for (const auto& m : kMail) {
        if (m.value[0] == '\0') continue;
        print_given(m.label, m.value);
        state->console = 0;
        state->mail_on = 1;
    }
    // Test mail checks the same three values even when none was given on the command line or in
    // the file.
    if ((state->mail_on || state->test_mail) &&
        !check_mail_arguments(state->mail_address, state->mail_server, state->from_user))
        return 0;
    // The program line is checked only when one was given; with none the result is 1.
    return state->program[0] == '\0' || check_program_line(state->program);
}
