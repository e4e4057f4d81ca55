#!/usr/bin/env bash
# The alert rules load (promtool check rules), and each alert fires and
# stays quiet as tests/stat/qzadm-alerts.test.yml says (promtool test
# rules); the example Alertmanager configuration loads (amtool
# check-config) and routes a critical alert by host and array to the
# webhook (amtool config routes test); the scrape settings load
# (promtool check config). Exits 77 (skipped) without
# promtool (Debian's prometheus) or amtool (prometheus-alertmanager).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
packaging=$here/../../packaging/prometheus
for tool in promtool amtool; do
  command -v $tool >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
promtool check rules "$packaging/qzadm-alerts.yml"
(cd "$here" && promtool test rules qzadm-alerts.test.yml)
amtool check-config "$packaging/alertmanager.yml"
amtool config routes test --config.file="$packaging/alertmanager.yml" --verify.receivers=qzadm-webhook \
  alertname=QzadmDiskFailed severity=critical instance=h1 group=1 array=2 disk=3
amtool config routes test --config.file="$packaging/alertmanager.yml" --verify.receivers=qzadm-webhook \
  alertname=QzadmArrayNoSpare severity=warning instance=h1 group=1 array=2
# The scrape settings, with their rule file where the source tree has it.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed "s|/usr/share/qzadm/prometheus/qzadm-alerts.yml|$packaging/qzadm-alerts.yml|" \
  "$packaging/prometheus-scrape.yml" >"$work/prometheus.yml"
promtool check config "$work/prometheus.yml"
