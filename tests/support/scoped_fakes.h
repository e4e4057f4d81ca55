// Scoped stand-ins for the process-wide state that unit tests replace: the
// bound library's table, the host table and the current controller group.
// Each saves what it replaces when made and puts it back when it goes, so
// a test states only the functions it fakes.
#pragma once

#include "model/group_context.h"
#include "platform/host.h"
#include "platform/kx_api.h"

// The library table; assign fakes through `->`, e.g.
//   library->KX_ApiGetCoreConfigString = fake_config;
class ScopedLibrary {
public:
    ScopedLibrary() : saved_(kx_library) {}
    ~ScopedLibrary() { kx_library = saved_; }
    ScopedLibrary(const ScopedLibrary&) = delete;
    ScopedLibrary& operator=(const ScopedLibrary&) = delete;
    KxLibrary* operator->() { return &kx_library; }

private:
    KxLibrary saved_;
};

// The host table; assign fakes through `->`.
class ScopedHost {
public:
    ScopedHost() : saved_(host::operations) {}
    ~ScopedHost() { host::operations = saved_; }
    ScopedHost(const ScopedHost&) = delete;
    ScopedHost& operator=(const ScopedHost&) = delete;
    host::Operations* operator->() { return &host::operations; }

private:
    host::Operations saved_;
};

// Makes `record` the first group of the table and the current one.
class ScopedGroup {
public:
    explicit ScopedGroup(ControllerGroup record = ControllerGroup{1, ".", "Core1"})
        : saved_record_(g_groups[0]), saved_count_(g_group_count), saved_current_(current_group) {
        g_groups[0] = record;
        g_group_count = 1;
        current_group = 0;
    }
    ~ScopedGroup() {
        g_groups[0] = saved_record_;
        g_group_count = saved_count_;
        current_group = saved_current_;
    }
    ScopedGroup(const ScopedGroup&) = delete;
    ScopedGroup& operator=(const ScopedGroup&) = delete;

private:
    ControllerGroup saved_record_;
    int saved_count_;
    int saved_current_;
};

// All three, for fixtures that fake a whole command run.
struct ScopedFakes {
    ScopedLibrary library;
    ScopedHost host;
    ScopedGroup group;
};
