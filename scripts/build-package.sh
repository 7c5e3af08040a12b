#!/usr/bin/env bash
# `make package`: the Debian packages kavo, kavo-webview, kavo-media and kavo-recognition, from an
# optimised build with Debian's hardening flags (dpkg-buildflags) in a build folder of its own, so
# that it never mixes with the test build. Installs the build dependencies only. Arguments: the
# build folder, the jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-package}
jobs=${2:-$(nproc)}

bash scripts/install-deps.sh build
# Every hardening feature: the stack protector, fortified calls, PIE, read-only relocations bound
# at load. Debian's -O2 is the optimisation (the Release type adds only NDEBUG); no debug
# information, as the packages ship stripped.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g
cppflags=$(dpkg-buildflags --get CPPFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKAVO_BUILD_TREE_PATHS=OFF \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" -DCMAKE_C_FLAGS_RELEASE=-DNDEBUG \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
  >/dev/null
cmake --build "$dir" -j "$jobs"
cmake --build "$dir" --target package
echo "Built in $dir: $(cd "$dir" && ls kavo*.deb | tr '\n' ' ')"
