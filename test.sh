#!/usr/bin/env bash
# Installs what is missing, builds into build/ and runs every test through CTest.
# Without a display the tests get an Xvfb of their own.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
source scripts/xvfb.sh
qmv_install "${qmv_base_packages[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build -j"$(nproc)"

ctest_args=(--test-dir build --output-on-failure -j"$(nproc)")
if [ -n "${DISPLAY:-}" ]; then
  ctest "${ctest_args[@]}"
else
  qmv_xvfb_run 1280x1024x24 ctest "${ctest_args[@]}"
fi
