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
