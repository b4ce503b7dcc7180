#!/usr/bin/env bash
# Runs every fuzzer for the given number of seconds (default 600), all at once,
# from its checked-in corpus. New inputs go to a work corpus in the build
# folder; a crash leaves its input in <build>/fuzz-artifacts, to be copied into
# fuzz/corpus/<fuzzer>/ as a regression case. Builds the fuzzers first unless
# QUILLANE_FUZZ_BUILD names a folder in which they are already built.
#
#   tools/fuzz-long.sh [seconds] [fuzzer...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds="${1:-600}"
shift || true
fuzzers=("$@")
[ ${#fuzzers[@]} -gt 0 ] || fuzzers=(fuzz_state_bytes fuzz_state_xml fuzz_import fuzz_paint fuzz_musicxml fuzz_midi_file fuzz_chord_symbol fuzz_listening_transport fuzz_lv2_atoms)

if [ -z "${QUILLANE_FUZZ_BUILD:-}" ]; then
  QUILLANE_RELIABILITY=fuzz QUILLANE_FUZZ_SECONDS=0 bash "$root/tools/reliability.sh" >/dev/null
  build="${QUILLANE_SANITIZER_BUILDS:-$root}/build-asan"
else
  build="$QUILLANE_FUZZ_BUILD"
fi
[ "$seconds" -gt 0 ] || exit 0

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tools/lsan.supp:print_suppressions=0}"
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

pids=()
for f in "${fuzzers[@]}"; do
  work="$build/fuzz-corpus/$f"
  mkdir -p "$work"
  dict=()
  [ -f "$root/fuzz/$f.dict" ] && dict=(-dict="$root/fuzz/$f.dict")
  # The paint fuzzer needs no display; the others touch no window at all.
  "$build/fuzz/$f" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$f-" "${dict[@]}" \
    "$work" "$root/fuzz/corpus/$f" >"$build/fuzz-$f.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!fuzzers[@]}"; do
  f=${fuzzers[$i]}
  if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz-$f.log" | tail -n 1)
  printf '[fuzz] %s: %s, %s executions in %s s\n' "$f" "$status" "${runs:-?}" "$seconds"
  if [ $status = FAILED ]; then
    tail -n 60 "$build/fuzz-$f.log"
  fi
done
exit $failed
