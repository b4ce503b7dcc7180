# Sourced first by the checks that use Quillane in Ardour's own window, with the
# check's own arguments: [path/to/Quillane.vst3 or .lv2] [work-dir] [screenshot-dir].
# The caller sets $here (this folder), $default_work (the work folder's name in
# the temporary folder) and $limit (the seconds its run may take). Sets $root,
# $bundle, $work and $out, the last two absolute since Ardour changes its working
# directory to the home, and runs the check again under a watchdog.
root=$(cd "$here/../.." && pwd)
bundle="${1:-$HOME/.vst3/Quillane.vst3}"
work="${2:-${TMPDIR:-/tmp}/$default_work}"
out="${3:-$work/screenshots}"
work=$(realpath -m "$work") out=$(realpath -m "$out")

# Every wait of a check is bounded; the watchdog covers a command that hangs, with
# room for the one-time install of Ardour.
if [ -z "${QUILLANE_ARDOUR_WINDOW_WATCHED:-}" ]; then
  export QUILLANE_ARDOUR_WINDOW_WATCHED=1
  command -v ardour >/dev/null || limit=900
  exec timeout -k 10 "$limit" bash "$0" "$bundle" "$work" "$out"
fi
