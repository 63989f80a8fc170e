#!/usr/bin/env bash
# Installs what is missing, builds and runs the viewer with the options given.
# Without a display the viewer runs in an Xvfb of its own for a few seconds and
# a screenshot of it is saved (QMV_SCREENSHOT names the file).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
source scripts/xvfb.sh
qmv_install "${qmv_base_packages[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

if [ ! -x build/viewer/qmv ]; then
  echo "Nothing to run yet: the viewer is not built."
  exit 0
fi
if [ -n "${DISPLAY:-}" ]; then
  exec build/viewer/qmv "$@"
fi

shot=${QMV_SCREENSHOT:-$PWD/qmv-screenshot.png}
echo "No display: running the viewer in an Xvfb of its own and taking a screenshot."
# In the private server: start the viewer, let it draw, take the picture, end it with q.
headless() {
  local shot=$1
  shift
  build/viewer/qmv "$@" &
  local pid=$!
  sleep 3
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    return
  fi
  import -window root "$shot"
  xdotool mousemove 100 100 key q
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" || true
}
status=0
# xvfb-run is a dash script, which drops exported bash functions: pass the text instead.
qmv_xvfb_run 1024x768x24 bash -c "$(declare -f headless)"'; headless "$@"' headless "$shot" "$@" ||
  status=$?
if [ "$status" -ne 0 ]; then
  echo "The viewer ended with status $status."
  exit "$status"
fi
echo "Screenshot of the viewer: $shot"
