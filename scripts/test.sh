#!/usr/bin/env bash
# Sets up what is missing, builds Quillmere and its tests, and runs every test
# headless. PRESET chooses the CMake preset (default: dev, in build/dev; also
# sanitize). Extra arguments go to CMake's configure step. Under CI=true
# compiler warnings are errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${PRESET:-dev}
"$root/scripts/setup.sh"
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cd "$root"
cmake --preset "$preset" -DQUILLMERE_WERROR=$werror "$@" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)"
