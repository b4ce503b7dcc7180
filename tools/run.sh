#!/usr/bin/env bash
# The first command: sets up what is missing, builds everything (installing the
# bundle to ~/.vst3/Quillane.vst3) and opens Quillane Preview on it.
# Arguments go to the preview; with none it opens ~/quillane-demo.quillane-preview,
# made from the demo project the first time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLANE_BUILD_DIR:-$root/build}"
app="$build/tools/preview/quillane-preview_artefacts/Release/quillane-preview"

bash "$root/tools/setup.sh"
bash "$root/tools/build.sh"

args=("$@")
if [ ${#args[@]} -eq 0 ]; then
  project="$HOME/quillane-demo.quillane-preview"
  [ -f "$project" ] || cp "$root/tools/preview/fixtures/demo.quillane-preview" "$project"
  args=(--project "$project")
fi

if [ -z "${DISPLAY:-}" ]; then
  quoted=$(printf '%q ' "${args[@]}")
  cat <<MSG
Built. There is no display here (DISPLAY is not set), so the preview cannot open a window.
To run it headless, in a virtual X server:
  bash tools/virtual-display.sh "$app" $quoted
or take a screenshot of it with the demo project (writes docs/preview.png):
  bash tools/preview-screenshot.sh
On a desktop, run this again there, or start the preview directly:
  "$app" --project FILE
MSG
  exit 0
fi

exec "$app" "${args[@]}"
