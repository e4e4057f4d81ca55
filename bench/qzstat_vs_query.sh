#!/usr/bin/env bash
# Benchmark: `qzstat --json` and `qzstat --prometheus` against the full
# query `qzadm -M -qa`, which reads the same controllers, on the full
# controller group (8 arrays on 32 disks) and on the default scenario. The
# three run interleaved; each gets the median of its runs. Prints the times
# and each qzstat output's ratio to the query.
#
# Goal: ratio <= 1.1 on the full group. Read it off the output; nothing
# here fails on it.
#
#   bench/qzstat_vs_query.sh [build-dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-300}
qzadm="$build/qzadm"
qzstat="$build/qzstat"
for program in "$qzadm" "$qzstat"; do
  [ -x "$program" ] || { echo "no $program: build first (scripts/build.sh)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=bench/full_group.sh
source bench/full_group.sh
write_full_group "$work/full.json"

# shellcheck source=bench/timing.sh
source bench/timing.sh

bench() {
  local name=$1
  export QZADM_SIM_STATE=$2
  "$qzadm" -M -qa > /dev/null  # settles a new scenario first
  "$qzstat" --json | python3 -c 'import json, sys; json.load(sys.stdin)'
  sleep 0.2
  : > "$work/query.us"; : > "$work/json.us"; : > "$work/prom.us"
  for _ in $(seq "$runs"); do
    run_us "$qzadm" -M -qa >> "$work/query.us"
    run_us "$qzstat" --json >> "$work/json.us"
    run_us "$qzstat" --prometheus >> "$work/prom.us"
  done
  awk -v n="$name" -v runs="$runs" -v q="$(median < "$work/query.us")" \
      -v j="$(median < "$work/json.us")" -v p="$(median < "$work/prom.us")" 'BEGIN {
    printf "%s: median of %d interleaved runs\n", n, runs
    printf "  qzadm -M -qa:        %8.3f ms\n", q / 1000
    printf "  qzstat --json:       %8.3f ms  ratio %.2f (goal <= 1.1)\n", j / 1000, j / q
    printf "  qzstat --prometheus: %8.3f ms  ratio %.2f (goal <= 1.1)\n", p / 1000, p / q
  }'
}

bench "full group (8 arrays, 32 disks)" "$work/full.json"
bench "default scenario" "$work/default.json"
