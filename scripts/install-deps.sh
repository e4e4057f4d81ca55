#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail

# python3-aiosmtpd: the real SMTP server that the mail test sends to.
packages=(g++ cmake ninja-build libgtest-dev nlohmann-json3-dev python3-aiosmtpd)
# tmux: the real terminal that qzstat --watch is tested in.
packages+=(tmux)
if [ "${1:-}" = "--checks" ]; then
  # Sanitizer runs and fuzz targets are built with clang.
  packages+=(clang libclang-rt-14-dev)
  # The man page check, and the package's dependencies from dpkg-shlibdeps.
  packages+=(groff dpkg-dev)
  # The Debian package check.
  packages+=(lintian)
  # qzstat's checks: its JSON schema, promtool and the end-to-end run on a
  # real node exporter and Prometheus, systemd-analyze for its units.
  packages+=(python3-jsonschema prometheus prometheus-node-exporter systemd)
  # qzlayout's Ansible collection, run by ansible-playbook and ansible-doc.
  packages+=(ansible-core)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
