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
# Wine's own messages are off but for the virtual memory's errors (see the
# launcher below), which no run prints unless wine fails to start.
export WINEDEBUG=-all,err+virtual WINEPREFIX=$win/wineprefix WINEDLLOVERRIDES="mscoree,mshtml="
# Every Windows program here runs through this launcher: wine with the
# address space laid out without randomization. With it randomized, wine
# now and then fails before the program starts ("err:virtual:
# virtual_alloc_first_teb wine: failed to map the shared user data:
# c0000018", exit 1, no output): 2 of 4,000 runs of qzadm.exe under load,
# and none of 12,000 through this launcher.
wine_launcher=$win/wine-fixed-layout
printf '#!/bin/sh\nexec setarch "$(uname -m)" -R wine "$@"\n' >"$wine_launcher"
chmod +x "$wine_launcher"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  wineserver -w  # the prefix is complete once its first server has ended
fi
wineserver -p  # one server for all the runs below
trap 'wineserver -k || true' EXIT
# The RAID driver whose version the native host's report reads.
cp "$win/drivers/qzraid.sys" "$WINEPREFIX/drive_c/windows/system32/drivers/qzraid.sys"

stage "Win32 layer tests under wine"
"$wine_launcher" "$win/qzadm_win32_tests.exe" --gtest_brief=1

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
run_listing "$check/alone" "$wine_launcher" "$check/alone/qzadm.exe" >"$check/alone.txt"
run_listing "$check/with-dll" "$wine_launcher" "$check/with-dll/qzadm.exe" >"$check/with-dll.txt"
diff -u "$check/linux.txt" "$check/alone.txt"
diff -u "$check/linux.txt" "$check/with-dll.txt"
rm -rf "$check"
echo "same listing: qzadm.exe alone, and with qz_vbdll.dll beside it"

stage "end-to-end suite against qzadm.exe under wine"
skipped=$(grep -v '^#' tests/e2e/windows-skip.txt | awk 'NF {print $1}')
grep -v '^#' tests/e2e/windows-skip.txt | awk 'NF {print "skipped:", $0}'
pattern=$(echo "$skipped" | sed 's/[.]/\\./g' | paste -sd'|')
export QZADM_E2E_LAUNCHER=$wine_launcher QZADM_E2E_BINARY="$win/qzadm.exe" \
  QZADM_E2E_SIMLIB="$win/qz_vbdll.dll" QZADM_E2E_QZSIM="$win/qzsim.exe"
ctest --test-dir build -R '^e2e\.' -E "^e2e\\.($pattern)\$" -j2 --output-on-failure
stage_end
