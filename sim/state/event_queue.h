// Pending events of a controller group, kept apart from the scenario and
// consumed by a cursor, so that taking one costs the same however many
// wait (the scenario is neither parsed again nor rewritten for it).
//
// The scenario's `events` list stays where events come in: the model's
// changes, qzsim and scenario authors append there. The first call that
// takes an event moves the whole list into a queue file beside the
// scenario, "SCENARIO.events-GROUP-GENERATION":
//
//   qzsim-events 1 CURSOR\n      CURSOR: 16 hex digits, the byte offset of
//   TEXT\n                      the next event to take
//   TEXT\n ...
//
// The group's own "event_queue" key in the scenario, {"file": GENERATION,
// "end": BYTES, "previous": GENERATION}, names the queue file in use and
// how much of it holds events. A move writes a new file (the old one's
// events not yet taken, then the new ones) and the scenario names it in
// the same atomic write that empties `events`; a process killed in
// between leaves the old file in force, so nothing is lost or repeated.
// Taking an event moves the cursor in place, under the scenario's lock
// (shared) and the queue's own lock "SCENARIO.events-GROUP.lock".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/state/scenario.h"

namespace qzsim {

// The events of `group` not yet taken, in order: the queued ones, then
// the scenario's `events`. `scenario_file` is the resolved path.
std::vector<std::string> pending_events(const std::string& scenario_file, const Json& group);

// Takes the next queued event of `group` into *text: 1, 0 when none is
// queued, -1 with *reason when the queue file can't be used. Needs the
// scenario's lock, shared or exclusive. `hand_over`, when given, gets the
// text before the cursor moves past it: a caller whose copy lands in a
// file's pages loses nothing to a kill between the two.
int take_queued_event(const std::string& scenario_file, const Json& group, std::string* text,
                      std::string* reason,
                      const std::function<void(const std::string&)>& hand_over = nullptr);

// Under the scenario's exclusive lock: takes the first pending event into
// *text and moves the others, with the group's `events`, into a new queue
// file; `group` then names it and holds no `events`. The caller marks the
// scenario changed. False with *reason when the file can't be written.
bool move_events_to_queue(const std::string& scenario_file, Json* group, std::string* text,
                          std::string* reason);

}  // namespace qzsim
