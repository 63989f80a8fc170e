#!/usr/bin/env bash
# Big-endian check: cross-builds the libraries, the viewer and the tests for
# s390x (big-endian) with Debian's cross compiler, then runs every test that
# needs no OpenGL context or display under qemu-user through CTest.
#   scripts/bigendian.sh [ctest arguments...]
# Exit status: 0 passed, 77 skipped (the cross tools or the s390x packages
# cannot be had; the reason is printed), anything else a failure.
set -euo pipefail
cd "$(dirname "$0")/.."

arch=s390x
build="build-be"
sysroot=$PWD/build-be-sysroot
# The s390x libraries the build links, and what they load in turn. They are
# unpacked into a folder instead of installed: the host's own libraries may be
# newer than the s390x ones, and multiarch packages of different versions
# cannot be installed side by side.
sysroot_packages=(
  libjpeg62-turbo libjpeg62-turbo-dev
  libgl1 libgl-dev libglx0 libglx-dev libglvnd0 libopengl0 libopengl-dev
  libglu1-mesa libglu1-mesa-dev
  libglut3.12 libglut-dev
  libx11-6 libxcb1 libxau6 libxdmcp6 libbsd0 libmd0 libxi6 libxext6 libxxf86vm1
  libgtest-dev libstb-dev
)
host_packages=(g++-s390x-linux-gnu qemu-user dpkg-dev cmake)

skip() {
  echo "skipped: $*"
  exit 77
}

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
apt_get() {
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=300 "$@"
}

start=$(date +%s)

echo "== big-endian check: tools for $arch"
if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  $sudo dpkg --add-architecture "$arch" || skip "cannot add the $arch architecture to dpkg"
fi
if ! apt-cache show "libjpeg62-turbo:$arch" >/dev/null 2>&1; then
  apt_get update -qq || skip "apt-get update failed"
fi
missing=()
for p in "${host_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt_get install -y -qq --no-install-recommends "${missing[@]}" ||
    skip "cannot install ${missing[*]}"
fi

echo "== big-endian check: $arch libraries into $sysroot"
stamp=$sysroot/.packages
wanted="${sysroot_packages[*]}"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
  rm -rf "$sysroot"
  mkdir -p "$sysroot/debs"
  (cd "$sysroot/debs" && apt-get download "${sysroot_packages[@]/%/:$arch}" >/dev/null) ||
    skip "cannot download the $arch packages"
  for deb in "$sysroot"/debs/*.deb; do
    dpkg-deb -x "$deb" "$sysroot"
  done
  # Absolute links (libfoo.so -> /lib/...) must point into the sysroot.
  find "$sysroot" -type l -lname '/*' | while read -r link; do
    ln -sfn "$sysroot$(readlink "$link")" "$link"
  done
  echo "$wanted" >"$stamp"
fi

echo "== big-endian check: cross build into $build"
mkdir -p "$build"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/s390x.cmake" \
  -DQMV_S390X_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQMV_BENCH=OFF -DQMV_GL_TESTS=OFF >"$build/configure.log" 2>&1 || {
  cat "$build/configure.log"
  exit 1
}
cmake --build "$build" -j"$(nproc)"

# The host really is big-endian under the emulator.
probe=$(find "$build/tests" -maxdepth 2 -type f -name 'test_byteorder' | head -n 1)
if [ -n "$probe" ]; then
  readelf -h "$probe" | grep -q 'big endian' || { echo "not a big-endian program: $probe"; exit 1; }
fi

# GoogleTest's "threadsafe" death tests run the test program again through
# execve, which the host kernel can do for an s390x program only when qemu is
# registered with binfmt_misc; without it those tests are left out, by name.
exclude=()
if [ ! -e /proc/sys/fs/binfmt_misc/qemu-$arch ]; then
  reexec=$(awk '/^TEST(_F|_P)?\(/ { test = $0 } /death_test_style, *"threadsafe"/ { print test }' \
    tests/*/*.cpp | sed -E 's/^TEST(_F|_P)?\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\).*/\2.\3/' | sort -u | paste -sd'|')
  if [ -n "$reexec" ]; then
    echo "left out (they re-execute themselves): ${reexec//|/ }"
    exclude=(-E "^($reexec)\$")
  fi
fi

echo "== big-endian check: tests under qemu-$arch"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "${exclude[@]}" "$@"

# The built-in data that the generator wrote on the big-endian host must be the
# very bytes that it wrote on the little-endian one (./test.sh builds build/).
if [ -d build/scene ]; then
  for f in zir-ozizEro.cpp KuhFld.cpp emap04Fld.cpp; do
    if [ -f "build/scene/$f" ]; then
      cmp "$build/scene/$f" "build/scene/$f" ||
        { echo "built-in data $f differs from the little-endian build's"; exit 1; }
      echo "built-in data $f: the same bytes as the little-endian build's"
    fi
  done
else
  echo "no little-endian build in build/: built-in data not compared"
fi

echo "== big-endian check took $(( $(date +%s) - start )) s"
