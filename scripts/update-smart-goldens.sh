#!/usr/bin/env bash
# Rewrites the SMART decoder goldens (src/report/testdata/smart/*.golden)
# from what the decoders print now, and the fuzz seeds
# (fuzz/corpus/smart_report) from the same buffers. Read the diff before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
ninja -C build qzadm_unit_tests >/dev/null
mkdir -p fuzz/corpus/smart_report
QZADM_UPDATE_GOLDEN=1 QZADM_TEST_SOURCE="$PWD" build/qzadm_unit_tests --gtest_filter='Logs/SmartGolden.*' >/dev/null
git status --short src/report/testdata/smart fuzz/corpus/smart_report
