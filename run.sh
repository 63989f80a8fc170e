#!/usr/bin/env bash
# Installs what is missing, builds and runs the viewer with the options given.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
qmv_install "${qmv_base_packages[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

if [ ! -x build/viewer/qmv ]; then
  echo "Nothing to run yet: the viewer is not built."
  exit 0
fi
exec build/viewer/qmv "$@"
