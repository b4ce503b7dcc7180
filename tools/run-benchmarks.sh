#!/usr/bin/env bash
# Builds the benchmarks if needed, runs them and rewrites BENCHMARKS.md with each
# one's time against its goal. Extra arguments go to the benchmark binary, e.g.
# --benchmark_filter=State. Exits non-zero when a goal is missed or a benchmark
# reports an error; the table is written either way.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLANE_BUILD_DIR:-$root/build}"
repetitions="${QUILLANE_BENCHMARK_REPETITIONS:-3}"

# Goals, one row per benchmark: name, the most time one iteration may take, its
# unit, and optionally a benchmark to show the time relative to. The unit x makes
# the goal that many times the other benchmark's time; a time goal may add such a
# multiple after the other benchmark's name, and then both must be met. A limit
# of - sets no goal and only shows the time relative to the other benchmark. A
# unit of memory (B, kB, MB) makes the goal the most the counter named after it
# may report, in bytes. A new benchmark with a goal is one more row.
GOALS='
BM_ProcessBlock                 200  ns  BM_CopyBlock
BM_StateSaveRestore10000Notes    20  ms
BM_PaintSpreadNotes/10000        5  ms  BM_PaintSpreadNotes/100  3x
BM_PaintSpreadChords/10000       5  ms  BM_PaintSpreadNotes/100  3x
BM_Paint10000NotesOnScreen       5  ms  BM_PaintSpreadNotes/100  3x
BM_TickAndPaintWhileFollowingSpreadChords  5  ms  BM_PaintSpreadNotes/100  3x
BM_TickAndPaintWhileFollowing10000NotesOnScreen 5 ms  BM_PaintSpreadNotes/100  3x
BM_FirstPaint10000NotesOnScreen  50  ms
BM_Export10000Notes              20  ms
BM_Import10000Lines              20  ms
BM_MusicXmlImport300Measures     20  ms
BM_MidiExport10000Items          20  ms
BM_TransposeChordsCommand        10  ms
BM_UndoTransposeChords           10  ms
BM_RedoTransposeChords           10  ms
BM_ListeningPass2000Chords       10  ms
BM_MusicXmlImportCommand10000Items 10 ms
BM_DeleteNoteOf10000             10  ms
BM_MemoryOf10000NoteProject      10  MB  openedBytes
BM_MemoryOf10000NoteProject      10  MB  transposedBytes
BM_PaintPlayAlongView/10000       2  ms
BM_CopyBlockToAnotherThread       -  x   BM_CopyBlock
BM_ProcessBlockListening          2  x   BM_CopyBlockToAnotherThread
BM_ChordAnalysisPerSecondOfAudio 50  ms
'

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

if [ ! -f "$build/CMakeCache.txt" ]; then
  bash "$root/tools/build.sh"
else
  cmake --build "$build" --target quillane_benchmarks
fi

json="$build/benchmarks.json"
"$build/bench/quillane_benchmarks" --benchmark_repetitions="$repetitions" \
  --benchmark_report_aggregates_only=true --benchmark_out="$json" --benchmark_out_format=json "$@"

GOALS="$GOALS" python3 - "$json" "$root/BENCHMARKS.md" <<'PY'
import json, os, platform, subprocess, sys, time

json_path, out_path = sys.argv[1], sys.argv[2]
to_ns = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
to_bytes = {"B": 1.0, "kB": 1e3, "MB": 1e6}

goals, memory_goals = {}, {}
for row in os.environ["GOALS"].strip().splitlines():
    name, limit, unit, *compare = row.split()
    if unit in to_bytes:  # e.g. 10 MB openedBytes: a counter of the benchmark, in bytes
        memory_goals.setdefault(name, []).append((compare[0], float(limit) * to_bytes[unit], f"{compare[0]} < {limit} {unit}"))
    elif limit == "-":
        goals[name] = (None, "", compare[0], None)
    elif unit == "x":
        goals[name] = (-float(limit), f"< {limit}x {compare[0]}", compare[0], None)
    else:
        multiple = compare[1] if len(compare) > 1 else None  # e.g. 3x: also below that many times the other
        text = f"< {limit} {unit}" + (f" and < {multiple} {compare[0]}" if multiple else "")
        goals[name] = (float(limit) * to_ns[unit], text, compare[0] if compare else None,
                       float(multiple.rstrip("x")) if multiple else None)

with open(json_path) as f:
    report = json.load(f)

def pretty(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"

# With repetitions, the median stands for the benchmark; without, the single run.
times, counters, errors, order = {}, {}, {}, []
for b in report["benchmarks"]:
    name = b.get("run_name", b["name"])
    if b.get("error_occurred"):
        errors[name] = b.get("error_message", "error")
    elif b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
        continue
    else:
        times[name] = b["real_time"] * to_ns[b["time_unit"]]
        counters[name] = b
    if name not in order:
        order.append(name)

# Goals name benchmarks without the suffixes a run adds (/iterations:N and the like).
by_base = {}
for name in order:
    by_base.setdefault(name.split("/")[0], name)

rows, missed = [], 0
for name in order:
    goal_ns, goal_text, compare, multiple = goals.get(name, goals.get(name.split("/")[0], (None, "", None, None)))
    compare = compare if compare in times else by_base.get(compare, compare)
    if goal_ns is not None and goal_ns < 0:  # relative: a multiple of the compared time
        if compare not in times:
            rows.append((name, pretty(times[name]) if name in times else "", goal_text, "error: " + compare + " did not run"))
            missed += 1
            continue
        goal_ns = -goal_ns * times[compare]
    if name in errors:
        rows.append((name, "", goal_text, "error: " + errors[name]))
        missed += 1
        continue
    ns = times[name]
    time_text = pretty(ns)
    if compare in times:
        time_text += f" ({ns / times[compare]:.2f}x {compare})"
    within_multiple = multiple is None or (compare in times and ns < multiple * times[compare])
    verdict = "" if goal_ns is None else ("pass" if ns < goal_ns and within_multiple else "FAIL")
    missed += verdict == "FAIL"
    rows.append((name, time_text, goal_text, verdict))
    for counter, limit, text in memory_goals.get(name, memory_goals.get(name.split("/")[0], [])):
        value = counters.get(name, {}).get(counter)
        if value is None:
            rows.append((name, "", text, f"error: no counter {counter}"))
            missed += 1
            continue
        verdict = "pass" if value < limit else "FAIL"
        missed += verdict == "FAIL"
        rows.append((name, f"{counter} {value / 1e6:.3g} MB", text, verdict))

# A goal without a benchmark in this run: not written yet, filtered out or lost to an error.
ran = set(order) | {name.split("/")[0] for name in order}
rows += [(name, "not run", goal_text, "") for name, (_, goal_text, *_) in goals.items() if name not in ran]
rows += [(name, "not run", text, "") for name, limits in memory_goals.items() if name not in ran for _, _, text in limits]

def cpu_model():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return platform.processor() or "unknown"

def git_revision():
    try:
        return subprocess.run(["git", "-C", os.path.dirname(out_path), "rev-parse", "--short", "HEAD"],
                              capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"

context = report.get("context", {})
repetitions = max((b.get("repetitions", 1) for b in report["benchmarks"]), default=1)
lines = [
    "# Benchmarks",
    "",
    "Generated by `tools/run-benchmarks.sh`; times are wall-clock per iteration"
    + (f", the median of {repetitions} repetitions" if repetitions > 1 else "") + ".",
    "",
    "| Benchmark | Time per iteration | Goal | Result |",
    "|---|---|---|---|",
    *[f"| {n} | {t} | {g} | {v} |" for n, t, g, v in rows],
    "",
    "## Machine",
    "",
    f"- Date: {time.strftime('%Y-%m-%d %H:%M %Z')}",
    f"- Revision: {git_revision()}",
    f"- CPU: {cpu_model()}, {os.cpu_count()} logical cores (nproc {len(os.sched_getaffinity(0))})",
    f"- Load average at start: {', '.join(f'{x:.2f}' for x in context.get('load_avg', []))}",
    f"- Benchmark library build: {context.get('library_build_type', 'unknown')}",
    "",
]
# Sections other tools write (the chord recognition scores) stay as they were.
try:
    with open(out_path) as f:
        previous = f.read()
except FileNotFoundError:
    previous = ""
kept = previous.find("\n## Chord recognition")
if kept >= 0:
    lines.append(previous[kept + 1:].rstrip("\n") + "\n")

with open(out_path, "w") as f:
    f.write("\n".join(lines))

print(f"wrote {out_path}: {len(order)} benchmarks run, {missed} missed goals or errors")
sys.exit(1 if missed else 0)
PY
