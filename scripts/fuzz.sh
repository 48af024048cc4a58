#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# SECONDS per target (default 60); TARGET names (default: all of them).
# FUZZ_JOBS=N runs N worker processes per target (default 1).
# The build is the preset fuzz, in build/fuzz. The seeds in fuzz/corpus/ are
# read, never written; what a run adds is kept in build/fuzz/corpus/, and
# inputs that fail in build/fuzz/artifacts/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_profile_read fuzz_profile_write fuzz_searchlist fuzz_window fuzz_list_ops)
jobs=${FUZZ_JOBS:-1}

if ! command -v clang++ >/dev/null; then
    echo "fuzz.sh: clang++ is not installed (scripts/setup.sh clang libclang-rt-14-dev)" >&2
    exit 1
fi
"$root/scripts/setup.sh" clang libclang-rt-14-dev
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
(cd "$root" && cmake --preset fuzz -DQUILLMERE_WERROR=$werror >/dev/null &&
    cmake --build --preset fuzz --target "${targets[@]}")

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/artifacts"
failed=()
for t in "${targets[@]}"; do
    corpus=$build/corpus/$t
    mkdir -p "$corpus"
    log=$build/$t.log
    args=(-max_total_time="$seconds" -max_len=4096 -timeout=30 -rss_limit_mb=4096
          -dict="$root/fuzz/profile.dict" -artifact_prefix="$build/artifacts/$t-"
          -print_final_stats=1)
    [ "$jobs" -gt 1 ] && args+=(-fork="$jobs" -ignore_crashes=0)
    echo "== $t: ${seconds}s, $jobs worker(s)"
    if "$build/fuzz/$t" "${args[@]}" "$corpus" "$root/fuzz/corpus/$t" >"$log" 2>&1; then
        status=ok
    else
        status=FAILED
        failed+=("$t")
        grep -A30 -m1 -E "ERROR: |fuzz check failed|runtime error" "$log" || tail -30 "$log"
    fi
    # A run with workers (-fork) logs its figures in other words: take what is there.
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)
    [ -z "$execs" ] && execs=$(grep -oE '#[0-9]+' "$log" | tail -1 | tr -d '#' || true)
    rate=$(grep -oE 'exec/s:? [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+' || true)
    echo "   $status: ${execs:-?} inputs, ${rate:-?} exec/s, corpus $(find "$corpus" -type f | wc -l) files (log: $log)"
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz.sh: failed: ${failed[*]} (inputs in $build/artifacts)" >&2
    exit 1
fi
