#!/usr/bin/env bash
# The alert rules load (promtool check rules), and each alert fires and
# stays quiet as tests/stat/qzadm-alerts.test.yml says (promtool test
# rules). Exits 77 (skipped) without promtool (Debian's prometheus).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command -v promtool >/dev/null || { echo "promtool is not installed: skipped"; exit 77; }
promtool check rules "$here/../../packaging/prometheus/qzadm-alerts.yml"
cd "$here" && promtool test rules qzadm-alerts.test.yml
