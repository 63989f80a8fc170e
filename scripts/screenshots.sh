#!/usr/bin/env bash
# Makes the README's pictures, docs/plain.png and docs/anaglyph.png, from the
# built viewer (build/viewer/qmv, or the one named as the first argument) in a
# 512 x 512 window of a private Xvfb. The turn is stopped with r so that both
# pictures show the start view.
set -euo pipefail
cd "$(dirname "$0")/.."
viewer=${1:-build/viewer/qmv}
mkdir -p docs
source scripts/xvfb.sh

shots() {
  local viewer=$1
  "$viewer" -window &
  local pid=$!
  sleep 2
  local id
  id=$(xdotool search --name '^qmv Viewer$' | head -n 1)
  xdotool mousemove 100 100 key r
  sleep 1
  import -window "$id" docs/plain.png
  xdotool key a
  sleep 1
  import -window "$id" docs/anaglyph.png
  xdotool key q
  wait "$pid"
}
# xvfb-run is a dash script, which drops exported bash functions: pass the text instead.
qmv_xvfb_run 1024x768x24 bash -c "$(declare -f shots)"'; shots "$@"' shots "$viewer"
echo "Written: docs/plain.png docs/anaglyph.png"
