#!/usr/bin/env bash
# Builds everything and runs every test: the end-to-end tests on the g++
# build, the man page check, the Debian package run from a scratch root;
# then the unit tests and the end-to-end tests again under AddressSanitizer
# and UndefinedBehaviorSanitizer (clang), a short run of each fuzz target
# (built in the sanitizer tree), and then the Windows build with its tests
# and the end-to-end suite run under wine (scripts/test-windows.sh). Each
# target is built once per compiler, and each stage ends with the seconds it
# took.
#
# QZADM_FUZZ_SECONDS: how long each fuzz target runs (default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stages.sh
scripts/install-deps.sh --checks
fuzz_seconds=${QZADM_FUZZ_SECONDS:-10}

stage "build and test (g++, warnings as errors)"
# The unit tests are built and run in the sanitizer tree below, where a
# fault in them shows; here the programs, the end-to-end runners and the
# package. The build type is scripts/build.sh's (no debug information).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DQZADM_WERROR=ON -DQZADM_UNIT_TESTS=OFF >/dev/null
ninja -C build
# The monitoring chain's runs are the next stage's, so that each runs once.
chain='^stat\.(prometheus_end_to_end|alert_chain)$'
ctest --test-dir build --output-on-failure -j2 -E "$chain"

stage "the monitoring chain on real servers: Prometheus quiet, then firing; a fault to Alertmanager's webhook"
chain_log=$(mktemp)
if ! ctest --test-dir build -R "$chain" -j2 --output-on-failure --verbose >"$chain_log"; then
  cat "$chain_log"
  exit 1
fi
# Each step line, under the name of its test (ctest prefixes it with the
# test's number).
awk 'NR == FNR { if (match($0, /Test +#[0-9]+: [^ ]+/)) {
                   split(substr($0, RSTART, RLENGTH), t, /[#: ]+/); name[t[2]] = t[3] }
                 next }
     match($0, /^[0-9]+: (step |fault to webhook: )/) {
       n = substr($0, 1, index($0, ":") - 1); print name[n] ": " substr($0, index($0, ":") + 2) }' \
  "$chain_log" "$chain_log"
grep -E '^[0-9]+% tests passed' "$chain_log"
rm -f "$chain_log"

stage "man pages (groff -man -ww)"
scripts/check-man.sh man/*.8 build/generated/qzadm.8

stage "Debian package, unpacked into a scratch root"
scripts/check-package.sh build

stage "build and test under ASan+UBSan (clang), the fuzz targets built beside"
CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQZADM_WERROR=ON -DQZADM_SANITIZE=ON -DQZADM_FUZZ=ON >/dev/null
ninja -C build-asan
# The tests labelled "unsanitized" ran in the g++ tree above (see
# tests/CMakeLists.txt).
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j2 -LE '^unsanitized$'

stage "fuzz targets, ${fuzz_seconds}s each, two at a time"
# fuzz TARGET: a run of the target from its seeds, in a scratch corpus;
# prints the last lines of its log, all of them when it found something.
fuzz() {
  local target=$1 name work log max_len seeds status=0
  name=$(basename "$target" _fuzz)
  work=$(mktemp -d)
  log=$work.log
  seeds="fuzz/corpus/$name"
  [ -d "$seeds" ] || seeds=""
  # Inputs long enough to reach each target's limits: the configuration
  # parser's 512 KB buffer, the scenario loader's 4 MB size limit.
  case "$name" in
    config_parser) max_len=600000 ;;
    scenario_loader) max_len=4200000 ;;
    *) max_len=65536 ;;
  esac
  "$target" -max_total_time="$fuzz_seconds" -max_len="$max_len" -print_final_stats=0 \
    "$work" $seeds >"$log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    printf '%s:\n%s\n' "$name" "$(tail -n 3 "$log")"
  else
    printf '%s FAILED (exit %d):\n%s\n' "$name" "$status" "$(tail -n 80 "$log")"
  fi
  rm -rf "$work" "$log"
  return "$status"
}
# Each target runs on one core: two at a time keep both busy.
running=0
failed=0
for target in build-asan/fuzz/*_fuzz; do
  if [ "$running" -ge 2 ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
[ "$failed" -eq 0 ]

stage "the Windows build, its tests and the end-to-end suite under wine"
scripts/test-windows.sh

stage_end
echo "== seconds each stage took"
printf '%s\n' "${stage_times[@]}"
echo "all checks passed"
