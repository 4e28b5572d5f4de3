#!/usr/bin/env bash
# Makes (once) the long streams the benchmarks run on, in $BENCH_DIR (default
# /tmp/framvesta-bench; never committed):
#
#   sd    sd.m2v      720x576 interlaced MPEG-2, 6 Mbit/s, 500 frames
#   hd    hd.m2v      1920x1080 interlaced MPEG-2, about 20 Mbit/s, 300 frames
#   vcd   vcd2h.dat   a 2-hour Video CD track: a PAL VCD MPEG-1 system stream
#                     wrapped in 2352-byte sectors (takes a few minutes)
#   vcdzero vcd2h-zero-timecodes.dat  the 2-hour track with all GOP time
#                     codes 00:00:00:00 (its frames must be counted)
#   hd150   hd150.m2v   the HD stream's settings, 150 frames
#   vcd10k  vcd10k.mpg  a PAL Video CD MPEG-1 system stream of 10,000 frames
#   intra   intra.m2v   720x576 MPEG-2, intra pictures only at -q:v 2, 300 frames
#   dvd     dvd2h.iso   a DVD image whose main title lasts 2 hours: twelve
#                       cells of one 10-minute PAL program stream (352x576,
#                       time codes starting again in each cell), about 1.3 GB
#                       of VOB files, by dvdauthor and genisoimage
#
# The same settings on a source with temporal noise (a new grain in every
# frame, as film and camera sensors give): P and B pictures then carry dense
# coefficients at the same bit rates, which is what users decode; the clean
# test pattern is nearly all motion-compensated copies.
#
#   sdn     sd-noise.m2v     as sd, 500 frames
#   hdn     hd150-noise.m2v  as hd150, 150 frames
#   vcdn    vcd-noise.mpg    as vcd10k, 2,500 frames
#   dvdenc  dvd-mpeg2enc.m2v 720x576 interlaced (top field first) DVD stream
#                            by mpeg2enc -f 8, 6 Mbit/s, noise, 300 frames
#
# A change-dense film for the shot scan: a cut every 2 seconds for a minute
# (1,500 frames, 720x576), each shot another moving source (test patterns
# in motion, a fractal zoom, cellular automata, scrolling bars) with grain,
# so that every picture changes everywhere:
#
#   dense     dense.m2v          by ffmpeg, 6 Mbit/s, -g 12 -bf 2
#   denseenc  dense-mpeg2enc.m2v by mpeg2enc -f 8, 6 Mbit/s
#
#   bench/make_streams.sh [sd] [hd] [vcd] [vcdzero] [hd150] [vcd10k] [intra] [sdn] [hdn] [vcdn] [dvdenc] [dvd]
#                         [dense] [denseenc]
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
trap 'rm -rf "${tmp[@]}"' EXIT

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

# The grain: strength 12 of 255 on every plane, new in each frame.
NOISE="noise=alls=12:allf=t"

make_sdn() {
  local t="$BENCH_DIR/.sdn.$$.m2v"; tmp+=("$t")
  "${FF[@]}" -f lavfi -i "testsrc2=size=720x576:rate=25,$NOISE" -t 20 -c:v mpeg2video -b:v 6M -maxrate 9M \
    -bufsize 2M -flags +ildct+ilme -top 1 -g 12 -bf 2 "$t"
  mv "$t" "$BENCH_DIR/sd-noise.m2v"
}

make_hdn() {
  local t="$BENCH_DIR/.hdn.$$.m2v"; tmp+=("$t")
  "${FF[@]}" -f lavfi -i "testsrc2=size=1920x1080:rate=25,$NOISE" -t 6 -c:v mpeg2video -b:v 20M -maxrate 30M \
    -bufsize 8M -flags +ildct+ilme -top 1 -g 12 -bf 2 "$t"
  mv "$t" "$BENCH_DIR/hd150-noise.m2v"
}

make_vcdn() {
  local t="$BENCH_DIR/.vcdn.$$.mpg"; tmp+=("$t")
  "${FF[@]}" -f lavfi -i "testsrc2=size=352x288:rate=25,$NOISE" -f lavfi -i sine=frequency=440:sample_rate=44100 \
    -t 100 -target pal-vcd -bf 2 "$t"
  mv "$t" "$BENCH_DIR/vcd-noise.mpg"
}

make_dvdenc() {
  command -v mpeg2enc > /dev/null || { echo "make_streams.sh: mpeg2enc is not installed" >&2; exit 2; }
  local y="$BENCH_DIR/.dvdenc.$$.y4m" t="$BENCH_DIR/.dvdenc.$$.m2v" log="$BENCH_DIR/.dvdenc.$$.log"
  tmp+=("$y" "$t" "$log")
  "${FF[@]}" -f lavfi -i "testsrc2=size=720x576:rate=50,interlace=scan=tff:lowpass=0,setfield=tff,$NOISE" \
    -frames:v 300 -f yuv4mpegpipe -pix_fmt yuv420p "$y"
  # The frames interlaced, top field first, in the stream header.
  sed -i '1s/ I[ptbm?]\b/ It/; 1{/ It/!s/$/ It/}' "$y"
  # mpeg2enc prints warnings even at -v 0; shown only when it fails.
  mpeg2enc -v 0 -f 8 -I 1 -b 6000 -g 12 -G 12 -o "$t" < "$y" 2> "$log" || { cat "$log" >&2; exit 1; }
  rm -f "$y"
  mv "$t" "$BENCH_DIR/dvd-mpeg2enc.m2v"
}

# The dense film's frames as a YUV4MPEG stream on stdout: 30 shots of 2 s.
dense_frames() {
  local inputs=() chain="" k src
  local sources=(
    "testsrc2=size=720x576:rate=25"
    "mandelbrot=size=720x576:rate=25"
    "life=size=720x576:rate=25:mold=10:ratio=0.3:death_color=#203040:life_color=#e0c080"
    "testsrc=size=720x576:rate=25"
    "cellauto=size=720x576:rate=25:rule=110"
    "smptebars=size=720x576:rate=25"
  )
  for ((k = 0; k < 30; ++k)); do
    src="${sources[k % ${#sources[@]}]}"
    inputs+=(-f lavfi -t 2 -i "$src")
    # Each shot its own brightness, contrast, colours and motion: the
    # picture scrolled (bars and patterns move too).
    chain+="[$k:v]format=yuv420p,hue=h=$((k * 47)),eq=brightness=0.$((k * 37 % 5)):contrast=1.$((k * 3 % 7))"
    chain+=",scroll=h=0.00$((k % 7 + 1)):v=0.00$((k % 5 + 1)),setsar=1[s$k];"
  done
  local list=""
  for ((k = 0; k < 30; ++k)); do list+="[s$k]"; done
  "${FF[@]}" "${inputs[@]}" -filter_complex "${chain}${list}concat=n=30:v=1:a=0,$NOISE[v]" -map "[v]" \
    -f yuv4mpegpipe -pix_fmt yuv420p -
}

make_dense() {
  local t="$BENCH_DIR/.dense.$$.m2v"; tmp+=("$t")
  dense_frames | "${FF[@]}" -f yuv4mpegpipe -i - -c:v mpeg2video -b:v 6M -maxrate 9M -bufsize 2M -g 12 -bf 2 "$t"
  mv "$t" "$BENCH_DIR/dense.m2v"
}

make_denseenc() {
  command -v mpeg2enc > /dev/null || { echo "make_streams.sh: mpeg2enc is not installed" >&2; exit 2; }
  local t="$BENCH_DIR/.denseenc.$$.m2v" log="$BENCH_DIR/.denseenc.$$.log"
  tmp+=("$t" "$log")
  dense_frames | mpeg2enc -v 0 -f 8 -b 6000 -g 12 -G 12 -o "$t" 2> "$log" || { cat "$log" >&2; exit 1; }
  mv "$t" "$BENCH_DIR/dense-mpeg2enc.m2v"
}

make_vcd() {
  local m="$BENCH_DIR/.vcd2h.$$.mpg" t="$BENCH_DIR/.vcd2h.$$.dat"; tmp+=("$m" "$t")
  "${FF[@]}" -f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 \
    -t 7200 -target pal-vcd -bf 2 "$m"
  wrap_sectors "$m" "$t"
  rm -f "$m"
  mv "$t" "$BENCH_DIR/vcd2h.dat"
}

# The 2-hour track with every GOP time code set to 00:00:00:00, as some
# encoders and editors write them: the frames must be counted in one scan.
make_vcdzero() {
  [[ -s "$BENCH_DIR/vcd2h.dat" ]] || make_vcd
  local t="$BENCH_DIR/.vcd2h-zero.$$.dat"; tmp+=("$t")
  python3 - "$BENCH_DIR/vcd2h.dat" "$t" <<'PY'
import sys
CHUNK = 64 << 20
with open(sys.argv[1], "rb") as fi, open(sys.argv[2], "wb") as fo:
    carry = b""
    while True:
        block = fi.read(CHUNK)
        data = bytearray(carry + block)
        i = data.find(b"\x00\x00\x01\xb8")
        while 0 <= i <= len(data) - 8:
            # time_code 0 with its marker bit (ISO/IEC 13818-2 clause 6.2.2.6)
            data[i + 4], data[i + 5], data[i + 6] = 0, 0x08, 0
            data[i + 7] &= 0x7F
            i = data.find(b"\x00\x00\x01\xb8", i + 4)
        if not block:
            fo.write(data)
            break
        keep = 7
        fo.write(data[:-keep])
        carry = bytes(data[-keep:])
PY
  mv "$t" "$BENCH_DIR/vcd2h-zero-timecodes.dat"
}

make_dvd() {
  local d="$BENCH_DIR/.dvd2h.$$"; tmp+=("$d")
  mkdir -p "$d"
  "${FF[@]}" -f lavfi -i testsrc2=size=352x576:rate=25 -t 600 -target pal-dvd -s 352x576 -b:v 1500k \
    -maxrate 2500k -an "$d/part.mpg"
  { echo '<dvdauthor dest="DVD"><vmgm /><titleset><titles><video format="pal"/><pgc>'
    for i in $(seq -w 12); do echo "<vob file=\"part$i.mpg\"/>"; done
    echo '</pgc></titles></titleset></dvdauthor>'; } > "$d/dvd.xml"
  # Twelve names for the one stream: dvdauthor writes a file named twice
  # only once, and the title should fill more than one 1 GB VOB file.
  for i in $(seq -w 12); do ln "$d/part.mpg" "$d/part$i.mpg"; done
  (cd "$d" && VIDEO_FORMAT=PAL dvdauthor -x dvd.xml > /dev/null 2>&1 && rm part*.mpg &&
    genisoimage -quiet -dvd-video -o image.iso DVD && rm -r DVD)
  mv "$d/image.iso" "$BENCH_DIR/dvd2h.iso"
  rm -r "$d"
}

(($# > 0)) || set -- sd hd vcd
for name in "$@"; do
  case "$name" in
    sd) file=sd.m2v ;;
    hd) file=hd.m2v ;;
    vcd) file=vcd2h.dat ;;
    vcdzero) file=vcd2h-zero-timecodes.dat ;;
    hd150) file=hd150.m2v ;;
    vcd10k) file=vcd10k.mpg ;;
    intra) file=intra.m2v ;;
    sdn) file=sd-noise.m2v ;;
    hdn) file=hd150-noise.m2v ;;
    vcdn) file=vcd-noise.mpg ;;
    dvdenc) file=dvd-mpeg2enc.m2v ;;
    dvd) file=dvd2h.iso ;;
    dense) file=dense.m2v ;;
    denseenc) file=dense-mpeg2enc.m2v ;;
    *) echo "usage: $0 [sd] [hd] [vcd] [vcdzero] [hd150] [vcd10k] [intra] [sdn] [hdn] [vcdn] [dvdenc] [dvd] [dense] [denseenc]" >&2; exit 2 ;;
  esac
  if [[ ! -s "$BENCH_DIR/$file" ]]; then
    echo "making $BENCH_DIR/$file" >&2
    "make_$name"
  fi
done
