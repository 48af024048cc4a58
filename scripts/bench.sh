#!/usr/bin/env bash
# Sets up what is missing, builds the benchmarks (preset bench, in
# build/bench), runs them headless and prints a table of medians in
# milliseconds, the QSettings ratios and the peak resident set after opening
# the large file.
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
"$bin" --peak-rss "$out/files/L/Search.ini" >"$out/peak-rss-L.txt"
"$bin" --peak-rss "$out/files/T/Search.ini" >"$out/peak-rss-T.txt"

"$bin" --benchmark_repetitions="${REPETITIONS:-5}" --benchmark_report_aggregates_only=true \
       --benchmark_out="$out/bench.json" --benchmark_out_format=json "$@" >"$out/bench.txt"

python3 - "$out" "$(nproc)" <<'EOF'
import json, re, sys
out, nproc = sys.argv[1], sys.argv[2]
data = json.load(open(f"{out}/bench.json"))
med, err = {}, {}
for b in data["benchmarks"]:
    # "Open/L/iterations:10/real_time" -> "Open/L"
    name = "/".join(b.get("run_name", b["name"]).split("/")[:2])
    if b.get("error_occurred"):
        err[name] = b.get("error_message", "error")
    if b.get("aggregate_name") == "median" or (b.get("run_type") == "iteration" and name not in med):
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        med[name] = b["real_time"] * scale

def rss(tag):
    text = open(f"{out}/peak-rss-{tag}.txt").read()
    m = re.search(r"peak_rss_kb_opened=(\d+)", text)
    return int(m.group(1)) / 1024 if m else None

# name, label, target on L in ms (None: no fixed target)
rows = [
    ("Open", "開く (open, lists filled, painted)", None),
    ("Save", "保存 (save)", None),
    ("ClickEngine", "click an engine", 5),
    ("ClickGroup", "click a group", 5),
    ("ClickEntry", "click a search-list entry", 5),
    ("DblClickLocate", "double-click locating the last engine", 30),
    ("DblClickLocateEngineCurrent", "  the same, an engine already current", 30),
    ("Insert100Engines", "insert 100 selected engines (T: 60)", 10),
    ("InsertAllEngines", "insert all selected engines (3000; T: 60)", 50),
    ("DeleteAllSelected", "delete all selected entries (32767; T: 80)", 50),
    ("MoveUp", "move up", 5),
]
peers = [
    ("QSettingsRead", "QSettings: read every value"),
    ("QSettingsWrite", "QSettings: replace Search-List, sync"),
    ("ReadBytes", "floor: QFile::readAll"),
]

def cell(name, tag):
    key = f"{name}/{tag}"
    if key in err:
        return "ERROR"
    v = med.get(key)
    return "-" if v is None else f"{v:.3f}"

def verdict(ok):
    return "ok" if ok else "MISSED"

ctx = data.get("context", {})
load = ", ".join(f"{x:.1f}" for x in ctx.get("load_avg", []))
print(f"Quillmere benchmarks, medians of real time in ms (nproc {nproc}, load average {load})")
print(f"{'action':46} {'T':>10} {'L':>10}  {'target on L':>12}  L     T<2ms")
for name, label, target in rows:
    t, l = med.get(f"{name}/T"), med.get(f"{name}/L")
    tgt = f"<= {target}" if target else ""
    lv = verdict(l is not None and l <= target) if target and f"{name}/L" not in err else ("" if not target else "ERROR")
    tv = verdict(t is not None and t < 2) if f"{name}/T" not in err else "ERROR"
    print(f"{label:46} {cell(name,'T'):>10} {cell(name,'L'):>10}  {tgt:>12}  {lv:6}{tv}")
print()
for name, label in peers:
    print(f"{label:46} {cell(name,'T'):>10} {cell(name,'L'):>10}")
print()
# The ratio targets hold on L; on T the ratios are for information.
for tag in ("T", "L"):
    o, r, s, wr = (med.get(f"{n}/{tag}") for n in ("Open", "QSettingsRead", "Save", "QSettingsWrite"))
    if o and r:
        tail = f"  (target <= 0.5)  {verdict(o / r <= 0.5)}" if tag == "L" else ""
        print(f"{tag}: 開く / QSettings read  = {o / r:6.3f}{tail}")
    if s and wr:
        tail = f"  (target <= 0.3)  {verdict(s / wr <= 0.3)}" if tag == "L" else ""
        print(f"{tag}: 保存 / QSettings write = {s / wr:6.3f}{tail}")
for tag in ("T", "L"):
    m = rss(tag)
    if m is not None:
        tail = f"  (target <= 80 MB)  {verdict(m <= 80)}" if tag == "L" else ""
        print(f"peak RSS after opening {tag}: {m:.1f} MB{tail}")
for k, v in sorted(err.items()):
    print(f"error in {k}: {v}")
print(f"\nraw results: {out}/bench.json, {out}/bench.txt")
EOF
