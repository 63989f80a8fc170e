#!/usr/bin/env bash
# Long fuzzing: builds the libFuzzer targets with clang into build-fuzz/ (as
# scripts/fuzz.sh does) and runs each one for a chosen time, default 10 minutes,
# on a working corpus seeded from fuzz/corpus/<target>/ and from every input
# that ever made it fail. Each new failing input is kept in
# tests/data/fuzz-regressions/<target>/, where the ordinary test suite replays it
# (tests/fuzz); after a failure the target starts again until its time is up.
#   scripts/fuzz-long.sh [-j jobs] [seconds] [target...]
# QMV_FUZZ_BUILD names another build folder than build-fuzz.
# Exit status 1 when any target failed during this run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
qmv_install "${qmv_base_packages[@]}" clang libclang-rt-14-dev
build=${QMV_FUZZ_BUILD:-build-fuzz}
# Absolute paths: a target may run its inputs in another working directory
# (fuzz_model does), and a crash is written while an input runs.
[[ $build = /* ]] || build=$PWD/$build

jobs=$(( $(nproc) / 2 ))
if [ "${1:-}" = "-j" ]; then
  jobs=$2
  shift 2
fi
[ "$jobs" -ge 1 ] || jobs=1
seconds=${1:-600}
shift || true

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQMV_FUZZ=ON -DQMV_TESTS=OFF -DQMV_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >"$build/build.log" 2>&1 || { tail -n 40 "$build/build.log"; exit 1; }

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$build"/fuzz/fuzz_*; do
    [ -x "$exe" ] && targets+=("$(basename "$exe")")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "No fuzz targets built."
  exit 0
fi

# Runs one target until its time is used up; prints one summary line.
fuzz_one() {
  local t=$1 corpus=$build/corpus/$1 artifacts=$build/artifacts/$1
  local kept=$PWD/tests/data/fuzz-regressions/$1 log=$build/logs/$1.log
  mkdir -p "$corpus" "$artifacts" "$kept" "$build/logs"
  : >"$log"
  local dir
  for dir in "fuzz/corpus/$t" "$kept"; do
    [ -d "$dir" ] && find "$dir" -maxdepth 1 -type f ! -name '*.md' -exec cp -n {} "$corpus"/ \;
  done
  local dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")

  local end=$(( $(date +%s) + seconds )) runs=0 executions=0 failures=0 left
  while left=$(( end - $(date +%s) )) && [ "$left" -gt 0 ] && [ "$failures" -lt 5 ]; do
    runs=$(( runs + 1 ))
    local before after
    before=$(find "$artifacts" -type f | sort)
    "$build/fuzz/$t" -max_total_time="$left" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$artifacts/" "${dict[@]}" "$corpus" >"$log.run" 2>&1 || true
    cat "$log.run" >>"$log"
    after=$(find "$artifacts" -type f | sort)
    local n
    n=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log.run" | tail -n 1 | grep -o '[0-9]*$' || true)
    executions=$(( executions + ${n:-0} ))
    local input
    for input in $(comm -13 <(echo "$before") <(echo "$after")); do
      cp "$input" "$kept/"
      failures=$(( failures + 1 ))
      echo "$t: failing input kept as $kept/$(basename "$input") (log: $log)"
    done
  done
  rm -f "$log.run"
  echo "$t: ${seconds}s, $runs run(s), $executions executions, $failures new failing input(s)"
  [ "$failures" -eq 0 ]
}

echo "== fuzzing ${#targets[@]} target(s) for ${seconds}s each, $jobs at a time"
summary=$build/logs/summary.txt
mkdir -p "$build/logs"
: >"$summary"
status=0
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$(( running - 1 ))
  fi
  fuzz_one "$t" | tee -a "$summary" &
  running=$(( running + 1 ))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$(( running - 1 ))
done
echo "== summary"
grep -E 'executions' "$summary" || true
if [ "$status" -ne 0 ]; then
  echo "New failing inputs are in tests/data/fuzz-regressions/; the test suite replays them."
fi
exit "$status"
