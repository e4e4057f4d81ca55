#!/usr/bin/env bash
# Soak test of follow mode on the simulated controller: hundreds of short
# polls while a feeder queues thousands of events, a program started for
# every critical one. Prints the events drained per second, the RSS of
# qzadm at the start and at the end, and the zombie children it had near
# the end (there should be none, and the RSS should stay flat).
#
#   bench/follow_soak.sh [BUILD_DIR] [POLLS] [EVENTS]
#
# The poll delay is shortened with the test-only QZADM_TEST_POLL_MS.
set -euo pipefail
build=${1:-build}
polls=${2:-400}
events=${3:-3000}
qzadm=$(realpath "$build/qzadm")
qzsim=$(realpath "$build/qzsim")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QZADM_SIM_STATE=$work/simulator.json
cd "$work"
"$qzsim" reset >/dev/null

# The feeder: batches of events appended under the scenario's lock, half
# of them critical, while follow mode drains them.
cat > feeder.py <<'PY'
import fcntl, json, os, sys, time
path, total = sys.argv[1], int(sys.argv[2])
sent = 0
while sent < total:
    with open(path + ".lock", "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        doc = json.load(open(path))
        for _ in range(min(25, total - sent)):
            sev = "CR" if sent % 2 else "IN"
            doc["groups"][0]["events"].append(
                "%d:ev[0]msg(1042) %s Soak event.(%d)(0)(0)(0)(0)(0)(0)(0)" % (sent, sev, sent % 8))
            sent += 1
        with open(path + ".tmp", "w") as out:
            json.dump(doc, out)
        os.rename(path + ".tmp", path)
    time.sleep(0.01)
PY

rss() { awk '/^VmRSS/ {print $2 " kB"}' "/proc/$1/status" 2>/dev/null || echo "?"; }
zombies() { ps --ppid "$1" -o stat= 2>/dev/null | grep -c '^Z' || true; }

python3 feeder.py "$QZADM_SIM_STATE" "$events" &
feeder=$!
start=$(date +%s.%N)
QZADM_TEST_POLL_MS=5 QZADM_TEST_POLL_COUNT=$polls "$qzadm" -F -d 1 -p /bin/true >/dev/null &
follow=$!
sleep 0.3
rss_start=$(rss $follow)
wait $feeder
# Near the end: let the last polls run, then look once more.
sleep 1
rss_end=$(rss $follow)
zombie_count=$(zombies $follow)
wait $follow || true
end=$(date +%s.%N)
left=$(python3 -c "import json;print(len(json.load(open('$QZADM_SIM_STATE'))['groups'][0]['events']))")
drained=$((events - left))
printf 'polls:             %s\n' "$polls"
printf 'events drained:    %s of %s\n' "$drained" "$events"
printf 'events/s drained:  %s\n' "$(python3 -c "print(round($drained / ($end - $start), 1))")"
printf 'RSS at start:      %s\n' "$rss_start"
printf 'RSS at end:        %s\n' "$rss_end"
printf 'zombies near end:  %s\n' "$zombie_count"
