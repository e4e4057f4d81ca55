#!/usr/bin/env bash
# The Windows build's checks, under wine: cross-builds qzadm.exe, qz_vbdll.dll
# and the tests of the Win32 layers; runs those tests; checks that qzadm.exe,
# alone or with qz_vbdll.dll beside it, lists the default scenario as the
# Linux build does; and runs the end-to-end suite against qzadm.exe (the
# cases of tests/e2e/windows-skip.txt left out, each with its reason).
# Needs the Linux build in build/ (its e2e runner and qzadm).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/stages.sh

stage "mingw-w64 cross build"
scripts/build-windows.sh
win=$root/build-windows

stage "wine prefix"
export WINEDEBUG=-all WINEPREFIX=$win/wineprefix WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  wineserver -w  # the prefix is complete once its first server has ended
fi
wineserver -p  # one server for all the runs below
trap 'wineserver -k || true' EXIT
# The RAID driver whose version the native host's report reads.
cp "$win/drivers/qzraid.sys" "$WINEPREFIX/drive_c/windows/system32/drivers/qzraid.sys"

stage "Win32 layer tests under wine"
wine "$win/qzadm_win32_tests.exe" --gtest_brief=1

stage "qzadm.exe -M -qa against the Linux build, default scenario"
check=$(mktemp -d)
run_listing() {  # DIRECTORY COMMAND...: the listing on a fresh default scenario
  local dir=$1; shift
  rm -f "$check/state.json"
  (cd "$dir" && env QZADM_SIM_STATE="$check/state.json" QZADM_SIM_NOW=1700000000 "$@" -M -qa) | tr -d '\r'
}
mkdir "$check/alone" "$check/with-dll"
cp "$win/qzadm.exe" "$check/alone/"
cp "$win/qzadm.exe" "$win/qz_vbdll.dll" "$check/with-dll/"
run_listing "$check" "$root/build/qzadm" >"$check/linux.txt"
run_listing "$check/alone" wine "$check/alone/qzadm.exe" >"$check/alone.txt"
run_listing "$check/with-dll" wine "$check/with-dll/qzadm.exe" >"$check/with-dll.txt"
diff -u "$check/linux.txt" "$check/alone.txt"
diff -u "$check/linux.txt" "$check/with-dll.txt"
rm -rf "$check"
echo "same listing: qzadm.exe alone, and with qz_vbdll.dll beside it"

stage "end-to-end suite against qzadm.exe under wine"
skipped=$(grep -v '^#' tests/e2e/windows-skip.txt | awk 'NF {print $1}')
grep -v '^#' tests/e2e/windows-skip.txt | awk 'NF {print "skipped:", $0}'
pattern=$(echo "$skipped" | sed 's/[.]/\\./g' | paste -sd'|')
export QZADM_E2E_LAUNCHER=wine QZADM_E2E_BINARY="$win/qzadm.exe" \
  QZADM_E2E_SIMLIB="$win/qz_vbdll.dll" QZADM_E2E_QZSIM="$win/qzsim.exe"
# Now and then, under load, qzadm.exe under wine ends with no output at
# all (seen once in about 2,000 runs, at four cases at a time; the case
# passes alone). Its cause is not found yet, in wine or in the tool, so the
# failed cases run once more, alone, and must pass then.
if ! ctest --test-dir build -R '^e2e\.' -E "^e2e\\.($pattern)\$" -j2 --output-on-failure; then
  echo "the failed cases once more, one at a time"
  ctest --test-dir build --rerun-failed --output-on-failure
fi
stage_end
