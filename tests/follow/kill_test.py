#!/usr/bin/python3
# Follow mode killed with SIGKILL at random moments while it drains
# critical events, again and again, then run to the end: every event
# taken off the simulated controller was printed (console mode) or handed
# to the program (program mode), and written to the system event log, at
# least once. A repeat after a kill is allowed; a loss is not.
#
#   kill_test.py QZADM QZSIM
import json
import os
import random
import subprocess
import sys
import tempfile
import threading
import time

EVENTS = 900  # the system event log keeps the newest 1,000 records
KILLS = 50

# Each mode: its follow options (PROGRAM is the recording program) and
# where an event is seen: on standard output or in the program's file.
MODES = [
    ("console", ["-F", "-d", "1"], "stdout"),
    ("program", ["-F", "-d", "1", "-p", "PROGRAM"], "program"),
]


def message(n):
    return "%d:ev[0]msg(1042) CR Disk failed %d.(%d)(0)(0)(0)(0)(0)(0)(0)" % (n, n, n)


def logged_events(scenario):
    # Each record is hex; the first argument, the event's own number,
    # lies at byte 12, little-endian.
    doc = json.load(open(scenario))
    return {int.from_bytes(bytes.fromhex(r)[12:16], "little") for r in doc.get("event_log", [])}


def printed_events(text):
    return {int(line.rsplit(" ", 1)[1]) for line in text.splitlines()
            if line.startswith("Event[1042] Priority[Critical     ] Disk failed ")}


def pending(qzsim, env):
    out = subprocess.run([qzsim, "events"], env=env, capture_output=True, text=True).stdout
    return out.count("Disk failed")


def read_lines(stream, lines, handling):
    # An event's console line, or its program's "Executing" line.
    for line in stream:
        lines.append(line)
        if line.startswith("Event[") or line.startswith("Executing <"):
            handling.set()


def run_mode(qzadm, qzsim, name, options, seen_in, work):
    env = {k: v for k, v in os.environ.items() if not k.startswith("QZADM_")}
    scenario = os.path.join(work, name + ".json")
    env["QZADM_SIM_STATE"] = scenario
    subprocess.run([qzsim, "reset"], env=env, check=True, capture_output=True)
    doc = json.load(open(scenario))
    doc["event_log"] = []
    doc["groups"][0]["events"] = [message(n) for n in range(1, EVENTS + 1)]
    json.dump(doc, open(scenario, "w"))
    record = os.path.join(work, name + ".handed")
    program = os.path.join(work, name + ".sh")
    with open(program, "w") as f:
        f.write("#!/bin/sh\necho \"${QZADM_EVENT_ARGUMENTS%% *}\" >> %s\n" % record)
    os.chmod(program, 0o755)
    options = [program if o == "PROGRAM" else o for o in options]
    printed = ""
    kills = 0
    while kills < KILLS:
        follower = subprocess.Popen([qzadm] + options, env=env, stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, text=True)
        lines = []
        handling = threading.Event()
        reader = threading.Thread(target=read_lines, args=(follower.stdout, lines, handling))
        reader.start()
        # The kill comes at a random moment once events are being handled
        # (from the spool or the queue), however slow the build is.
        handling.wait(timeout=20)
        time.sleep(random.uniform(0, 0.04))
        follower.kill()
        follower.wait()
        reader.join()
        printed += "".join(lines)
        kills += 1
    left_when_killed = pending(qzsim, env)
    # The last run handles what the spool holds, drains the rest, and
    # leaves its programs the poll delay to finish.
    env.update(QZADM_TEST_POLL_COUNT="2", QZADM_TEST_POLL_MS="1000")
    last = subprocess.run([qzadm] + options, env=env, capture_output=True, text=True,
                          timeout=300)
    printed += last.stdout
    taken = set(range(1, EVENTS + 1))
    seen = printed_events(printed) if seen_in == "stdout" else {
        int(n) for n in open(record).read().split()} if os.path.exists(record) else set()
    failures = []
    for what, got in (("seen (%s)" % seen_in, seen), ("logged", logged_events(scenario))):
        lost = sorted(taken - got)
        if lost:
            failures.append("%s: %d events not %s, e.g. %s" % (name, len(lost), what, lost[:10]))
    print("%s: %d kills, %d of %d events still queued after them"
          % (name, kills, left_when_killed, EVENTS))
    if last.returncode != 0:
        failures.append("%s: the last run exited %d" % (name, last.returncode))
    if "not started" in last.stderr:
        failures.append("%s: %s" % (name, last.stderr.strip()))
    return failures


def main():
    qzadm, qzsim = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for name, options, seen_in in MODES:
            failures += run_mode(qzadm, qzsim, name, options, seen_in, work)
    for f in failures:
        print("FAIL " + f)
    print("%d passed, %d failed" % (len(MODES) - len({f.split(":")[0] for f in failures}),
                                     len({f.split(":")[0] for f in failures})))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
