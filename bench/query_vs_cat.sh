#!/usr/bin/env bash
# Benchmark: the full query (`qzadm -M -qa`) against printing the same bytes
# with `cat`, on the simulator's default scenario and on 1, 2, 4 and 8 full
# controller groups (8 arrays on 32 disks each), once as raw configuration
# texts and once as models. Runs of the two alternate, and each gets the
# median of its runs. Prints per scenario the times, their ratio and the
# peak RSS of qzadm, a table of all of them, then follow mode's CPU time
# per idle poll per controller group (one of one model group, and one of
# eight).
#
# With valgrind on the PATH, the table also gives the instructions one query
# executes (callgrind), which the machine's load leaves alone.
#
# Goals: ratio <= 1.25 on every scenario, peak RSS <= 3 MB (<= 4 MB with 8
# full groups), <= 1 ms CPU per idle poll and group. Read them off the
# output; nothing here fails on them.
#
#   bench/query_vs_cat.sh [build-dir] [runs] [polls]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-300}
polls=${3:-2000}
qzadm="$build/qzadm"
[ -x "$qzadm" ] || { echo "no $qzadm: build first (scripts/build.sh)"; exit 1; }
[ -x /usr/bin/time ] || { echo "no /usr/bin/time (GNU time) for the peak RSS"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=bench/full_group.sh
source bench/full_group.sh

# shellcheck source=bench/timing.sh
source bench/timing.sh

# Instructions of one query, "-" without valgrind.
instructions() {
  command -v valgrind > /dev/null || { echo -; return; }
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$qzadm" -M -qa 2>&1 >/dev/null |
    sed -n 's/.*Collected : //p'
}

# bench NAME SCENARIO [RSS-GOAL-MB]: interleaved runs of qzadm and cat of
# its output; the row is added to the summary.
summary=""
bench() {
  local name=$1 rss_goal=${3:-3}
  export QZADM_SIM_STATE=$2
  "$qzadm" -M -qa > "$work/expected.txt"  # settles a new scenario first
  "$qzadm" -M -qa > "$work/again.txt"
  cmp -s "$work/expected.txt" "$work/again.txt" || { echo "$name: output differs between runs"; exit 1; }
  sleep 0.2  # past the moment the file was last written
  : > "$work/qz.us"
  : > "$work/cat.us"
  for _ in $(seq "$runs"); do
    run_us "$qzadm" -M -qa >> "$work/qz.us"
    run_us cat "$work/expected.txt" >> "$work/cat.us"
  done
  local qz cat rss bytes
  qz=$(median < "$work/qz.us")
  cat=$(median < "$work/cat.us")
  rss=$(/usr/bin/time -f %M "$qzadm" -M -qa 2>&1 >/dev/null | tail -n 1)
  bytes=$(wc -c < "$work/expected.txt")
  summary+=$(awk -v n="$name" -v q="$qz" -v c="$cat" -v r="$rss" -v b="$bytes" -v i="$(instructions)" 'BEGIN {
    printf "%-26s %7d %9.3f %9.3f %6.2f %8.2f %12s", n, b, q / 1000, c / 1000, q / c, r / 1024, i
  }')$'\n'
  awk -v n="$name" -v q="$qz" -v c="$cat" -v r="$rss" -v b="$bytes" -v runs="$runs" -v g="$rss_goal" 'BEGIN {
    printf "%s: %d bytes of output, median of %d interleaved runs\n", n, b, runs
    printf "  qzadm -M -qa: %8.3f ms\n", q / 1000
    printf "  cat:          %8.3f ms\n", c / 1000
    printf "  ratio:        %8.2f  (goal <= 1.25)\n", q / c
    printf "  peak RSS:     %8.2f MB (goal <= %d)\n", r / 1024, g
  }'
}

# Follow mode's CPU seconds (user + system) for `polls` polls 1 ms apart;
# further arguments go to qzadm.
follow_cpu() {
  local count=$1
  shift
  QZADM_TEST_POLL_MS=1 QZADM_TEST_POLL_COUNT=$count /usr/bin/time -f "%U %S" \
    "$qzadm" -F -d 1 "$@" 2>&1 >/dev/null | tail -n 1 | awk '{ print $1 + $2 }'
}

# follow_bench NAME SCENARIO GROUPS [ARGS...]: CPU per idle poll and group,
# from the difference of a long and a one-poll run (start-up cancels out).
follow_bench() {
  local name=$1 groups=$3
  export QZADM_SIM_STATE=$2
  shift 3
  local long short
  long=$(follow_cpu "$polls" "$@")
  short=$(follow_cpu 1 "$@")
  awk -v n="$name" -v l="$long" -v s="$short" -v p="$polls" -v g="$groups" 'BEGIN {
    printf "follow, %s: %.4f ms CPU per idle poll per group over %d polls (goal <= 1)\n",
      n, (l - s) * 1000 / (p - 1) / g, p
  }'
}

export QZADM_SIM_STATE="$work/default.json"
"$qzadm" -M -qa > /dev/null  # the default scenario, created on first use
bench "default scenario" "$work/default.json"
for mode in raw model; do
  for count in 1 2 4 8; do
    scenario "${mode}_group" "$count" > "$work/$mode-$count.json"
    bench "$mode, $count full group$([ "$count" = 1 ] || echo s)" "$work/$mode-$count.json" \
      "$([ "$count" = 8 ] && echo 4 || echo 3)"
  done
done
printf '\n%-26s %7s %9s %9s %6s %8s %12s\n' scenario bytes "qzadm ms" "cat ms" ratio "RSS MB" instructions
printf '%s' "$summary"
echo
follow_bench "default scenario" "$work/default.json" 1
follow_bench "full group" "$work/raw-1.json" 1
follow_bench "one model group of 1" "$work/model-1.json" 1
follow_bench "one model group of 8" "$work/model-8.json" 1 -cg 8
