// Follow mode's spool: the events taken off the controller and not yet
// fully handled, kept in a file beside the follow lock so that a process
// killed at any moment leaves them to the next one.
//
// The file begins with the landing place, kSpoolLandingBytes that the
// library writes the next event's message into. On POSIX hosts it is the
// file's own pages (a shared mapping), so a message the controller handed
// over is in the file before the library returns. The records follow it:
// lines appended in one write each, which the page cache keeps when the
// process is killed (a power loss may lose what was not yet written back,
// and the spool's directory under /run is memory anyway).
#pragma once

#include <cstddef>
#include <string>

constexpr size_t kSpoolLandingBytes = 8192;

struct FollowSpool;

// Opens the spool at `path`, made with mode 0600 when missing. A link, no
// regular file or a file of another user is refused: null with the reason.
FollowSpool* open_follow_spool(const char* path, char* reason, size_t room);
void close_follow_spool(FollowSpool* spool);

// The landing place: kSpoolLandingBytes for the library's message.
char* follow_spool_landing(FollowSpool* spool);

// Appends `size` bytes of whole records. 1 when written, else 0.
int follow_spool_append(FollowSpool* spool, const char* records, size_t size);

// The records appended since the spool was last cleared.
std::string follow_spool_records(FollowSpool* spool);

// Drops every record (the landing place stays as it is).
void follow_spool_clear(FollowSpool* spool);
