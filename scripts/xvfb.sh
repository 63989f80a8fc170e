#!/usr/bin/env bash
# The headless display of the project's scripts, in one place so that their
# server flags cannot drift apart. Sourced by test.sh, run.sh, .ci/run,
# scripts/bench.sh and scripts/screenshots.sh.

# qmv_xvfb_run SCREEN command...: runs the command in an Xvfb of its own whose
# screen 0 is SCREEN (WIDTHxHEIGHTxDEPTH), on the first free display number.
qmv_xvfb_run() {
  local screen=$1
  shift
  # -noreset: a server that resets when its last client leaves drops a client
  # that connects during the reset, so test programs that come and go fail now and then.
  xvfb-run -a -s "-screen 0 $screen -noreset" "$@"
}
