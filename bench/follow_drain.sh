#!/usr/bin/env bash
# Drain benchmark of follow mode on the simulated controller: EVENTS
# events queued in the scenario at once, one poll of `qzadm -F` takes them
# all off the controller and prints them. Prints the events drained, the
# wall time and the rate; the goal is 10,000 events in at most 1 s.
#
#   bench/follow_drain.sh [BUILD_DIR] [EVENTS] [RUNS]
#
# Each of RUNS runs starts from a fresh scenario; the best and the worst
# time are shown. The events are informational, so the time is the one of
# taking and printing them (critical ones add a system event log record
# each, a scenario write of its own).
set -euo pipefail
build=${1:-build}
events=${2:-10000}
runs=${3:-3}
qzadm=$(realpath "$build/qzadm")
qzsim=$(realpath "$build/qzsim")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QZADM_SIM_STATE=$work/simulator.json QZADM_TEST_POLL_COUNT=1
cd "$work"

times=()
for run in $(seq "$runs"); do
    rm -f "$work"/simulator.json*
    "$qzsim" reset >/dev/null
    python3 - "$QZADM_SIM_STATE" "$events" <<'PY'
import json, sys
path, total = sys.argv[1], int(sys.argv[2])
doc = json.load(open(path))
doc["groups"][0]["events"] = [
    "%d:ev[0]msg(1001) IN Drain event %d.(%d)(0)(0)(0)(0)(0)(0)(0)" % (i + 1, i + 1, i % 8)
    for i in range(total)]
json.dump(doc, open(path, "w"))
PY
    start=$(date +%s.%N)
    "$qzadm" -F -d 1 > out.txt
    end=$(date +%s.%N)
    printed=$(grep -c '^Event\[' out.txt || true)
    if [ "$printed" -ne "$events" ]; then
        echo "run $run: printed $printed of $events events" >&2
        exit 1
    fi
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')")
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
best=$(echo "$sorted" | head -1)
worst=$(echo "$sorted" | tail -1)
awk -v n="$events" -v r="$runs" -v b="$best" -v w="$worst" 'BEGIN {
    printf "drained %d events per run, %d runs: best %.3f s, worst %.3f s (%.0f events/s at best)\n",
           n, r, b, w, n / b }' 
