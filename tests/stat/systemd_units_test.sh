#!/usr/bin/env bash
# systemd-analyze verify on qzstat.service and qzstat.timer, with the
# service's program pointed at the built qzstat (the installed path need
# not exist here). Exits 77 (skipped) without systemd-analyze.
#
#   systemd_units_test.sh QZSTAT PACKAGING_DIR
set -euo pipefail
qzstat=$1
packaging=$2
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
grep -q '^ExecStart=/usr/bin/qzstat --textfile /var/lib/prometheus/node-exporter$' \
  "$packaging/qzstat.service" || { echo "qzstat.service does not run qzstat --textfile"; exit 1; }
sed "s|^ExecStart=/usr/bin/qzstat|ExecStart=$qzstat|" "$packaging/qzstat.service" >"$work/qzstat.service"
cp "$packaging/qzstat.timer" "$work/"
cd "$work"
output=$(SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no qzstat.service qzstat.timer 2>&1) || {
  printf '%s\n' "$output"
  exit 1
}
# verify exits 0 on some findings too: any line about our units fails.
if printf '%s\n' "$output" | grep -q 'qzstat\.'; then
  printf '%s\n' "$output"
  exit 1
fi
echo "qzstat.service and qzstat.timer verified"
