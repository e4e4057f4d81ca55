/*
 * Reports whether standard input and output are terminals, the output's size, and whether NO_COLOR
 * asks for no colour, and hides the cursor while a live view runs. live_begin hooks restore to
 * process exit once and points the ending signals at restore_and_reraise. Both of those act only
 * while the shared flag live is set and clear it first, so the cursor is shown at most once per
 * view. live_end shows the cursor and gives the signals back their default action.
 */
#include "platform/terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace terminal {

namespace {

// After a signal the prompt that follows gets a line of its own.
constexpr char kShowCursor[] = "\033[?25h";
constexpr char kRestoreAfterSignal[] = "\033[0m\033[?25h\n";
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Read and cleared by the signal handler as well as by ordinary code, hence volatile sig_atomic_t.
volatile sig_atomic_t live = 0;

bool window_size(winsize* size) {
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, size) == 0;
}

void restore() {
    if (!live) return;
    live = 0;
    fputs(kShowCursor, stdout);
    fflush(stdout);
}

// Only async-signal-safe calls: write, signal, raise.
void restore_and_reraise(int signal_number) {
    if (live) {
        live = 0;
        (void)!write(STDOUT_FILENO, kRestoreAfterSignal, sizeof kRestoreAfterSignal - 1);
    }
    ::signal(signal_number, SIG_DFL);
    // The default action is put back first, so this raise ends the process as the signal would
    // have.
    raise(signal_number);
}

}  // namespace

bool output_is_terminal() { return isatty(STDOUT_FILENO) != 0; }

bool input_is_terminal() { return isatty(STDIN_FILENO) != 0; }

int output_columns() {
    winsize size{};
    return window_size(&size) ? size.ws_col : 0;
}

int output_rows() {
    winsize size{};
    return window_size(&size) ? size.ws_row : 0;
}

bool no_color_asked() {
    const char* value = getenv("NO_COLOR");
    return value != nullptr && value[0] != '\0';
}

void live_begin() {
    static bool exit_hook = false;
    // Registered at most once, and tried again on the next call if atexit failed.
    if (!exit_hook) exit_hook = atexit(restore) == 0;
    for (int s : kEndingSignals) ::signal(s, restore_and_reraise);
    fputs("\033[?25l", stdout);
    fflush(stdout);
    live = 1;
}

void live_end() {
    restore();
    for (int s : kEndingSignals) ::signal(s, SIG_DFL);
}

}  // namespace terminal
