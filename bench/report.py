#!/usr/bin/env python3
"""The table that scripts/bench.sh prints: medians of the benchmark run in OUT,
the ratios, the start-up, the peak resident sets and the section-name list,
each with its target and whether it is met.

    report.py OUT NPROC

OUT holds bench.json (Google Benchmark's JSON output) and the peak-rss-*.txt
files that `bench_quillmere --peak-rss` printed."""

import json
import re
import sys

out, nproc = sys.argv[1], sys.argv[2]
data = json.load(open(f"{out}/bench.json"))
med, err, runs = {}, {}, {}
for b in data["benchmarks"]:
    # "Open/L/iterations:10/real_time" -> "Open/L"
    name = "/".join(b.get("run_name", b["name"]).split("/")[:2])
    if b.get("error_occurred"):
        err[name] = b.get("error_message", "error")
    if b.get("aggregate_name") == "median" or (b.get("run_type") == "iteration" and name not in med):
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        med[name] = b["real_time"] * scale
        runs[name] = b


def value(name):
    """The median in ms, or None when the benchmark is missing or failed."""
    return None if name in err else med.get(name)


def rss(tag, key):
    try:
        text = open(f"{out}/peak-rss-{tag}.txt").read()
    except OSError:
        return None
    m = re.search(key + r"=(\d+)", text)
    return int(m.group(1)) / 1024 if m else None


def verdict(ok):
    return "ok" if ok else "MISSED"


def cell(name, tag):
    key = f"{name}/{tag}"
    if key in err:
        return "ERROR"
    v = med.get(key)
    return "-" if v is None else f"{v:.3f}"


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
    ("FloorOpen", "floor: open (read, pick, decode, fill, paint)"),
    ("FloorSave", "floor: save (new bytes, write, fdatasync, rename)"),
]
# The clicks, moves and double-clicks, each of which must stay within 17 ms on L.
interactive = ["ClickEngine", "ClickGroup", "ClickEntry", "DblClickLocate", "DblClickLocateEngineCurrent", "MoveUp"]
# numerator, denominator, label, target on L
ratios = [
    ("Open", "FloorOpen", "開く / floor: open    ", 2.0),
    ("Save", "FloorSave", "保存 / floor: save    ", 2.0),
    ("Open", "QSettingsRead", "開く / QSettings read ", 0.20),
    ("Save", "QSettingsWrite", "保存 / QSettings write", 0.06),
]

load = ", ".join(f"{x:.1f}" for x in data.get("context", {}).get("load_avg", []))
print(f"Quillmere benchmarks, medians of real time in ms (nproc {nproc}, load average {load})")
print(f"{'action':50} {'T':>10} {'L':>10}  {'target on L':>12}  L     T<2ms")
for name, label, target in rows:
    t, l = value(f"{name}/T"), value(f"{name}/L")
    tgt = f"<= {target}" if target else ""
    lv = "" if not target else ("ERROR" if l is None else verdict(l <= target))
    tv = "ERROR" if t is None else verdict(t < 2)
    print(f"{label:50} {cell(name, 'T'):>10} {cell(name, 'L'):>10}  {tgt:>12}  {lv:6}{tv}")
print()
for name, label in peers:
    print(f"{label:50} {cell(name, 'T'):>10} {cell(name, 'L'):>10}")
print()

# The targets hold on L; on T the ratios are for information.
for tag in ("T", "L"):
    for a, b, label, target in ratios:
        x, y = value(f"{a}/{tag}"), value(f"{b}/{tag}")
        if x and y:
            tail = f"  (target <= {target:.2f})  {verdict(x / y <= target)}" if tag == "L" else ""
            print(f"{tag}: {label} = {x / y:6.3f}{tail}")
slowest = [value(f"{n}/L") for n in interactive]
if all(v is not None for v in slowest):
    print(f"L: slowest click, move or double-click = {max(slowest):.3f} ms  (target <= 17)  {verdict(max(slowest) <= 17)}")
print()

start = runs.get("StartUp/pairs")
if "StartUp/pairs" in err:
    print(f"start-up: ERROR")
elif start:
    ratio = start["editor_ms"] / start["bare_ms"]
    print(f"start-up to the first paint, medians of {int(start['starts'])} starts each: "
          f"editor {start['editor_ms']:.1f} ms, bare window {start['bare_ms']:.1f} ms")
    print(f"start-up / bare window = {ratio:.2f}  (target <= 1.30)  {verdict(ratio <= 1.3)}")
print()

for tag, key, label, target in [
    ("T", "peak_rss_kb_opened", "after opening T", None),
    ("L", "peak_rss_kb_opened", "after opening L", 80),
    ("L", "peak_rss_kb_after_opens", "after six re-opens of L", 50),
    ("L8", "peak_rss_kb_opened", "after opening L8 (8 x the sections of L)", None),
]:
    m = rss(tag, key)
    if m is not None:
        tail = f"  (target <= {target} MB)  {verdict(m <= target)}" if target else ""
        print(f"peak RSS {label}: {m:.1f} MB{tail}")
print()

sizes = [(f, runs.get(f"SectionNames/{f}x")) for f in (1, 2, 4, 8)]
if all(b is not None and value(f"SectionNames/{f}x") is not None for f, b in sizes):
    print("GetSectionNames of an unchanged file, time per section (target: within +-25 % of the 1 x figure)")
    base = med["SectionNames/1x"] / sizes[0][1]["sections"]
    spread = []
    for f, b in sizes:
        total = med[f"SectionNames/{f}x"]
        per = total / b["sections"]
        spread.append(per / base)
        print(f"  {f} x L: {int(b['sections']):6d} sections  {total:8.3f} ms  "
              f"{per * 1e6:6.1f} ns per section  {per / base:5.2f} x")
    print(f"  largest departure from 1 x: {max(abs(r - 1) for r in spread) * 100:.0f} %  "
          f"{verdict(all(0.75 <= r <= 1.25 for r in spread))}")
elif any(f"SectionNames/{f}x" in err for f, _ in sizes):
    print("GetSectionNames: ERROR")

for k, v in sorted(err.items()):
    print(f"error in {k}: {v}")
print(f"\nraw results: {out}/bench.json, {out}/bench.txt")
