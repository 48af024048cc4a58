#!/usr/bin/env bash
# Sets up what is missing, builds Quillmere and its tests, and runs every test
# headless. Extra arguments go to CMake (e.g. -DQUILLMERE_SANITIZE=ON).
# BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQUILLMERE_BUILD_TESTS=ON -DQUILLMERE_WERROR=$werror "$@" >/dev/null
cmake --build "$build"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
