#!/usr/bin/env bash
# Builds the Debian package from a build directory, unpacks it into a
# scratch root with dpkg -x, and runs the unpacked qzadm on the default
# scenario: with its built-in simulator and with the installed simulator
# library. Each must print what the built qzadm prints. lintian must find
# nothing to say about the package, not even a warning.
#
#   scripts/check-package.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

rm -f "$build"/qzadm_*.deb
if ! (cd "$build" && cpack -G DEB) >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  exit 1
fi
package=$(ls "$build"/qzadm_*.deb)
root=$scratch/root
dpkg -x "$package" "$root"

# --fail-on warning: lintian's exit status is 2 for any error or warning.
lintian --fail-on error,warning "$package"

for file in usr/bin/qzadm usr/bin/qzfw-image usr/lib/qzadm/libqz_vbdll.so \
            usr/share/man/man8/qzadm.8.gz usr/share/man/man8/qzsim.8.gz \
            usr/share/man/man8/qzfw-image.8.gz usr/share/doc/qzadm/copyright \
            usr/share/doc/qzadm/changelog.gz usr/share/bash-completion/completions/qzadm \
            usr/share/qzadm/presets/default.json usr/bin/qzstat usr/share/man/man8/qzstat.8.gz \
            usr/share/bash-completion/completions/qzstat usr/lib/systemd/system/qzstat.service \
            usr/lib/systemd/system/qzstat.timer usr/share/qzadm/prometheus/qzadm-alerts.yml \
            etc/qzadm/qzadm.cfg usr/lib/systemd/system/qzadm-follow.service \
            usr/bin/qzlayout usr/share/man/man8/qzlayout.8.gz usr/share/bash-completion/completions/qzlayout \
            usr/share/qzadm/qzlayout.schema.json usr/share/doc/qzadm/examples/layout.json \
            usr/share/doc/qzadm/ansible/plugins/modules/qzadm_layout.py; do
  [ -f "$root/$file" ] || { echo "package lacks /$file"; exit 1; }
done

# The follow service as the package installs it: systemd-analyze verify in
# the unpacked root (which must hold the qzadm it starts), with the host's
# own units beside it for the targets it orders itself after; its
# qzadm.cfg is a conffile.
verify_root=$scratch/verify-root
cp -a "$root" "$verify_root"
mkdir -p "$verify_root/usr/lib/systemd/system"
cp -an /usr/lib/systemd/system/. "$verify_root/usr/lib/systemd/system/"
systemd-analyze verify --root="$verify_root" qzadm-follow.service
dpkg-deb --ctrl-tarfile "$package" | tar -xO ./conffiles | grep -qx /etc/qzadm/qzadm.cfg ||
  { echo "package lacks the conffile /etc/qzadm/qzadm.cfg"; exit 1; }

# One full query on a fresh default scenario of its own, with a fixed clock
# and nothing of the caller's environment.
query() {
  local name=$1 library=$2 binary=$3
  mkdir -p "$scratch/$name"
  env -i PATH=/usr/bin:/bin HOME="$scratch/$name" QZADM_SIM_NOW=1700000000 \
      QZADM_SIM_STATE="$scratch/$name/simulator.json" QZADM_LIBRARY="$library" \
      "$binary" -M -qa >"$scratch/$name.out"
}

query built "" "$build/qzadm"
query unpacked "" "$root/usr/bin/qzadm"
query unpacked-library "$root/usr/lib/qzadm/libqz_vbdll.so" "$root/usr/bin/qzadm"
grep -q '^<ARRAY LIST>' "$scratch/built.out" || { echo "the built qzadm listed no arrays"; exit 1; }
diff -u "$scratch/built.out" "$scratch/unpacked.out"
diff -u "$scratch/built.out" "$scratch/unpacked-library.out"
echo "$(basename "$package"): unpacked qzadm -M -qa prints the default scenario"
