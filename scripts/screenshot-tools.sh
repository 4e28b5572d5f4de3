#!/usr/bin/env bash
# Pictures of the averaging and enlarging dialogs and of the folder picker,
# shown as real windows in a virtual X server (Xvfb) with a CJK font, saved
# in build/screenshots/ for people to look at (with "-en" in their names for
# the English ones).
# Usage: scripts/screenshot-tools.sh [--lang zh|en]
set -euo pipefail
cd "$(dirname "$0")/.."
lang=zh
if [[ "${1:-}" == --lang ]]; then
  lang=${2:?--lang needs zh or en}
fi
[[ "$lang" == zh || "$lang" == en ]] || { echo "screenshot-tools.sh: --lang zh or en" >&2; exit 2; }
suffix=""
[[ "$lang" == zh ]] || suffix="-$lang"
[[ -n "${SKIP_DEPS:-}" ]] || ./scripts/install-deps.sh
./scripts/build.sh >&2
out=$(realpath -m build/screenshots)
mkdir -p "$out"
FRAMVESTA_SCREENSHOT_DIR=$out FRAMVESTA_SCREENSHOT_LANG=$lang QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x900x24" build/tests/test_gui_DialogScreenshotsTest >&2
ls "$out/merge-image$suffix.png" "$out/scale-image$suffix.png" "$out/select-folder$suffix.png"
