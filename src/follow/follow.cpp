#include "follow/follow.h"

#include <cstdio>

#include "follow/follow_options.h"
#include "follow/follow_state.h"
#include "follow/mail_client.h"
#include "follow/poll_loop.h"
#include "text/console.h"
#include "platform/follow_spool.h"
#include "platform/host.h"

namespace {

// One follower per controller group: a second one would take events the
// first never sees. Each group's spool sits beside its lock. Returns 0
// after one line naming the holder or what is wrong.
int hold_group_locks(FollowState* state) {
    for (int s = 0; s < g_selected_count && s < kMaxGroups; ++s) {
        int index = group_index(g_selected_groups[s]);
        if (index < 0) continue;
        const unsigned group_id = static_cast<unsigned>(g_groups[index].group_id);
        char key[32];
        snprintf(key, sizeof key, "group%u", group_id);
        host::FollowLock lock;
        int held = host::operations.hold_follow_lock(key, &lock);
        if (held == 1) {
            state->spools[s].file = open_follow_spool(lock.spool, lock.reason, sizeof lock.reason);
            if (state->spools[s].file != nullptr) continue;
            held = -1;
        }
        if (held == 0 && lock.holder > 0)
            qz_printf("follow mode already runs for controller group %u (process %ld)\n", group_id,
                      lock.holder);
        else if (held == 0)
            qz_printf("follow mode already runs for controller group %u\n", group_id);
        else
            qz_printf("can't lock follow mode for controller group %u: %s\n", group_id,
                      lock.reason);
        return 0;
    }
    return 1;
}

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
    // Another process follows a selected group: the other groups fail too,
    // without a word.
    if (!hold_group_locks(state)) return kFailedAllGroups;
    qz_printf("delay_time: %d\n", state->delay);
    if (state->mail_on && !build_subject(state)) return 0;
    host::operations.catch_stop_signals();
    handle_spooled_events(state);
    run_poll_loop(state);
    // No program started for an event outlives follow mode.
    host::operations.end_programs();
    return kCoveredAllGroups;
}
