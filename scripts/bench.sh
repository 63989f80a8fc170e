#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in release mode into
# build-release/ (apart from ./test.sh's build/), runs those named (all by
# default, in the order below) and ends with one table of their ratios.
# Without a display the OpenGL ones each get an Xvfb of their own.
#
#   scripts/bench.sh [name...]    names: tga jpeg model texture viewer
#
# Exit status 0 when every benchmark named ran, whatever its ratios (the table
# says which targets are missed); 1 when one could not be built or run (a case
# that fails makes its benchmark end with a failure status); 2 for an unknown name.
set -euo pipefail
cd "$(dirname "$0")/.."

all=(tga jpeg model texture viewer)
gl=" model texture viewer "
build=build-release
logs=$PWD/$build/bench-logs

names=()
for arg in "$@"; do
  name=${arg#bench_}
  case " ${all[*]} " in
    *" $name "*) names+=("$name") ;;
    *)
      echo "unknown benchmark: $arg (known: ${all[*]})" >&2
      exit 2
      ;;
  esac
done
[ ${#names[@]} -eq 0 ] && names=("${all[@]}")

source scripts/deps.sh
source scripts/xvfb.sh
qmv_install "${qmv_base_packages[@]}"

# Release: the figures are meant for the optimised build; the tests are not needed here.
targets=()
for name in "${names[@]}"; do targets+=("bench_$name"); done
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQMV_TESTS=OFF
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

mkdir -p "$logs"
ratios=$logs/ratios.tsv
: >"$ratios"
failed=()
silent=()

# One benchmark, its output into its log; its ratio lines appended to $ratios.
run_one() {
  local name=$1
  local program=$build/bench/bench_$name
  local log=$logs/bench_$name.log
  local runner=()
  if [[ $gl == *" $name "* && -z ${DISPLAY:-} ]]; then
    runner=(qmv_xvfb_run 1280x1024x24)
  fi
  echo "== bench_$name (log: $log)"
  local start=$SECONDS status=0
  "${runner[@]}" "$program" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "   FAILED with status $status after $((SECONDS - start)) s; the end of its log:"
    tail -n 5 "$log" | sed 's/^/   | /'
    failed+=("bench_$name")
    return
  fi
  # A console reporter may colour its table; its codes must not hide a ratio line.
  local lines
  lines=$(sed $'s/\x1b\[[0-9;]*m//g' "$log" | grep $'^qmv-ratio\t' || true)
  if [ -z "$lines" ]; then
    echo "   ran in $((SECONDS - start)) s, but printed no ratio lines"
    silent+=("bench_$name")
    return
  fi
  printf '%s\n' "$lines" >>"$ratios"
  echo "   done in $((SECONDS - start)) s"
}

for name in "${names[@]}"; do
  run_one "$name"
done

# The table: case | measured | reference | target | met.
echo
awk -F'\t' '
  function met(value, op, bound) {
    if (op == "<=") return value + 0 <= bound + 0 ? "yes" : "NO"
    if (op == ">=") return value + 0 >= bound + 0 ? "yes" : "NO"
    return "-"
  }
  function row(a, b, c, d, e) {
    printf "%-" w[1] "s | %" w[2] "s | %-" w[3] "s | %-" w[4] "s | %s\n", a, b, c, d, e
  }
  NF == 7 {
    n++
    cell[n, 1] = $2
    cell[n, 2] = $3 " " $4
    cell[n, 3] = $5
    cell[n, 4] = $6 == "-" ? "no target" : $6 " " $7 " " $4
    cell[n, 5] = met($3, $6, $7)
    for (i = 1; i <= 4; i++) if (length(cell[n, i]) > w[i]) w[i] = length(cell[n, i])
  }
  END {
    split("case|measured|reference|target", head, "|")
    for (i = 1; i <= 4; i++) if (length(head[i]) > w[i]) w[i] = length(head[i])
    row(head[1], head[2], head[3], head[4], "met")
    rule = ""
    for (i = 1; i <= 4; i++) {
      dashes = sprintf("%" w[i] "s", "")
      gsub(/ /, "-", dashes)
      rule = rule dashes "-|-"
    }
    print rule "---"
    for (r = 1; r <= n; r++) row(cell[r, 1], cell[r, 2], cell[r, 3], cell[r, 4], cell[r, 5])
  }
' "$ratios"
echo
echo "Logs: $logs/ (ratio lines of this run: $ratios)"

if [ ${#silent[@]} -ne 0 ]; then
  echo "Ran but printed no ratio lines, so not in the table: ${silent[*]}"
fi
if [ ${#failed[@]} -ne 0 ]; then
  echo "Could not run: ${failed[*]}"
  exit 1
fi
