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

# A full group as a raw configuration string: one controller, 32 disks,
# 8 RAID5 arrays of 4 disks each, every array with a running check.
config="CO: 0 GE: 0 NM: ^Bus0^ BN: ^PCI Bus 3^ "
config+="CD: 0 CN: QZ-8P CSN: 0x1a2b3c4d5e BB: ^2.1.0.12^ MX: 0x0 NP: 8 VI: 0x1af4 DI: 0x0208 "
config+="PD: 0 TY: Core ST: NORMAL ID: 0x100 NM: ^CORE^ "
for d in $(seq 1 32); do
  config+="PD: $d TY: Disk ST: NORMAL ID: 0x$((0x1000 + d)) NM: ^PD$d^ CD: 0 CH: $(( (d - 1) % 8 )) RT: 0 HD: $d "
  config+="FE: 0x7 GS: N SI: 0x3a386030 LS: 0x1d1c3018 TS: 0x1d1c3018 "
  config+="MO: ^QZ Disk 1TB^ SN: ^SN$((100000 + d))^ FW: ^FW1.0^ PT: 0x202 "
done
for a in $(seq 1 8); do
  config+="LD: $((a - 1)) ST: NORMAL ID: 0x$((0xabc000 + a)) NM: ^LD$a^ OSN: x RT: 0 HD: $a "
  config+="SI: 0xae9e90000 1ST: 4 2ND: 1 CA: RW TY: RAID5 GE: 0x0 TPST: RUN TPSI: 0 TPC: 42.5 TP: 50 "
  config+="TTY: CHECK TST: ^Running^ DS: 0 PRE: 0 AT: 0x400 RC: 0 CF: 0x0 CT: 0x0 DP: ^Volume $a^ "
  for e in 0 1 2 3; do
    disk=$(( (a - 1) * 4 + e + 1 ))
    config+="LE: $e RT: 0 HD: $disk ID: 0x$((0x1000 + disk)) SO: 0x0 SS: 0x1d1c3018 DO: 0x0 DS: 0x0 "
  done
done
config+="Done:"
os_devices=""
for a in $(seq 1 8); do os_devices+="\"$a\": \"Disk$((a + 1))\","; done

raw_group() {
  printf '{"group_id": %d, "config_text": "%s", "os_devices": {%s}}' "$1" "$config" "${os_devices%,}"
}

# The same full group in model mode: the simulator renders its
# configuration string. The checks started in 2023 and take far longer
# than any benchmark, so their progress text stays the same.
model_disks=""
for d in $(seq 1 32); do
  model_disks+="{\"number\": $d, \"size_sectors\": 976773168, \"model\": \"QZ Disk 1TB\", "
  model_disks+="\"serial\": \"SN$((100000 + d))\", \"firmware\": \"FW1.0\"},"
done
model_arrays=""
for a in $(seq 1 8); do
  members=""
  for e in 0 1 2 3; do
    members+="{\"disk\": $(( (a - 1) * 4 + e + 1 )), \"offset\": 0, \"size\": 488386584},"
  done
  model_arrays+="{\"number\": $a, \"display_name\": \"Volume $a\", \"layouts\": [{\"raid_type\": \"RAID5\", "
  model_arrays+="\"first_count\": 1, \"second_count\": 4, \"members\": [${members%,}]}], "
  model_arrays+="\"task\": {\"type\": \"CHECK\", \"start\": 1700000000, \"duration\": 100000000000}},"
done

model_group() {
  printf '{"group_id": %d, "controllers": [{"number": 0}], "disks": [%s], "arrays": [%s]}' \
    "$1" "${model_disks%,}" "${model_arrays%,}"
}

# scenario MODE COUNT: COUNT full groups of MODE (raw_group or model_group).
scenario() {
  local groups="" g
  for g in $(seq 1 "$2"); do groups+="$($1 "$g"),"; done
  printf '{"format": 1, "system_array": 1,\n "drivers": {"qzraid.sys": "5.2.0.17", "tdraid.sys": "3.1.0.2"},\n "groups": [%s]}\n' \
    "${groups%,}"
}

# Microseconds of one run of the command, its output discarded.
run_us() {
  local start=$EPOCHREALTIME
  "$@" > /dev/null
  local end=$EPOCHREALTIME
  echo $(( ${end/./} - ${start/./} ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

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
