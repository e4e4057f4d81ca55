#include "follow/poll_loop.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "follow/event_log.h"
#include "follow/event_reader.h"
#include "follow/launcher.h"
#include "follow/mail_client.h"
#include "model/reading_view.h"
#include "model/state_export.h"
#include "text/console.h"
#include "platform/host.h"
#include "platform/test_tuning.h"
#include "platform/warning.h"

namespace {

constexpr int kTimeRoom = 60;
constexpr int kGroupTagRoom = 16;

void print_event(const Event& event, int group_id) {
    if (g_group_count > 1) qz_printf("Controller Group:%02d ", group_id);
    qz_printf("Event[%04d] Priority[%-13s] %s\n", static_cast<int>(event.event_number),
              priority_name(event.priority), event.text);
}

void log_to_system(const Event& event, int group_id) {
    char line[kEventTextRoom + 64];
    snprintf(line, sizeof line, "Controller Group:%02d Event[%04d] Priority[%s] %s", group_id,
             static_cast<int>(event.event_number), priority_name(event.priority), event.text);
    host::operations.system_log(event.priority, line);
}

// Handles one event that the spool holds as taken; without mail it is
// then done (with mail, once the poll's mail has gone).
void handle_spooled(FollowState* state, GroupSpool* spool, int taken, const Event& event,
                    int group_id) {
    handle_event(state, event, group_id);
    console_flush();
    if (!state->mail_on) spool_done(spool, taken);
}

// A critical or fatal event starts the program, writes the system logs
// and may mail: steps that wait on others, outside any reading view.
bool needs_slow_steps(const Event& event) {
    return event.priority == kPriorityCritical || event.priority == kPriorityFatal;
}

// Takes and handles the group's events in one reading view, so the
// controller looks at its state once for them, not once per event; the
// view ends before the first event with slow steps, which is handled
// after it. Returns the number of events taken, with *more true when
// such an event ended the view.
int take_in_view(FollowState* state, int selection, ControllerGroup* group, bool* more) {
    GroupSpool* spool = &state->spools[selection];
    char* landing = spool_landing(spool);
    const int group_id = static_cast<int>(group->group_id);
    ReadingView view;
    Event event;
    int count = 0;
    *more = false;
    while (!host::operations.stop_requested()) {
        int result = read_event(group, &state->sequence[selection], &event, landing);
        // The event is in the spool before anything is done with it.
        int taken = result == kKxUserMessage ? spool_taken(spool, event, group_id) : 0;
        clear_landing(landing);
        if (result != kKxUserMessage) break;
        ++count;
        *more = needs_slow_steps(event);
        if (*more) view.end();
        handle_spooled(state, spool, taken, event, group_id);
        if (*more) break;
    }
    return count;
}

// Returns the number of events taken.
int poll_group(FollowState* state, int selection) {
    current_group = group_index(g_selected_groups[selection]);
    ControllerGroup* group = current_group_record();
    if (group == nullptr) return 0;
    int count = 0;
    for (bool more = true; more;) count += take_in_view(state, selection, group, &more);
    return count;
}

// After events the monitoring textfile is written again at once, when the
// service names its directory; qzstat.timer stays the floor.
void refresh_textfile() {
    if (state_export_directory() == nullptr) return;
    std::string error;
    if (!export_state(&error)) qz_warn("qzadm: %s", error.c_str());
}

// Every event done: the spools start afresh.
void clear_spools(FollowState* state) {
    for (int s = 0; s < g_selected_count && s < kMaxGroups; ++s) spool_clear(&state->spools[s]);
}

// The poll delay, in short steps: a stop request ends it, and programs
// past their time limit are ended during it.
constexpr int kSleepStepMs = 200;

void sleep_between_polls(const FollowState& state) {
    int left = test_tuning::poll_delay_ms(state.delay * 1000);
    while (left > 0 && !host::operations.stop_requested()) {
        int step = left < kSleepStepMs ? left : kSleepStepMs;
        host::operations.sleep_ms(static_cast<unsigned>(step));
        host::operations.tend_programs();
        left -= step;
    }
}

}  // namespace

void handle_event(FollowState* state, const Event& event, int group_id) {
    if (state->console) {
        print_event(event, group_id);
        console_flush();  // seen before the slow steps below
    }
    if (!needs_slow_steps(event)) return;
    if (state->program[0] != '\0') launch_program(state->program, event, group_id);
    log_to_system(event, group_id);
    if (!write_event_log_record(event.event_number, event.arguments) && state->console)
        qz_printf("Error writing System Event Log\n");
    if (state->mail_on) add_mail_line(state, event.text, group_id);
}

void add_mail_line(FollowState* state, const char* text, int group_id) {
    char when[kTimeRoom + 1] = "";
    struct tm local;
    if (host::operations.local_time(host::operations.now(), &local))
        strftime(when, sizeof when, "%a %d %b %Y %H:%M:%S - ", &local);
    char tag[kGroupTagRoom] = "";
    if (g_group_count > 1) snprintf(tag, sizeof tag, " CG:%02d ", group_id);
    // The line and its line feed must fit beside the terminator.
    size_t needed = strlen(when) + strlen(tag) + strlen(text) + 1;
    if (state->body_length + needed >= sizeof state->mail_body) send_collected_mail(state);
    int n = snprintf(state->mail_body + state->body_length,
                     sizeof state->mail_body - state->body_length, "%s%s%s\n",
                     when, tag, text);
    if (n > 0) state->body_length += static_cast<size_t>(n);
}

namespace {

// Follow mode is stopping and its mail didn't go: nothing else will carry
// these lines, so the administrator gets them.
void report_unsent_lines(const char* body) {
    for (const char* line = body; *line != '\0';) {
        const char* end = strchr(line, '\n');
        const int length = end != nullptr ? static_cast<int>(end - line) : static_cast<int>(strlen(line));
        qz_alert("mail not sent: %.*s", length, line);
        line += length + (end != nullptr ? 1 : 0);
    }
}

}  // namespace

void send_collected_mail(FollowState* state) {
    if (!state->mail_on || state->body_length == 0) return;
    int sent = send_mail({state->mail_address, state->from_user, state->mail_server,
                          state->subject, state->mail_body});
    if (!sent && host::operations.stop_requested()) report_unsent_lines(state->mail_body);
    state->mail_body[0] = '\0';
    state->body_length = 0;
}

void handle_spooled_events(FollowState* state) {
    for (int s = 0; s < g_selected_count && s < kMaxGroups; ++s) {
        GroupSpool* spool = &state->spools[s];
        std::vector<SpooledEvent> pending = spool_pending(spool);
        char* landing = spool_landing(spool);
        const int group = group_index(g_selected_groups[s]);
        SpooledEvent landed{};
        if (group >= 0 && decode_landed(landing, &landed.event)) {
            landed.group_id = static_cast<int>(g_groups[group].group_id);
            spool_taken(spool, landed.event, landed.group_id);
            pending.push_back(landed);
        }
        clear_landing(landing);
        // Done only when the spools are cleared below: a kill before that
        // repeats them, and loses none.
        for (const SpooledEvent& e : pending) {
            handle_event(state, e.event, e.group_id);
            console_flush();
        }
    }
    send_collected_mail(state);
    console_flush();
    clear_spools(state);
}

void run_poll_loop(FollowState* state) {
    const int polls = test_tuning::poll_count(0);
    for (int poll = 1;; ++poll) {
        host::operations.tend_programs();
        int taken = 0;
        for (int s = 0; s < g_selected_count && s < kMaxGroups; ++s) taken += poll_group(state, s);
        if (taken > 0) refresh_textfile();
        send_collected_mail(state);
        console_flush();
        clear_spools(state);
        if (host::operations.stop_requested() || (polls > 0 && poll >= polls)) return;
        sleep_between_polls(*state);
        if (host::operations.stop_requested()) return;
    }
}
