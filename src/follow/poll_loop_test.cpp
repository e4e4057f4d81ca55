// The poll loop's stop: a SIGTERM that comes while an event is handled
// lets that event finish, takes no further one off the controller, sends
// the mail collected so far and ends the loop without its sleep.
#include "follow/poll_loop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "follow/follow_state.h"
#include "support/capture_output.h"
#include "support/scoped_fakes.h"

namespace {

// The fakes take no context, so their state lives in these globals, which are reset before the
// run.
int g_taken = 0;
int g_stop_after = 0;
bool g_stop = false;
int g_sleeps = 0;
int g_connects = 0;

// Delivers event N as an ASCII text in UTF-16; the signal comes while
// event g_stop_after is in hand.
int fake_message(ControllerGroup*, void* buffer, int, uint32_t*, int) {
    // Returning 1 instead of kKxUserMessage ends the reading loop; that happens after ten
    // messages.
    if (g_taken == 10) return 1;
    ++g_taken;
    char text[96];
    snprintf(text, sizeof text, "%d:x[0]x(1042) CR Disk failed %d.(%d)(0)(0)(0)(0)(0)(0)(0)",
             g_taken, g_taken, g_taken);
    auto* wide = static_cast<uint16_t*>(buffer);
    // Each ASCII byte becomes one 16-bit unit, including the terminating NUL.
    for (size_t i = 0; i <= strlen(text); ++i) wide[i] = static_cast<uint8_t>(text[i]);
    // The stop comes during the fetch of event g_stop_after, so that event is already in hand and
    // must still be handled.
    if (g_taken == g_stop_after) g_stop = true;
    return kKxUserMessage;
}

// Reverses fake_message's widening so the event text can be decoded.
void narrow_copy(char* destination, const void* wide_source) {
    const auto* wide = static_cast<const uint16_t*>(wide_source);
    size_t i = 0;
    for (; wide[i] != 0; ++i) destination[i] = static_cast<char>(wide[i]);
    destination[i] = '\0';
}

TEST(PollLoop, StopFinishesTheEventInHandAndSendsTheMail) {
    ScopedFakes fakes;
    fakes.library->KX_ApiGetUserMessage = fake_message;
    fakes.library->kx_w_to_s_copy = narrow_copy;
    // The one table entry carries the number the fake events name.
    static KxMessageEntry table[kKxMessageTableEntries] = {};
    table[0].number = 1042;
    table[0].priority = 4;
    fakes.library->message_table = table;
    // The loop's only way to learn of the stop.
    fakes.host->stop_requested = [] { return g_stop ? 1 : 0; };
    fakes.host->sleep_ms = [](unsigned) { ++g_sleeps; };
    fakes.host->tend_programs = [] { return 0; };
    fakes.host->system_log = [](int, const char*) {};
    fakes.host->write_event_log = [](const uint8_t*, size_t) { return 1; };
    // A failed connect makes the mail fail with "Can't open mail server", but it still counts one
    // attempt.
    fakes.host->tcp_connect = [](const char*, int, int, host::TcpConnection*) {
        ++g_connects;
        return 0;
    };
    // Selects only group 1; the previous selection is put back at the end.
    const int saved_selected = g_selected_groups[0], saved_count = g_selected_count;
    g_selected_groups[0] = 1;
    g_selected_count = 1;
    g_taken = 0;
    g_stop_after = 3;
    g_stop = false;
    g_sleeps = 0;
    g_connects = 0;

    static FollowState state;
    reset_follow_state(&state);
    snprintf(state.mail_address, sizeof state.mail_address, "a@example.com");
    snprintf(state.mail_server, sizeof state.mail_server, "192.0.2.1");
    snprintf(state.from_user, sizeof state.from_user, "f@example.com");
    state.mail_on = 1;
    CaptureOutput out;
    run_poll_loop(&state);

    // The stop is checked before each read, so no fourth event is fetched.
    EXPECT_EQ(g_taken, 3) << "no event is taken after the stop";
    EXPECT_EQ(out.text(),
              "Event[1042] Priority[Critical     ] Disk failed 1\n"
              "Event[1042] Priority[Critical     ] Disk failed 2\n"
              "Event[1042] Priority[Critical     ] Disk failed 3\n"
              "Mail Error - Can't open mail server\n");
    EXPECT_EQ(g_connects, 1) << "the mail of the three events is sent";
    // The loop returns on the stop before sleep_between_polls is reached.
    EXPECT_EQ(g_sleeps, 0);
    g_selected_groups[0] = saved_selected;
    g_selected_count = saved_count;
}

}  // namespace
