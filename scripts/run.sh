#!/usr/bin/env bash
# Sets up what is missing, builds Quillmere and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMERE_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build" --target quillmere
exec "$root/build/app/quillmere" "$@"
