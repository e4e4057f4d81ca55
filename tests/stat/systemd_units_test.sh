#!/usr/bin/env bash
# systemd-analyze verify on qzstat.service, qzstat.timer and
# qzadm-follow.service, with their programs pointed at the built qzstat
# and qzadm (the installed paths need not exist here), and their
# hardening: systemd-analyze security scores qzstat.service at most 4.0
# and qzadm-follow.service at most 6.0. Exits 77 (skipped) without
# systemd-analyze.
#
#   systemd_units_test.sh QZSTAT PACKAGING_DIR [QZADM]
set -euo pipefail
qzstat=$(realpath "$1")
packaging=$2
qzadm=${3:-$(dirname "$qzstat")/qzadm}
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
grep -q '^ExecStart=@QZADM_UNIT_BINDIR@/qzstat --textfile /var/lib/prometheus/node-exporter --smart$' \
  "$packaging/qzstat.service.in" || { echo "qzstat.service does not run qzstat --textfile"; exit 1; }
bindir=$(dirname "$qzstat")
for unit in qzstat.service qzadm-follow.service; do
  sed "s|@QZADM_UNIT_BINDIR@|$bindir|" "$packaging/$unit.in" >"$work/$unit"
done
[ "$(dirname "$qzadm")" = "$bindir" ] || { echo "qzadm and qzstat must be built side by side"; exit 1; }
cp "$packaging/qzstat.timer" "$work/"
cd "$work"
output=$(SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no qzstat.service qzstat.timer \
           qzadm-follow.service 2>&1) || {
  printf '%s\n' "$output"
  exit 1
}
# verify exits 0 on some findings too: any line about our units fails.
if printf '%s\n' "$output" | grep -q 'qzstat\.\|qzadm-follow\.'; then
  printf '%s\n' "$output"
  exit 1
fi
# The threshold counts tenths of the exposure level.
for check in qzstat.service:40 qzadm-follow.service:60; do
  unit=${check%:*}
  if ! score=$(systemd-analyze security --offline=true --threshold="${check#*:}" "$unit"); then
    printf '%s\n' "$score"
    echo "$unit is exposed beyond the level ${check#*:}/10"
    exit 1
  fi
  printf '%s\n' "$score" | tail -1
done
echo "qzstat.service, qzstat.timer and qzadm-follow.service verified"
