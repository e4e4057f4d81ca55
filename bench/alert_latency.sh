#!/usr/bin/env bash
# The time from a failed disk to Alertmanager's webhook with the shipped
# configurations as they are: follow mode polling every 2 s (the service's
# -d 2) and writing the textfile after the events, node_exporter,
# Prometheus scraping and evaluating every 15 s (prometheus-scrape.yml),
# the rules' immediate alerts and alertmanager.yml's group_wait. Each run
# starts the servers afresh on 127.0.0.1, so the fault falls anywhere in
# the scrape and evaluation cycles; the goal is at most 30 s.
#
#   bench/alert_latency.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
times=()
for run in $(seq "$runs"); do
  line=$(python3 "$here/tests/stat/alert_chain_test.py" "$build/qzadm" "$build/qzstat" \
           "$build/qzsim" "$here/packaging/prometheus" --shipped-intervals | grep '^fault to webhook')
  echo "run $run: $line"
  times+=("$(echo "$line" | sed 's/^fault to webhook: \([0-9.]*\) s.*/\1/')")
done
printf '%s\n' "${times[@]}" | sort -n | awk '{t[NR]=$1; s+=$1} END {
  printf "fault to webhook over %d runs: best %.1f s, mean %.1f s, worst %.1f s (goal 30 s)\n", NR, t[1], s/NR, t[NR]}'
