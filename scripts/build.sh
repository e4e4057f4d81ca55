#!/usr/bin/env bash
# Builds qzadm and its simulator into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
# -O2 without debug information: -g doubles the compile time of the files
# that use the JSON library, and nothing here reads it.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DQZADM_WERROR="$werror" >/dev/null
# Only the product: qzadm, the simulator (built in and as a library), qzsim
# and qzfw-image. scripts/test.sh builds the tests.
ninja -C build qzadm qz_vbdll qzsim_tool qzfw-image
