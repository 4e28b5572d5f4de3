#!/usr/bin/env bash
# Shot changes found by framvesta-cli scenes and by ffmpeg's scene score
# (select='gt(scene,T)', T = 0.4 unless given) on the films of known shots
# that tests/stills/make_shot_fixtures.sh makes (in $BENCH_DIR/shots), held
# against their truth: a cut found within one frame of it, a gradual change
# within its transition (one frame of slack at either end). Prints per film
# and in all: changes found, true ones, precision and recall, and the false
# changes by frame.
#
#   bench/scene_accuracy.sh [--cli PATH] [--threshold T]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
CLI="$here/build/framvesta-cli"
T=0.4
while [[ $# -gt 0 ]]; do
  case "$1" in
    --cli) CLI="$2"; shift 2 ;;
    --threshold) T="$2"; shift 2 ;;
    *) echo "usage: $0 [--cli PATH] [--threshold T]" >&2; exit 2 ;;
  esac
done
BENCH_DIR=${BENCH_DIR:-/tmp/framvesta-bench}
dir="$BENCH_DIR/shots"
[[ -s "$dir/shots_longgop.m2v" ]] || "$here/tests/stills/make_shot_fixtures.sh" "$dir"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# Our changes: the stills written, less the first shot's (every shot of
# these films begins on a frame that is not black, so its still is its
# first frame).
ours() {
  rm -rf "$out/s"
  "$CLI" scenes "$1" --out "$out/s" --quiet > /dev/null
  ls "$out/s" | sed 's/[^0-9]//g; s/^0*\([0-9]\)/\1/' | sort -n | tail -n +2
}
# ffmpeg's: the frames its filter selects, by display time (ffmpeg starts
# the filter's times at the input's start time).
theirs() {
  ffmpeg -hide_banner -nostats -i "$1" -an -vf "select='gt(scene,$T)',showinfo" -f null - 2>&1 |
    sed -n 's/.*pts_time:\([0-9.]*\).*/\1/p' | awk '{printf "%d\n", $1 * 25 + 0.5}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
# score FRAMES...: "found true fp-list" against the truth.
score() {
  awk -v found="$*" '
    $1 == "cut" { lo[++n] = $2 - 1; hi[n] = $2 + 1 }
    $1 == "gradual" { lo[++n] = $2 - 1; hi[n] = $3 + 1 }
    END {
      m = split(found, f, " "); tp = 0; fp = ""
      for (i = 1; i <= m; ++i) {
        hit = 0
        for (k = 1; k <= n; ++k) if (!used[k] && f[i] >= lo[k] && f[i] <= hi[k]) { used[k] = 1; hit = 1; break }
        if (hit) ++tp; else fp = fp (fp == "" ? "" : ",") f[i]
      }
      printf "%d %d %d %s\n", m, tp, n, (fp == "" ? "-" : fp)
    }' "$dir/shots_truth.txt"
}
printf '%-20s %-28s %-28s\n' film "framvesta-cli scenes" "ffmpeg gt(scene,$T)"
printf '%-20s %-28s %-28s\n' "" "found/true  P     R    false" "found/true  P     R    false"
declare -A sum
for film in shots_ffmpeg.m1v shots_mpeg2enc.m2v shots_mplex.mpg shots_longgop.m2v; do
  line=$(printf '%-20s' "$film")
  for who in ours theirs; do
    read -r m tp n fp < <(score $($who "$dir/$film"))
    sum[$who.m]=$(( ${sum[$who.m]:-0} + m )); sum[$who.tp]=$(( ${sum[$who.tp]:-0} + tp )); sum[$who.n]=$(( ${sum[$who.n]:-0} + n ))
    line+=$(printf ' %2d/%-2d (%d) %5s %5s %-8s' "$m" "$n" "$tp" "$(ratio "$tp" "$m")" "$(ratio "$tp" "$n")" "$fp")
  done
  echo "$line"
done
line=$(printf '%-20s' "all")
for who in ours theirs; do
  m=${sum[$who.m]}; tp=${sum[$who.tp]}; n=${sum[$who.n]}
  line+=$(printf ' %2d/%-2d (%d) %5s %5s %-8s' "$m" "$n" "$tp" "$(ratio "$tp" "$m")" "$(ratio "$tp" "$n")" "")
done
echo "$line"
