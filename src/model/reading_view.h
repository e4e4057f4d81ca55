// A stretch of library calls that only read and between which the tool
// waits on nothing: no pause, prompt or program, nothing that could order
// a change made outside before one of them. The host may answer all of
// them from one look at the controller's state (the simulated controller
// looks at its scenario file once instead of once per call), so they also
// see one state, not a mix of two.
#pragma once

#include "platform/host.h"

class ReadingView {
public:
    ReadingView() { host::operations.begin_reading_view(); }
    ~ReadingView() { end(); }
    ReadingView(const ReadingView&) = delete;
    ReadingView& operator=(const ReadingView&) = delete;

    // Ends the view early, before calls that may change the controller or
    // wait; a second end does nothing.
    void end() {
        if (!open_) return;
        open_ = false;
        host::operations.end_reading_view();
    }

private:
    bool open_ = true;
};

// The view over a whole command run: the entry opens it when the arguments
// ask only to read (a query listing), so that the groups and every group's
// listing are answered from one look. A command that finds it must change
// the controller or wait ends it first, whoever opened it; views a command
// opens itself nest inside it. A second end, or an end without a begin,
// does nothing.
void begin_command_view();
void end_command_view();
