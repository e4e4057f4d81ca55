#include "follow/follow.h"

#include <cstdio>

#include "follow/follow_options.h"
#include "follow/follow_state.h"
#include "follow/mail_client.h"
#include "follow/poll_loop.h"
#include "platform/console.h"
#include "platform/host.h"

namespace {

// The computer's name and " - qzadm Event Message". Returns 0 after a
// message when the name can't go into a mail header.
int build_subject(FollowState* state) {
    char name[kFollowTextRoom] = "";
    if (!host::operations.computer_name(name, sizeof name)) name[0] = '\0';
    snprintf(state->subject, sizeof state->subject, "%s - qzadm Event Message", name);
    if (mail_text_is_safe(state->subject)) return 1;
    qz_printf("mail subject must not contain a carriage return or line feed\n");
    return 0;
}

int send_test_mail(FollowState* state) {
    if (!build_subject(state)) return 0;
    int sent = send_mail({state->mail_address, state->from_user, state->mail_server,
                          state->subject, "Mail test from qzadm\n"});
    if (!sent) {
        qz_printf("error sending test mail\n");
        return 0;
    }
    qz_printf("test message sent\n");
    return sent;
}

}  // namespace

int follow_command(ConfigSnapshot*, int count, char** arguments) {
    FollowState* state = &g_follow;
    reset_follow_state(state);
    if (!parse_follow_options(count, arguments, state)) return 0;
    if (!report_follow_configuration(state)) return 0;
    if (state->test_mail) return send_test_mail(state);
    qz_printf("delay_time: %d\n", state->delay);
    if (state->mail_on && !build_subject(state)) return 0;
    run_poll_loop(state);
    return kCoveredAllGroups;
}
