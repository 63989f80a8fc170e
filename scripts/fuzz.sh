#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each one for
# the given number of seconds (default 60) on its seed corpus.
#   scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
qmv_install "${qmv_base_packages[@]}" clang libclang-rt-14-dev

seconds=${1:-60}
shift || true

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQMV_FUZZ=ON -DQMV_TESTS=OFF -DQMV_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in build-fuzz/fuzz/fuzz_*; do
    [ -x "$exe" ] && targets+=("$(basename "$exe")")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "No fuzz targets built."
  exit 0
fi

# Absolute paths: a target may run its inputs in another working directory
# (fuzz_model does), and a crash is written while an input runs.
work=$PWD/build-fuzz/corpus
for t in "${targets[@]}"; do
  # Seeds stay untouched in fuzz/corpus; new inputs go to a working copy.
  mkdir -p "$work/$t" "build-fuzz/artifacts/$t"
  [ -d "fuzz/corpus/$t" ] && cp -n fuzz/corpus/"$t"/* "$work/$t"/ 2>/dev/null || true
  echo "== $t for ${seconds}s"
  "build-fuzz/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$PWD/build-fuzz/artifacts/$t/" "$work/$t" 2>&1 | tail -n 12
done
