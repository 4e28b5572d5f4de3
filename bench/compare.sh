#!/usr/bin/env bash
# Side-by-side timing of framvesta-cli and ffmpeg on the same files.
#
# Makes (once) three streams in $BENCH_DIR (default /tmp/framvesta-bench; never
# committed): an SD stream (720x576 interlaced, 6 Mbit/s, 500 frames), an HD
# stream (1920x1080 interlaced, about 20 Mbit/s, 300 frames) and a 2-hour
# Video CD track (MPEG-1 system stream wrapped in 2352-byte sectors). Then it
# runs ours and ffmpeg alternately ROUNDS times (default 5) on each task and
# prints the median wall times and their ratio (ours / ffmpeg):
#
#   decode   framvesta-cli decode F --null      vs ffmpeg -threads 1 -i F -f null -
#   jpeg     framvesta-cli extract F --out D     vs ffmpeg -i F -q:v 3 D/%06d.jpg
#   bmp      framvesta-cli extract F --out D --bmp  vs ffmpeg -i F D/%06d.bmp
#   frame    framvesta-cli extract VCD --start N --end N for random N (median)
#
# Peak resident size of the SD JPEG extraction is taken with /usr/bin/time -v.
#
#   bench/compare.sh [--cli PATH] [--rounds N] [--only decode|jpeg|bmp|frame]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
CLI="$here/build/framvesta-cli"
ROUNDS=5
ONLY=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --cli) CLI="$2"; shift 2 ;;
    --rounds) ROUNDS="$2"; shift 2 ;;
    --only) ONLY="$2"; shift 2 ;;
    *) echo "usage: $0 [--cli PATH] [--rounds N] [--only decode|jpeg|bmp|frame]" >&2; exit 2 ;;
  esac
done
BENCH_DIR=${BENCH_DIR:-/tmp/framvesta-bench}
mkdir -p "$BENCH_DIR"
SD="$BENCH_DIR/sd.m2v"
HD="$BENCH_DIR/hd.m2v"
VCD="$BENCH_DIR/vcd2h.dat"
FF=(ffmpeg -hide_banner -loglevel error -y)

[[ -x "$CLI" ]] || { echo "compare.sh: $CLI not found (build first)" >&2; exit 2; }
# Each run writes its pictures into its own folder, so that two runs at the
# same time do not remove each other's files.
OUT="$(mktemp -d "$BENCH_DIR/out.XXXXXX")"
trap 'rm -rf "$OUT"' EXIT
command -v ffmpeg > /dev/null || { echo "compare.sh: ffmpeg is not installed" >&2; exit 2; }

# Raw 2352-byte sectors in a RIFF/CDXA file, as tests/data/wrap_cdxa.py writes
# them but streamed, with the EDC left zero and the muxer's empty packs as
# empty sectors (a 2-hour track is too long for the fixture script).
wrap_sectors() {
  python3 - "$1" "$2" <<'PY'
import os, struct, sys
PACK, SECTOR = 2324, 2352
src, dst = sys.argv[1], sys.argv[2]
count = os.path.getsize(src) // PACK
sync = b"\x00" + b"\xff" * 10 + b"\x00"
def bcd(v): return ((v // 10) << 4) | (v % 10)
fmt = struct.pack("<HH", 0, 0) + struct.pack(">H", 0x1555) + b"XA" + bytes((1,)) + b"\x00" * 7
data_len = count * SECTOR
riff = b"CDXA" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", data_len)
with open(src, "rb") as fi, open(dst, "wb") as fo:
    fo.write(b"RIFF" + struct.pack("<I", len(riff) + data_len) + riff)
    out = []
    for k in range(count):
        p = fi.read(PACK)
        video = p[:4] == b"\x00\x00\x01\xba"
        m, r = divmod(150 + k, 75 * 60)
        sec, fr = divmod(r, 75)
        head = bytes((1, 1 if video else 0, 0x62 if video else 0x60, 0x0F if video else 0)) * 2
        out.append(sync + bytes((bcd(m), bcd(sec), bcd(fr), 2)) + head + p + b"\x00" * 4)
        if len(out) == 4096:
            fo.write(b"".join(out))
            out = []
    fo.write(b"".join(out))
PY
}

make_streams() {
  if [[ ! -s "$SD" ]]; then
    echo "making $SD"
    "${FF[@]}" -f lavfi -i testsrc2=size=720x576:rate=25 -t 20 -c:v mpeg2video -b:v 6M -maxrate 9M \
      -bufsize 2M -flags +ildct+ilme -top 1 -g 12 -bf 2 "$SD"
  fi
  if [[ ! -s "$HD" ]]; then
    echo "making $HD"
    "${FF[@]}" -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 12 -c:v mpeg2video -b:v 20M -maxrate 30M \
      -bufsize 8M -flags +ildct+ilme -top 1 -g 12 -bf 2 "$HD"
  fi
  if [[ ( -z "$ONLY" || "$ONLY" == frame ) && ! -s "$VCD" ]]; then
    echo "making $VCD (2 hours, takes a few minutes)"
    "${FF[@]}" -f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 \
      -t 7200 -target pal-vcd -bf 2 "$BENCH_DIR/vcd2h.mpg"
    wrap_sectors "$BENCH_DIR/vcd2h.mpg" "$VCD"
    rm -f "$BENCH_DIR/vcd2h.mpg"
  fi
}

# Wall time of one command in seconds.
wall() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" > /dev/null 2>&1 || { echo "compare.sh: failed: $*" >&2; exit 1; }
  t1=$(date +%s%N)
  echo "scale=4; ($t1 - $t0) / 1000000000" | bc
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

fresh() { rm -rf "$OUT"; mkdir -p "$OUT"; }

# compare LABEL -- OURS... -- THEIRS...
compare() {
  local label="$1"; shift; shift
  local ours=() theirs=()
  while [[ "$1" != "--" ]]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  local a=() b=()
  for ((k = 0; k < ROUNDS; ++k)); do
    fresh; a+=("$(wall "${ours[@]}")")
    fresh; b+=("$(wall "${theirs[@]}")")
  done
  local ma mb
  ma=$(median "${a[@]}")
  mb=$(median "${b[@]}")
  printf '%-12s ours %7.3f s   ffmpeg %7.3f s   ratio %5.2f\n' "$label" "$ma" "$mb" "$(echo "scale=4; $ma / $mb" | bc)"
}

make_streams
echo "rounds: $ROUNDS, cli: $CLI, cores: $(nproc)"
for name in sd hd; do
  f="$BENCH_DIR/$name.m2v"
  if [[ -z "$ONLY" || "$ONLY" == decode ]]; then
    compare "decode $name" -- "$CLI" decode "$f" --null --quiet -- "${FF[@]}" -threads 1 -i "$f" -f null -
  fi
  if [[ -z "$ONLY" || "$ONLY" == jpeg ]]; then
    compare "jpeg $name" -- "$CLI" extract "$f" --out "$OUT" --quiet -- "${FF[@]}" -i "$f" -q:v 3 "$OUT/%06d.jpg"
  fi
  if [[ -z "$ONLY" || "$ONLY" == bmp ]]; then
    compare "bmp $name" -- "$CLI" extract "$f" --out "$OUT" --bmp --quiet -- "${FF[@]}" -i "$f" "$OUT/%06d.bmp"
  fi
done

if [[ -z "$ONLY" || "$ONLY" == jpeg ]] && [[ -x /usr/bin/time ]]; then
  fresh
  rss=$(/usr/bin/time -v "$CLI" extract "$SD" --out "$OUT" --quiet 2>&1 >/dev/null | awk -F: '/Maximum resident/ {print $2}')
  echo "peak RSS, SD JPEG extraction: $((rss / 1024)) MB"
fi

if [[ -z "$ONLY" || "$ONLY" == frame ]]; then
  last=$("$CLI" info "$VCD" --json | python3 -c 'import json,sys; print(json.load(sys.stdin)["last_index"])')
  times=()
  RANDOM=7
  for ((k = 0; k < 4 * ROUNDS + 1; ++k)); do
    n=$(( (RANDOM * 32768 + RANDOM) % (last + 1) ))
    fresh
    times+=("$(wall "$CLI" extract "$VCD" --out "$OUT" --start "$n" --end "$n" --quiet)")
  done
  printf '%-12s median %.1f ms over %d random frames of %d (whole command)\n' "frame vcd" \
    "$(echo "scale=4; $(median "${times[@]}") * 1000" | bc)" "${#times[@]}" "$((last + 1))"
fi
rm -rf "$OUT"
