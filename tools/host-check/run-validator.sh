#!/usr/bin/env bash
# Runs Steinberg's VST3 validator on a bundle and judges its report: the
# validator's exit code alone fails on the single unnamed program, which the
# plug-in has on purpose, so every failed test's errors are read instead.
set -uo pipefail

bundle=${1:?usage: run-validator.sh <bundle.vst3>}
validator=${QUILLANE_VALIDATOR:-${QUILLANE_CACHE:-$HOME/.cache/quillane}/vst3sdk-build/bin/Release/validator}

if [ ! -x "$validator" ]; then
  echo "FAIL: no validator at $validator (tools/setup.sh builds it)"
  exit 1
fi
if [ ! -d "$bundle" ]; then
  echo "FAIL: no bundle at $bundle"
  exit 1
fi

report=$(mktemp)
trap 'rm -f "$report"' EXIT
"$validator" "$bundle" >"$report" 2>&1
status=$?

# A test is a "[name]" line, its Info/ERROR lines, then "[Succeeded]" or
# "[XXXXXXX Failed]". A failure is tolerated only when all its errors are about
# a program without a name.
awk '
  /^\[Succeeded\]/ { name = ""; next }
  /^\[.*Failed\]/ {
    failed++
    if (errors == "" || others > 0) { bad++; printf "FAIL: validator test [%s] failed%s\n", name, errors }
    else printf "tolerated: validator test [%s]%s\n", name, errors
    name = ""; next
  }
  /^\[.*\]$/ { name = substr($0, 2, length($0) - 2); errors = ""; others = 0; next }
  /^ERROR:/ { errors = errors "\n    " $0; if ($0 !~ /has no name/) others++ }
  END { printf "failed tests read from the report: %d, not tolerated: %d\n", failed, bad; exit bad > 0 }
' "$report"
judged=$?

summary=$(grep -E '^Result: [0-9]+ tests passed, [0-9]+ tests failed' "$report" | tail -n 1)
if [ -z "$summary" ]; then
  echo "FAIL: the validator (exit $status) printed no result line; its report ends with:"
  tail -n 20 "$report"
  exit 1
fi
echo "$summary"

passed=$(sed -E 's/^Result: ([0-9]+) tests passed.*/\1/' <<<"$summary")
failed=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$summary")
counted=$(grep -cE '^\[.*Failed\]' "$report")

if [ $((passed + failed)) -eq 0 ]; then
  echo "FAIL: the validator ran no tests"
  exit 1
fi
if [ "$failed" -ne "$counted" ]; then
  echo "FAIL: the summary counts $failed failed tests but the report shows $counted"
  exit 1
fi
[ "$judged" -eq 0 ] || exit 1
echo "PASS: validator (exit $status) found nothing but the unnamed program"
