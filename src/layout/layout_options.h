// qzlayout's command line: a command (show, plan, apply), its file, and
// options declared one row each (model/long_options.h).
#pragma once

#include <cstdio>
#include <span>

#include "model/long_options.h"

enum class LayoutCommand { kNone, kShow, kPlan, kApply };

struct LayoutRequest {
    LayoutCommand command = LayoutCommand::kNone;
    const char* file = nullptr;  // "-": standard input
    int group = 0;               // 0: the first group
    bool json = false;
    bool yes = false;
    bool wait = false;
    bool help = false;
    bool version = false;
};

using LayoutSwitch = SwitchDeclaration<LayoutRequest>;

std::span<const LayoutSwitch> layout_switches();

// False with one line in `error` on a usage error.
bool parse_layout_arguments(int argc, const char* const* argv, LayoutRequest* request, OptionError* error);

void print_layout_help(FILE* out);
