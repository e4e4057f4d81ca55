// The operating system's own services that every host shares: time, the
// console key test, file reads, program start and TCP. One implementation
// per platform (os_posix.cpp, os_win32.cpp); the hosts put these functions
// into their tables.
#pragma once

#include "platform/host.h"

namespace os {

void sleep_ms(unsigned milliseconds);
int64_t now();
int local_time(int64_t when, struct tm* out);
void key_watch_begin();
int key_pressed();
void key_watch_end();
int64_t monotonic_ms();
int read_file(const char* path, void* buffer, size_t room, size_t* file_size, const char** kind);
int start_program(const char* path, const char* const* arguments,
                  const char* const* environment, int time_limit_seconds, char* reason,
                  size_t room);
int tend_programs();
void end_programs();
// The follow lock in `directory` (the host's own place for locks), with
// the spool beside it.
int hold_follow_lock_in(const char* directory, const char* group_key, host::FollowLock* lock);
int hold_follow_lock(const char* group_key, host::FollowLock* lock);
void catch_stop_signals();
int stop_requested();
int computer_name(char* name, size_t room);
int tcp_connect(const char* server, int port, int timeout_seconds, host::TcpConnection* connection);
int tcp_send(host::TcpConnection* connection, const char* data, size_t size, int timeout_seconds);
int tcp_receive(host::TcpConnection* connection, char* buffer, size_t room, size_t* received,
                int timeout_seconds);
void tcp_close(host::TcpConnection* connection);
void system_log(int priority, const char* text);

}  // namespace os
