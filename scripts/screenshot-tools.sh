#!/usr/bin/env bash
# Pictures of the averaging and enlarging dialogs and of the folder picker,
# shown as real windows in a virtual X server (Xvfb) with a CJK font, saved
# in build/screenshots/ for people to look at.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh >&2
out=$(realpath -m build/screenshots)
mkdir -p "$out"
FRAMVESTA_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x900x24" build/tests/test_gui_DialogScreenshotsTest >&2
ls "$out"/merge-image.png "$out"/scale-image.png "$out"/select-folder.png
