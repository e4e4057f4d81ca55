#!/usr/bin/env bash
# Builds everything and runs every test: the unit and end-to-end tests,
# the man page check, the Debian package run from a scratch root, the same
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, a
# short run of each fuzz target, and then the Windows build with its tests
# and the end-to-end suite run under wine (scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --checks
fuzz_seconds=${QZADM_FUZZ_SECONDS:-60}

echo "== build and test (g++, warnings as errors)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZADM_WERROR=ON >/dev/null
ninja -C build
ctest --test-dir build --output-on-failure -j2

echo "== qzstat on a real node exporter and Prometheus: quiet first, then firing"
ctest --test-dir build -R '^stat\.prometheus_end_to_end$' --output-on-failure --verbose \
  | sed -n 's/^[0-9]*: \(step .*\)$/\1/p'

echo "== man pages (groff -man -ww)"
scripts/check-man.sh man/*.8 build/generated/qzadm.8

echo "== Debian package, unpacked into a scratch root"
scripts/check-package.sh build

echo "== build and test under ASan+UBSan (clang)"
CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQZADM_WERROR=ON -DQZADM_SANITIZE=ON >/dev/null
ninja -C build-asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j2

echo "== fuzz targets, ${fuzz_seconds}s each"
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQZADM_FUZZ=ON -DQZADM_TESTS=OFF >/dev/null
ninja -C build-fuzz
for target in build-fuzz/fuzz/*_fuzz; do
  name=$(basename "$target" _fuzz)
  work=$(mktemp -d)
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
    "$work" $seeds 2>&1 | tail -n 3
  rm -rf "$work"
done
echo "== the Windows build, its tests and the end-to-end suite under wine"
scripts/test-windows.sh

echo "all checks passed"
