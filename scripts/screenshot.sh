#!/usr/bin/env bash
# Runs the desktop program in a virtual X server (Xvfb) with a CJK font,
# opens a video in it (the bundled sample unless a file is given), and saves
# a picture of the window as build/screenshots/main-window.png (Chinese) or
# main-window-en.png (English) for people to look at. Nothing compares it
# with a stored picture.
# Usage: scripts/screenshot.sh [--lang zh|en] [VIDEO]
#   SCREEN=1024x768 puts the window on a screen of that size (main-window-1024x768[-en].png).
#   SKIP_DEPS=1 skips the package check.
set -euo pipefail
cd "$(dirname "$0")/.."
lang=zh
if [[ "${1:-}" == --lang ]]; then
  lang=${2:?--lang needs zh or en}
  shift 2
fi
[[ "$lang" == zh || "$lang" == en ]] || { echo "screenshot.sh: --lang zh or en" >&2; exit 2; }
[[ -n "${SKIP_DEPS:-}" ]] || ./scripts/install-deps.sh
./scripts/build.sh >&2
video=$(realpath "${1:-samples/sample_vcd.mpg}")
screen=${SCREEN:-1280x900}
name=main-window
[[ -z "${SCREEN:-}" ]] || name+="-$screen"
[[ "$lang" == zh ]] || name+="-$lang"
out=$(realpath -m "build/screenshots/$name.png")
mkdir -p "$(dirname "$out")"
rm -f "$out"

# Inside the server: start the window, wait for it, let the first frame
# arrive, grab the window's rectangle of the screen, close the program.
inner=$(cat <<'INNER'
set -euo pipefail
./build/framvesta --lang "$LANG_CHOICE" "$VIDEO" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
win=$(xdotool search --sync --onlyvisible --name '^Framvesta$' | head -n1)
# On a small screen the window fills it, as a user would make it.
if [[ "$SCREEN_SIZE" != 1280x900 ]]; then
  xdotool windowmove "$win" 0 0 windowsize "$win" "${SCREEN_SIZE%x*}" "${SCREEN_SIZE#*x}"
fi
sleep "${SETTLE:-2}"
eval "$(xdotool getwindowgeometry --shell "$win")"
ffmpeg -loglevel error -y -f x11grab -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY+$X,$Y" \
  -frames:v 1 "$OUT"
INNER
)
VIDEO=$video OUT=$out LANG_CHOICE=$lang SCREEN_SIZE=$screen xvfb-run -a -s "-screen 0 ${screen}x24" bash -c "$inner"
echo "$out"
