#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the tools need,
# only those that are missing. Sourced by run.sh, test.sh and .ci/run.

qmv_base_packages=(
  build-essential cmake pkg-config
  freeglut3-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libjpeg62-turbo-dev
  libgtest-dev libbenchmark-dev libstb-dev
  imagemagick libjpeg-turbo-progs
  xvfb xauth xdotool x11-utils
  valgrind libx11-dev gdb
)

qmv_missing() {
  local p missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  echo "${missing[@]}"
}

qmv_install() {
  local missing
  missing=$(qmv_missing "$@")
  [ -z "$missing" ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: $missing"
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
}
