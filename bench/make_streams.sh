#!/usr/bin/env bash
# Makes (once) the long streams the benchmarks run on, in $BENCH_DIR (default
# /tmp/framvesta-bench; never committed):
#
#   sd    sd.m2v      720x576 interlaced MPEG-2, 6 Mbit/s, 500 frames
#   hd    hd.m2v      1920x1080 interlaced MPEG-2, about 20 Mbit/s, 300 frames
#   vcd   vcd2h.dat   a 2-hour Video CD track: a PAL VCD MPEG-1 system stream
#                     wrapped in 2352-byte sectors (takes a few minutes)
#   hd150   hd150.m2v   the HD stream's settings, 150 frames
#   vcd10k  vcd10k.mpg  a PAL Video CD MPEG-1 system stream of 10,000 frames
#   intra   intra.m2v   720x576 MPEG-2, intra pictures only at -q:v 2, 300 frames
#
#   bench/make_streams.sh [sd] [hd] [vcd] [hd150] [vcd10k] [intra]
#                                              (no names: sd, hd and vcd)
#
# Each stream is written under a temporary name and renamed when complete, so
# an interrupted run leaves no half stream behind that a later run would take
# for a finished one, and two runs at the same time do not read each other's
# half-written files.
set -euo pipefail

BENCH_DIR=${BENCH_DIR:-/tmp/framvesta-bench}
mkdir -p "$BENCH_DIR"
FF=(ffmpeg -hide_banner -loglevel error -y)
command -v ffmpeg > /dev/null || { echo "make_streams.sh: ffmpeg is not installed" >&2; exit 2; }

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

tmp=()
trap 'rm -f "${tmp[@]}"' EXIT

make_sd() {
  local t="$BENCH_DIR/.sd.$$.m2v"; tmp+=("$t")
  "${FF[@]}" -f lavfi -i testsrc2=size=720x576:rate=25 -t 20 -c:v mpeg2video -b:v 6M -maxrate 9M \
    -bufsize 2M -flags +ildct+ilme -top 1 -g 12 -bf 2 "$t"
  mv "$t" "$BENCH_DIR/sd.m2v"
}

# HD 1920x1080 interlaced, about 20 Mbit/s, for SECONDS seconds, to NAME.
hd_stream() {
  local t="$BENCH_DIR/.$2.$$.m2v"; tmp+=("$t")
  "${FF[@]}" -f lavfi -i testsrc2=size=1920x1080:rate=25 -t "$1" -c:v mpeg2video -b:v 20M -maxrate 30M \
    -bufsize 8M -flags +ildct+ilme -top 1 -g 12 -bf 2 "$t"
  mv "$t" "$BENCH_DIR/$2.m2v"
}

make_hd() { hd_stream 12 hd; }

make_hd150() { hd_stream 6 hd150; }

make_vcd10k() {
  local t="$BENCH_DIR/.vcd10k.$$.mpg"; tmp+=("$t")
  "${FF[@]}" -f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 \
    -t 400 -target pal-vcd -bf 2 "$t"
  mv "$t" "$BENCH_DIR/vcd10k.mpg"
}

make_intra() {
  local t="$BENCH_DIR/.intra.$$.m2v"; tmp+=("$t")
  "${FF[@]}" -f lavfi -i testsrc2=size=720x576:rate=25 -t 12 -c:v mpeg2video -q:v 2 -g 1 -bf 0 "$t"
  mv "$t" "$BENCH_DIR/intra.m2v"
}

make_vcd() {
  local m="$BENCH_DIR/.vcd2h.$$.mpg" t="$BENCH_DIR/.vcd2h.$$.dat"; tmp+=("$m" "$t")
  "${FF[@]}" -f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 \
    -t 7200 -target pal-vcd -bf 2 "$m"
  wrap_sectors "$m" "$t"
  rm -f "$m"
  mv "$t" "$BENCH_DIR/vcd2h.dat"
}

(($# > 0)) || set -- sd hd vcd
for name in "$@"; do
  case "$name" in
    sd) file=sd.m2v ;;
    hd) file=hd.m2v ;;
    vcd) file=vcd2h.dat ;;
    hd150) file=hd150.m2v ;;
    vcd10k) file=vcd10k.mpg ;;
    intra) file=intra.m2v ;;
    *) echo "usage: $0 [sd] [hd] [vcd] [hd150] [vcd10k] [intra]" >&2; exit 2 ;;
  esac
  if [[ ! -s "$BENCH_DIR/$file" ]]; then
    echo "making $BENCH_DIR/$file" >&2
    "make_$name"
  fi
done
