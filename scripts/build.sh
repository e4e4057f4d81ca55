#!/usr/bin/env bash
# Builds qzadm, its simulator and its tests into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZADM_WERROR="$werror" >/dev/null
ninja -C build
