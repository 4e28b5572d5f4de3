#!/usr/bin/env bash
# Runs the desktop program in a virtual X server (Xvfb) with a CJK font,
# opens a video in it (the bundled sample unless a file is given), and saves
# a picture of the window as build/screenshots/main-window.png for people to
# look at. Nothing compares it with a stored picture.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -n "${SKIP_DEPS:-}" ]] || ./scripts/install-deps.sh
./scripts/build.sh >&2
video=$(realpath "${1:-samples/sample_vcd.mpg}")
out=$(realpath -m build/screenshots/main-window.png)
mkdir -p "$(dirname "$out")"
rm -f "$out"

# Inside the server: start the window, wait for it, let the first frame
# arrive, grab the window's rectangle of the screen, close the program.
inner=$(cat <<'INNER'
set -euo pipefail
./build/framvesta "$VIDEO" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
win=$(xdotool search --sync --onlyvisible --name '^Framvesta$' | head -n1)
sleep "${SETTLE:-2}"
eval "$(xdotool getwindowgeometry --shell "$win")"
ffmpeg -loglevel error -y -f x11grab -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY+$X,$Y" \
  -frames:v 1 "$OUT"
INNER
)
VIDEO=$video OUT=$out xvfb-run -a -s "-screen 0 1280x900x24" bash -c "$inner"
echo "$out"
