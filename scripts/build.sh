#!/usr/bin/env bash
# Builds qzadm and its simulator into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZADM_WERROR="$werror" >/dev/null
# Only the product: qzadm, the simulator (built in and as a library), qzsim
# and qzfw-image. scripts/test.sh builds the tests.
ninja -C build qzadm qz_vbdll qzsim_tool qzfw-image
