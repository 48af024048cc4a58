#!/usr/bin/env bash
# Sets up what is missing, builds Quillmere (preset release, in build/release)
# and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release
exec "$root/build/release/app/quillmere" "$@"
