#!/usr/bin/env bash
# Sets up what is missing, builds the benchmarks (preset bench, in
# build/bench), runs them headless and prints the table of bench/report.py:
# medians in milliseconds, the ratios to the floors and to QSettings, the
# start-up against a bare window, the peak resident set after opening and
# re-opening the large file and after opening one with 8 times its sections,
# and the section-name list's time per section, each with its target.
# Extra arguments go to the benchmark binary (e.g. --benchmark_filter=Open).
# REPETITIONS sets the number of repetitions (default 5).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
"$root/scripts/setup.sh" libbenchmark-dev python3
(cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench)

export QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96 LC_ALL=C.UTF-8
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
bin="$build/bench/bench_quillmere"
out="$build/bench-results"
mkdir -p "$out"

"$bin" --write-fixtures "$out/files" >/dev/null
# L opened six times in one window, the stamp moved on before each re-open.
"$bin" --peak-rss "$out/files/L/Search.ini" 6 >"$out/peak-rss-L.txt"
"$bin" --peak-rss "$out/files/T/Search.ini" >"$out/peak-rss-T.txt"
"$bin" --peak-rss "$out/files/L8/Search.ini" >"$out/peak-rss-L8.txt"

"$bin" --benchmark_repetitions="${REPETITIONS:-5}" --benchmark_report_aggregates_only=true \
       --benchmark_out="$out/bench.json" --benchmark_out_format=json "$@" >"$out/bench.txt"

python3 "$root/bench/report.py" "$out" "$(nproc)"
