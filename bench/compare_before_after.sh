#!/usr/bin/env bash
# Runs the engine, views, curves and search benchmarks of two builds in turns (before, after,
# before, after ...) so that the machine's load falls on both alike, and prints min / median / max
# of each measure.
#
#   bench/compare_before_after.sh BEFORE_BUILD AFTER_BUILD [PAIRS]
#
# Each build folder must hold bin/engine_bench, bin/views_bench, bin/curves_bench and
# bin/search_bench (built with -DKORVANE_BENCH=ON), all from the same benchmark sources. PAIRS
# defaults to 5. Pin it to cores of its own when the machine is shared (taskset -c ...). The raw JSON of every run and the load
# before it stay in $KORVANE_COMPARE_OUT (default: a new folder under /tmp, printed at the end).
# Not a test: it takes minutes and its figures depend on the machine; run it by hand.
set -euo pipefail

usage() {
    echo "usage: $0 BEFORE_BUILD AFTER_BUILD [PAIRS]" >&2
    exit 2
}
[[ $# -ge 2 && $# -le 3 ]] || usage
before=$(cd "$1" && pwd) || usage
after=$(cd "$2" && pwd) || usage
pairs=${3:-5}
[[ $pairs =~ ^[1-9][0-9]*$ ]] || { echo "PAIRS must be a positive number, not '$pairs'" >&2; exit 2; }
programs=(engine_bench views_bench curves_bench search_bench)
for build in "$before" "$after"; do
    for prog in "${programs[@]}"; do
        [[ -x $build/bin/$prog ]] || { echo "missing $build/bin/$prog (configure with -DKORVANE_BENCH=ON and build it)" >&2; exit 1; }
    done
done

out=${KORVANE_COMPARE_OUT:-$(mktemp -d /tmp/korvane-compare-XXXXXX)}
mkdir -p "$out"
# The AVI conversion and memory benchmarks are not part of this comparison; the goals below are
# the ones the benchmark sources state.
engine_filter='BM_(DecodePresent|NineChannels|Seek|Mp4Grid)/'

# One benchmark program of one side; the load average before it goes into a file beside its JSON.
run() {
    local side=$1 build=$2 prog=$3 pair=$4
    local base="$out/$pair-$side-$prog" home
    home=$(mktemp -d /tmp/korvane-compare-home-XXXXXX)
    cut -d' ' -f1-3 /proc/loadavg >"$base.load"
    local args=(--benchmark_out="$base.json" --benchmark_out_format=json)
    [[ $prog == engine_bench ]] && args+=(--benchmark_filter="$engine_filter")
    printf 'pair %d  %-6s %-12s load %s\n' "$pair" "$side" "$prog" "$(cat "$base.load")" >&2
    if ! env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
        XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen \
        "$build/bin/$prog" "${args[@]}" >"$base.log" 2>&1; then
        echo "  failed: see $base.log" >&2
        rm -f "$base.json"
    fi
    rm -rf "$home"
}

for ((pair = 1; pair <= pairs; ++pair)); do
    for prog in "${programs[@]}"; do
        run before "$before" "$prog" "$pair"
        run after "$after" "$prog" "$pair"
    done
done

python3 - "$out" "$pairs" <<'PY'
import json, os, statistics, sys

out, pairs = sys.argv[1], int(sys.argv[2])
# (label, goal, program, benchmark name prefix, counter)
measures = [
    # Both sides read and decode every picture and convert and paint as many as the engine's pane
    # painted, on as many threads; the ratio is bare time / engine time.
    ("bare decode-and-present / engine", ">= 0.95", "engine_bench", "BM_DecodePresent", "ratio"),
    ("  same in CPU time", "", "engine_bench", "BM_DecodePresent", "cpu_ratio"),
    ("  pictures decoded", "", "engine_bench", "BM_DecodePresent", "pictures"),
    ("  pictures painted, engine", "", "engine_bench", "BM_DecodePresent", "painted"),
    ("  pictures painted, bare", "", "engine_bench", "BM_DecodePresent", "bare_painted"),
    ("seek until painted / bare seek", "<= 1.1", "engine_bench", "BM_Seek", "ratio"),
    ("nine bare channels / engine", ">= 0.85", "engine_bench", "BM_NineChannels", "ratio"),
    ("  same in CPU time", "", "engine_bench", "BM_NineChannels", "cpu_ratio"),
    ("  pictures presented (of 1800)", "", "engine_bench", "BM_NineChannels", "presented"),
    ("  pictures painted, engine", "", "engine_bench", "BM_NineChannels", "painted"),
    ("  pictures painted, bare", "", "engine_bench", "BM_NineChannels", "bare_painted"),
    ("  times the normal rate", "", "engine_bench", "BM_NineChannels", "realtime_x"),
    ("MP4 grid: pipeline time / engine time", ">= 1.0", "engine_bench", "BM_Mp4Grid", "ratio"),
    ("  ffmpeg / the program, whole processes", "", "engine_bench", "BM_Mp4Grid", "ratio_ffmpeg"),
    ("UI thread share of a core, 9 panes 1X", "must fall", "views_bench", "BM_UiThreadShare", "ui_cpu_share"),
    # In CPU time: at 64x both sides may finish at the play clock's floor, where wall time says nothing.
    # The baseline is the engine alone plus as many pictures converted at pane size as the grid showed.
    ("baseline / grid, 9 channels, CPU", ">= 0.9", "views_bench", "BM_NineChannelsGrid", "ratio"),
    ("  pictures the grid showed", "", "views_bench", "BM_NineChannelsGrid", "shown"),
    ("  grid CPU (s)", "", "views_bench", "BM_NineChannelsGrid", "grid_cpu_s"),
    ("  engine alone CPU (s)", "", "views_bench", "BM_NineChannelsGrid", "engine_cpu_s"),
    ("  baseline's conversions CPU (s)", "", "views_bench", "BM_NineChannelsGrid", "convert_cpu_s"),
    ("  grid wall time (s)", "", "views_bench", "BM_NineChannelsGrid", "grid_s"),
    ("  engine alone wall time (s)", "", "views_bench", "BM_NineChannelsGrid", "engine_s"),
    ("  the play clock's floor (s)", "", "views_bench", "BM_NineChannelsGrid", "floor_s"),
    ("curve draw / Qt stroking the same path", "", "curves_bench", "BM_DrawDayOfPoints", "ratio"),
    # Against find's walk alone: its process start is left out.
    ("every-day search / find's walk, wall", "<= 2", "search_bench", "BM_EveryDaySearch", "ratio"),
    ("  same in CPU time", "", "search_bench", "BM_EveryDaySearch", "cpu_ratio"),
    ("disk search / find's walk, wall", "", "search_bench", "BM_DiskSearch", "ratio"),
    ("  same in CPU time", "", "search_bench", "BM_DiskSearch", "cpu_ratio"),
]

def value(side, prog, pair, bench, counter):
    path = os.path.join(out, f"{pair}-{side}-{prog}.json")
    try:
        with open(path) as f:
            data = json.load(f)
    except (OSError, ValueError):
        return None
    for b in data.get("benchmarks", []):
        if b["name"].startswith(bench + "/") and b.get("error_occurred") is not True:
            return b.get(counter)
    return None

def spread(values):
    values = [v for v in values if v is not None]
    if not values:
        return "no data"
    fmt = (lambda v: f"{v:.0f}") if max(values) >= 10 else (lambda v: f"{v:.3f}")
    return f"{fmt(min(values))} / {fmt(statistics.median(values))} / {fmt(max(values))}  (n={len(values)})"

print()
print(f"{'measure':40} {'goal':10} {'before: min / median / max':32} {'after: min / median / max':32}")
for label, goal, prog, bench, counter in measures:
    cols = [spread([value(side, prog, p, bench, counter) for p in range(1, pairs + 1)]) for side in ("before", "after")]
    print(f"{label:40} {goal:10} {cols[0]:32} {cols[1]:32}")

print()
progs = ("engine_bench", "views_bench", "curves_bench", "search_bench")
print("1-minute load before each run (before, after of " + ", ".join(progs) + "):")
for p in range(1, pairs + 1):
    loads = []
    for prog in progs:
        for side in ("before", "after"):
            try:
                with open(os.path.join(out, f"{p}-{side}-{prog}.load")) as f:
                    loads.append(f.read().split()[0])
            except OSError:
                loads.append("-")
    print(f"  pair {p}: " + "  ".join(loads))
PY
echo
echo "raw results: $out"
