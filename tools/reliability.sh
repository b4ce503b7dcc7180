#!/usr/bin/env bash
# Robustness stage: every unit test built with AddressSanitizer and
# UndefinedBehaviorSanitizer, the thread tests built with ThreadSanitizer, and
# each fuzzer run for a bounded time from its checked-in corpus.
#
# One ASan+UBSan configuration serves both the tests and the fuzzers (it also
# carries libFuzzer's coverage instrumentation), so JUCE is compiled twice in
# all: once for it, once for TSan. Only the executables that are run get built.
#
#   QUILLANE_FUZZ_SECONDS  time per fuzzer (default 60)
#   QUILLANE_RELIABILITY   "asan", "tsan" or "fuzz" to run one part only
#   QUILLANE_SANITIZER_BUILDS  folder for build-asan and build-tsan (default: the repository)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fuzz_seconds="${QUILLANE_FUZZ_SECONDS:-60}"
only="${QUILLANE_RELIABILITY:-all}"
asan_build="${QUILLANE_SANITIZER_BUILDS:-$root}/build-asan"
tsan_build="${QUILLANE_SANITIZER_BUILDS:-$root}/build-tsan"

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
# Sanitizer reports fail the run at the first finding, with a stack.
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"

log() { printf '[reliability] %s\n' "$*"; }

configure() { # build dir, sanitizer flags, extra cmake arguments...
  local dir=$1 flags=$2
  shift 2
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_C_FLAGS="$flags -fno-omit-frame-pointer" -DCMAKE_CXX_FLAGS="$flags -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_PROJECT_Quillane_INCLUDE="$root/tools/sanitizer-build.cmake" \
    -DQUILLANE_BUILD_TOOLS=OFF -DQUILLANE_BUILD_BENCHMARKS=OFF -DQUILLANE_INSTALL_TO_USER=OFF "$@" >/dev/null
}

# Every executable that tests/CMakeLists.txt defines, as ninja names them.
test_executables() { # build dir
  ninja -C "$1" -t targets all | sed -n 's/^\(tests\/[A-Za-z0-9_.-]*\): CXX_EXECUTABLE_LINKER.*/\1/p'
}

run_tests() { # build dir, ctest arguments...
  local dir=$1
  shift
  (cd "$dir" && bash "$root/tools/virtual-display.sh" ctest --output-on-failure -j "$(nproc)" "$@")
}

start=$SECONDS
failed=()  # every part runs even when an earlier one found something

if [ "$only" = all ] || [ "$only" = asan ] || [ "$only" = fuzz ]; then
  log "configuring ASan+UBSan build in $asan_build"
  configure "$asan_build" "-fsanitize=address,undefined,fuzzer-no-link" -DQUILLANE_BUILD_FUZZERS=ON
  targets=(fuzz_state_bytes fuzz_state_xml fuzz_import fuzz_paint fuzz_musicxml fuzz_midi_file fuzz_chord_symbol fuzz_listening_transport fuzz_lv2_atoms)
  [ "$only" = fuzz ] || mapfile -t -O "${#targets[@]}" targets < <(test_executables "$asan_build")
  log "building ${targets[*]}"
  cmake --build "$asan_build" --target "${targets[@]}"
  log "built in $((SECONDS - start)) s"
fi

if [ "$only" = all ] || [ "$only" = asan ]; then
  t=$SECONDS
  log "unit tests under ASan+UBSan"
  run_tests "$asan_build" || failed+=("ASan+UBSan tests")
  log "sanitized tests ran in $((SECONDS - t)) s"
fi

if [ "$only" = all ] || [ "$only" = fuzz ]; then
  t=$SECONDS
  log "fuzzing, ${fuzz_seconds} s per fuzzer"
  QUILLANE_FUZZ_BUILD="$asan_build" bash "$root/tools/fuzz-long.sh" "$fuzz_seconds" || failed+=(fuzzing)
  log "fuzzing took $((SECONDS - t)) s"
fi

if [ "$only" = all ] || [ "$only" = tsan ]; then
  t=$SECONDS
  log "configuring TSan build in $tsan_build"
  configure "$tsan_build" "-fsanitize=thread"
  cmake --build "$tsan_build" --target tests/reliability_tests tests/chord_listening_tests
  log "thread tests under TSan"
  run_tests "$tsan_build" -R '^(Stress|HostStyle|ChordListeningAudioThread|ChordListeningProcessor|ChordListeningTeardown)\.' || failed+=("TSan tests")
  log "TSan build and run took $((SECONDS - t)) s"
fi

log "stage done in $((SECONDS - start)) s"
if [ ${#failed[@]} -gt 0 ]; then
  log "FAILED: ${failed[*]}"
  exit 1
fi
