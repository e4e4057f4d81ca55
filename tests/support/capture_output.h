// Test helper: captures what qz_printf writes while the object lives.
#pragma once

#include <cstdio>
#include <string>

#include "text/console.h"

class CaptureOutput {
public:
    // Keeps the previous qz_out so the destructor can put it back; nested captures restore
    // correctly only when destroyed in reverse order.
    CaptureOutput() : saved_(qz_out), file_(tmpfile()) { qz_out = file_; }
    ~CaptureOutput() {
        // Restores before closing, so qz_out never points at a closed file.
        qz_out = saved_;
        fclose(file_);
    }
    CaptureOutput(const CaptureOutput&) = delete;
    CaptureOutput& operator=(const CaptureOutput&) = delete;

    // Everything printed so far.
    std::string text() {
        // Flushes pending writes, reads from the start, then seeks back to the end so later prints
        // append.
        fflush(file_);
        std::string all;
        rewind(file_);
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, file_)) > 0) all.append(chunk, n);
        fseek(file_, 0, SEEK_END);
        return all;
    }

private:
    FILE* saved_;
    FILE* file_;
};
