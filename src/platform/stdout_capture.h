// Standard output taken aside for a while. qzstat's outputs are read by
// programs, while the layers below it print their messages on standard
// output, as qzadm's listings have them there (the configuration parser's
// "parse_error" lines, the simulated controller's scenario line); qzstat
// takes them aside while it reads and reports them on standard error.
#pragma once

#include <cstdio>
#include <string>

class StdoutCapture {
public:
    // Flushes standard output and points its descriptor at a temporary
    // file; when that can't be done, nothing is taken aside.
    StdoutCapture();
    // Puts standard output back, dropping what was taken, if finish() was
    // not called.
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Puts standard output back and returns what was printed meanwhile
    // (at most kRoom bytes of it).
    std::string finish();

    static constexpr size_t kRoom = 4096;

private:
    int saved_ = -1;
    FILE* file_ = nullptr;
};
