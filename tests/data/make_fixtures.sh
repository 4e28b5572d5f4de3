#!/usr/bin/env bash
# Makes the MPEG fixture streams in tests/data and the bundled sample in
# samples/ from synthetic sources (lavfi testsrc2, mandelbrot, noise, a small
# moving box over a still picture) with ffmpeg and mpeg2enc, checks every file
# with ffprobe and ffmpeg, and writes tests/data/MANIFEST.md.
#
#   tests/data/make_fixtures.sh              fixtures and sample
#   tests/data/make_fixtures.sh --fixtures   fixtures only
#   tests/data/make_fixtures.sh --sample     sample only
#   tests/data/make_fixtures.sh NAME...      only the named fixtures
#
# Every encode uses fixed options, one thread and the bit-exact flags, so a
# rerun with the same tool versions writes the same bytes. The committed files
# are what the tests read; the tests never need an encoder.
set -euo pipefail

DATA="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$DATA/../.." && pwd)"
SAMPLES="$ROOT/samples"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT

for tool in ffmpeg ffprobe mpeg2enc python3; do
  command -v "$tool" >/dev/null || { echo "make_fixtures: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

make_fixtures=1
make_sample=1
only=()
for arg in "$@"; do
  case "$arg" in
    --fixtures) make_sample=0 ;;
    --sample) make_fixtures=0 ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    -*) echo "make_fixtures: unknown option $arg" >&2; exit 2 ;;
    *) only+=("$arg"); make_sample=0 ;;
  esac
done

FF=(ffmpeg -nostdin -hide_banner -loglevel error -y)
# Options shared by every video encode: deterministic output, no metadata.
BITEXACT=(-threads 1 -sc_threshold 1000000000 -fflags +bitexact -map_metadata -1 -map_chapters -1)

# Lavfi sources.
src_test() { echo "testsrc2=size=$1:rate=${2:-25}"; }
src_mandel() { echo "mandelbrot=size=$1:rate=${2:-25}:maxiter=200"; }
# A 16x16 box moving over a still mandelbrot picture: P and B pictures of a few
# hundred bytes.
src_static() {
  local size=$1 w=${1%x*} h=${1#*x}
  echo "mandelbrot=size=$size:rate=25:maxiter=200,trim=end_frame=1,loop=loop=-1:size=1:start=0,setpts=N/25/TB[bg];color=c=0xE03020:size=16x16:rate=25[box];[bg][box]overlay=x='mod(n*3,$((w - 16)))':y='$((h / 2 - 8))+$((h / 4))*sin(n/8)':shortest=0,format=yuv420p"
}

# mpeg2enc prints warnings even at -v 0; keep them unless it fails.
m2enc() {
  if ! mpeg2enc "$@" 2>"$TMP/mpeg2enc.log"; then
    cat "$TMP/mpeg2enc.log" >&2
    exit 1
  fi
}

manifest_lines=()
# want NAME: true when NAME is to be made in this run.
want() {
  [[ $make_fixtures == 1 ]] || return 1
  [[ ${#only[@]} == 0 ]] && return 0
  local n
  for n in "${only[@]}"; do [[ $n == "$1" ]] && return 0; done
  return 1
}

# check FILE CODEC PIX_FMT FRAMES: the stream is what it should be and ffmpeg
# decodes it without a complaint.
check() {
  local file=$1 codec=$2 pix=$3 frames=$4 got errs
  got="$(ffprobe -v error -select_streams v:0 -count_frames \
          -show_entries stream=codec_name,pix_fmt,nb_read_frames -of csv=p=0 "$file" | head -1 | cut -d, -f1-3)"
  # csv order follows ffprobe's field order: codec_name, pix_fmt, nb_read_frames
  if [[ $got != "$codec,$pix,$frames" ]]; then
    echo "make_fixtures: $file: expected $codec,$pix,$frames, ffprobe says $got" >&2
    exit 1
  fi
  errs="$(ffmpeg -nostdin -hide_banner -v error -i "$file" -f null - 2>&1 || echo "exit $?")"
  if [[ -n $errs ]]; then
    echo "make_fixtures: ffmpeg reports errors decoding $file:" >&2
    echo "$errs" >&2
    exit 1
  fi
}

# count_mb FILE PATTERN: how many macroblocks ffmpeg's macroblock-type map
# marks with PATTERN ("> =": forward 16x16 with the interlaced flag, which in
# a P frame picture is dual prime; ">-=": field prediction).
count_mb() {
  ffmpeg -nostdin -hide_banner -debug mb_type -i "$1" -f null - 2>&1 | grep -o -- "$2" | wc -l
}

# Frame types in display order as ffprobe reports them, run-length folded
# where long (e.g. "IBBPBBPBBPBB x4, IBB").
display_types() {
  ffprobe -v error -select_streams v:0 -show_entries frame=pict_type -of csv=p=0 "$1" | tr -d '\n,'
}

# note FILE "how it was made": appends the manifest line.
note() {
  local file=$1 how=$2 name summary types kb
  name="$(basename "$file")"
  summary="$(python3 "$DATA/stream_info.py" "$file")"
  types="$(display_types "$file" | python3 "$DATA/stream_info.py" --fold)"
  kb=$(( ($(stat -c %s "$file") + 1023) / 1024 ))
  manifest_lines+=("| \`$name\` | $kb KB | $how | $summary; display order $types |")
}

# ---------------------------------------------------------------------------
# Elementary streams.

es() { # es NAME SOURCE FRAMES CODEC [encoder options...]
  local name=$1 source=$2 frames=$3 codec=$4
  shift 4
  "${FF[@]}" -f lavfi -i "$source" -frames:v "$frames" -an "${BITEXACT[@]}" \
    -c:v "$codec" "$@" -f "$codec" "$DATA/$name"
}

if want mpeg1_es.m1v; then
  es mpeg1_es.m1v "$(src_test 176x144)" 50 mpeg1video -flags:v +bitexact -g 12 -bf 2 -q:v 6
  check "$DATA/mpeg1_es.m1v" mpeg1video yuv420p 50
  note "$DATA/mpeg1_es.m1v" "ffmpeg mpeg1video, testsrc2, -g 12 -bf 2 -q:v 6; open GOPs"
fi

if want mpeg2_es.m2v; then
  es mpeg2_es.m2v "$(src_test 176x144)" 50 mpeg2video -flags:v +bitexact -g 12 -bf 2 -q:v 6
  check "$DATA/mpeg2_es.m2v" mpeg2video yuv420p 50
  note "$DATA/mpeg2_es.m2v" "ffmpeg mpeg2video, testsrc2, -g 12 -bf 2 -q:v 6; open GOPs"
fi

if want mpeg2_gops.m2v; then
  es mpeg2_gops.m2v "$(src_mandel 176x144)" 100 mpeg2video -flags:v +bitexact -g 12 -bf 2 -q:v 10
  check "$DATA/mpeg2_gops.m2v" mpeg2video yuv420p 100
  note "$DATA/mpeg2_gops.m2v" "ffmpeg mpeg2video, mandelbrot zoom, -g 12 -bf 2 -q:v 10; many GOPs for seeking"
fi

if want ten_seconds_small.m1v; then
  es ten_seconds_small.m1v "$(src_test 64x48)" 260 mpeg1video -flags:v +bitexact -g 12 -bf 2 -q:v 8
  check "$DATA/ten_seconds_small.m1v" mpeg1video yuv420p 260
  note "$DATA/ten_seconds_small.m1v" "ffmpeg mpeg1video, testsrc2 64x48, 260 frames, -g 12 -bf 2 -q:v 8; over ten seconds at 25 fps, for times typed as m:s"
fi

# A single picture, in a folder of its own: the window's test opens it, while
# the suites that walk every fixture keep to streams of many pictures.
if want window/one_frame.m2v; then
  mkdir -p "$DATA/window"
  es window/one_frame.m2v "$(src_test 64x48)" 1 mpeg2video -flags:v +bitexact -q:v 4
  check "$DATA/window/one_frame.m2v" mpeg2video yuv420p 1
  note "$DATA/window/one_frame.m2v" "ffmpeg mpeg2video, testsrc2 64x48, a single intra picture (window tests only)"
fi

if want closed_gop.m2v; then
  es closed_gop.m2v "$(src_test 176x144)" 50 mpeg2video -flags:v +bitexact+cgop -g 12 -bf 2 -q:v 6
  check "$DATA/closed_gop.m2v" mpeg2video yuv420p 50
  note "$DATA/closed_gop.m2v" "ffmpeg mpeg2video, testsrc2, -flags +cgop -g 12 -bf 2; closed GOPs"
fi

if want yuv422.m2v; then
  es yuv422.m2v "$(src_test 176x144),format=yuv422p" 25 mpeg2video -flags:v +bitexact -pix_fmt yuv422p -g 12 -bf 2 -q:v 6
  check "$DATA/yuv422.m2v" mpeg2video yuv422p 25
  note "$DATA/yuv422.m2v" "ffmpeg mpeg2video -pix_fmt yuv422p, testsrc2; 4:2:2 profile"
fi

if want alt_scan_intra_vlc_nonlinear.m2v; then
  es alt_scan_intra_vlc_nonlinear.m2v "$(src_test 176x144)" 25 mpeg2video -flags:v +bitexact -g 12 -bf 2 -q:v 6 -qmax 28 \
    -alternate_scan 1 -intra_vlc 1 -non_linear_quant 1
  check "$DATA/alt_scan_intra_vlc_nonlinear.m2v" mpeg2video yuv420p 25
  note "$DATA/alt_scan_intra_vlc_nonlinear.m2v" "ffmpeg mpeg2video -alternate_scan 1 -intra_vlc 1 -non_linear_quant 1, testsrc2"
fi

if want timecode_late.m2v; then
  es timecode_late.m2v "$(src_test 176x144)" 50 mpeg2video -flags:v +bitexact -g 12 -bf 2 -q:v 6 -qmax 28 \
    -gop_timecode 01:00:00:00
  check "$DATA/timecode_late.m2v" mpeg2video yuv420p 50
  note "$DATA/timecode_late.m2v" "ffmpeg mpeg2video -gop_timecode 01:00:00:00, testsrc2; time codes start late"
fi

if want dropframe_timecode.m2v; then
  es dropframe_timecode.m2v "$(src_test 176x144 30000/1001)" 40 mpeg2video -flags:v +bitexact -g 6 -bf 2 -q:v 6 -qmax 28 \
    -gop_timecode '00:00:59;28' -drop_frame_timecode 1
  check "$DATA/dropframe_timecode.m2v" mpeg2video yuv420p 40
  note "$DATA/dropframe_timecode.m2v" "ffmpeg mpeg2video at 30000/1001 -gop_timecode 00:00:59;28 -drop_frame_timecode 1 -g 6; the drop of frames 0 and 1 at minute 1 falls inside"
fi

if want odd_size.m2v; then
  es odd_size.m2v "$(src_test 176x112),scale=175:99" 25 mpeg2video -flags:v +bitexact -g 12 -bf 2 -q:v 6
  check "$DATA/odd_size.m2v" mpeg2video yuv420p 25
  note "$DATA/odd_size.m2v" "ffmpeg mpeg2video, testsrc2 scaled to 175x99 (odd, not a multiple of 16)"
fi

if want odd_size.m1v; then
  es odd_size.m1v "$(src_test 176x112),scale=175:99" 25 mpeg1video -flags:v +bitexact -g 12 -bf 2 -q:v 6
  check "$DATA/odd_size.m1v" mpeg1video yuv420p 25
  note "$DATA/odd_size.m1v" "ffmpeg mpeg1video, testsrc2 scaled to 175x99 (odd, not a multiple of 16)"
fi

# Standard definition with a colour description: 720x576 at 4:3, the BT.709
# matrix named in the sequence display extension (square pixels 768x576,
# colour conversions against ffmpeg's).
if want sd_bt709_4x3.m2v; then
  es sd_bt709_4x3.m2v "$(src_test 720x576)" 3 mpeg2video -flags:v +bitexact -g 3 -bf 0 -q:v 4 -aspect 4:3 \
    -color_primaries bt709 -color_trc bt709 -colorspace bt709
  check "$DATA/sd_bt709_4x3.m2v" mpeg2video yuv420p 3
  note "$DATA/sd_bt709_4x3.m2v" "ffmpeg mpeg2video -aspect 4:3 -colorspace bt709, testsrc2 720x576, -g 3 -bf 0; display aspect and colour description"
fi

if want static_object_mpeg1.m1v; then
  "${FF[@]}" -filter_complex "$(src_static 176x144)" -frames:v 75 -an "${BITEXACT[@]}" \
    -c:v mpeg1video -flags:v +bitexact -g 15 -bf 2 -q:v 6 -f mpeg1video "$DATA/static_object_mpeg1.m1v"
  check "$DATA/static_object_mpeg1.m1v" mpeg1video yuv420p 75
  note "$DATA/static_object_mpeg1.m1v" "ffmpeg mpeg1video, 16x16 box moving over a still mandelbrot picture, -g 15 -bf 2; small P/B pictures"
fi

if want static_object_mpeg2.m2v; then
  "${FF[@]}" -filter_complex "$(src_static 176x144)" -frames:v 75 -an "${BITEXACT[@]}" \
    -c:v mpeg2video -flags:v +bitexact -g 15 -bf 2 -q:v 6 -f mpeg2video "$DATA/static_object_mpeg2.m2v"
  check "$DATA/static_object_mpeg2.m2v" mpeg2video yuv420p 75
  note "$DATA/static_object_mpeg2.m2v" "ffmpeg mpeg2video, 16x16 box moving over a still mandelbrot picture, -g 15 -bf 2; small P/B pictures"
fi

# Interlaced frame pictures: 50 progressive frames woven into 25 frames, top
# field first, coded with field DCT and field motion where the encoder finds
# them better.
if want interlaced_fielddct.m2v; then
  "${FF[@]}" -f lavfi -i "$(src_test 352x288 50),interlace=scan=tff:lowpass=0" -frames:v 25 -an "${BITEXACT[@]}" \
    -c:v mpeg2video -flags:v +bitexact+ildct+ilme -top 1 -g 12 -bf 2 -q:v 5 -f mpeg2video "$DATA/interlaced_fielddct.m2v"
  check "$DATA/interlaced_fielddct.m2v" mpeg2video yuv420p 25
  fieldmv=$(count_mb "$DATA/interlaced_fielddct.m2v" '[<>X]-=')
  if (( fieldmv == 0 )); then
    echo "make_fixtures: interlaced_fielddct.m2v holds no field-predicted macroblocks" >&2
    exit 1
  fi
  note "$DATA/interlaced_fielddct.m2v" "ffmpeg mpeg2video -flags +ildct+ilme -top 1, testsrc2 at 50 fps woven top field first; $fieldmv field-predicted macroblocks"
fi

# The same woven bottom field first (top_field_first 0): the field shown
# first is the bottom one.
if want interlaced_bff.m2v; then
  "${FF[@]}" -f lavfi -i "$(src_test 352x288 50),interlace=scan=bff:lowpass=0" -frames:v 8 -an "${BITEXACT[@]}" \
    -c:v mpeg2video -flags:v +bitexact+ildct+ilme -top 0 -g 8 -bf 2 -q:v 5 -f mpeg2video "$DATA/interlaced_bff.m2v"
  check "$DATA/interlaced_bff.m2v" mpeg2video yuv420p 8
  note "$DATA/interlaced_bff.m2v" "ffmpeg mpeg2video -flags +ildct+ilme -top 0, testsrc2 at 50 fps woven bottom field first"
fi

# Dual prime: mpeg2enc uses it for interlaced material without B pictures.
if want dual_prime.m2v; then
  "${FF[@]}" -f lavfi -i "$(src_test 352x288 50),interlace=scan=tff:lowpass=0,setfield=tff" -frames:v 25 \
    "${BITEXACT[@]}" -f yuv4mpegpipe -pix_fmt yuv420p "$TMP/dual.y4m"
  # Mark the frames as interlaced, top field first, in the stream header.
  sed -i '1s/ I[ptbm?]\b/ It/; 1{/ It/!s/$/ It/}' "$TMP/dual.y4m"
  m2enc -v 0 -M 0 -f 3 -I 1 --dualprime-mpeg2 -R 0 -g 12 -G 12 -q 6 -b 4000 \
    -o "$DATA/dual_prime.m2v" < "$TMP/dual.y4m"
  check "$DATA/dual_prime.m2v" mpeg2video yuv420p 25
  dual=$(count_mb "$DATA/dual_prime.m2v" '> =')
  if (( dual == 0 )); then
    echo "make_fixtures: dual_prime.m2v holds no dual-prime macroblocks" >&2
    exit 1
  fi
  note "$DATA/dual_prime.m2v" "mpeg2enc -f 3 -I 1 --dualprime-mpeg2 -R 0 (no B pictures), testsrc2 at 50 fps woven top field first; $dual dual-prime macroblocks"
fi

# Noise: large coefficients, many escape codes (the MPEG-1 and MPEG-2 escape
# formats differ), at the finest quantiser.
noise_src="color=c=gray:size=96x64:rate=25,noise=alls=100:allf=t+u,format=yuv420p"
if want noise_mpeg1.m1v; then
  es noise_mpeg1.m1v "$noise_src" 5 mpeg1video -flags:v +bitexact -g 5 -bf 1 -q:v 1 -qmin 1
  check "$DATA/noise_mpeg1.m1v" mpeg1video yuv420p 5
  note "$DATA/noise_mpeg1.m1v" "ffmpeg mpeg1video -q:v 1, lavfi noise; large levels and escape codes"
fi
if want noise_mpeg2.m2v; then
  es noise_mpeg2.m2v "$noise_src" 5 mpeg2video -flags:v +bitexact -g 5 -bf 1 -q:v 1 -qmin 1
  check "$DATA/noise_mpeg2.m2v" mpeg2video yuv420p 5
  note "$DATA/noise_mpeg2.m2v" "ffmpeg mpeg2video -q:v 1, lavfi noise; large levels and escape codes"
fi

if want low_delay.m2v; then
  es low_delay.m2v "$(src_test 176x144)" 25 mpeg2video -flags:v +bitexact+low_delay -g 12 -bf 0 -q:v 6
  check "$DATA/low_delay.m2v" mpeg2video yuv420p 25
  note "$DATA/low_delay.m2v" "ffmpeg mpeg2video -flags +low_delay -bf 0, testsrc2; low_delay sequence without B pictures"
fi

if want intra_dc_precision_10.m2v; then
  es intra_dc_precision_10.m2v "$(src_test 176x144)" 15 mpeg2video -flags:v +bitexact -g 12 -bf 2 -q:v 6 -dc 10
  check "$DATA/intra_dc_precision_10.m2v" mpeg2video yuv420p 15
  note "$DATA/intra_dc_precision_10.m2v" "ffmpeg mpeg2video -dc 10, testsrc2; intra_dc_precision 10 bits"
fi

# Quantiser matrices loaded in the sequence header (every entry differs from
# the default matrices; the intra DC entry stays 8).
intra_matrix="8$(for i in $(seq 1 63); do printf ',%d' $(( 10 + (i * 37) % 50 )); done)"
inter_matrix="$(for i in $(seq 0 63); do printf '%d,' $(( 12 + (i * 29) % 45 )); done)"
inter_matrix="${inter_matrix%,}"
if want custom_matrices.m1v; then
  es custom_matrices.m1v "$(src_test 176x144)" 15 mpeg1video -flags:v +bitexact -g 12 -bf 2 -q:v 4 \
    -intra_matrix "$intra_matrix" -inter_matrix "$inter_matrix"
  check "$DATA/custom_matrices.m1v" mpeg1video yuv420p 15
  note "$DATA/custom_matrices.m1v" "ffmpeg mpeg1video -intra_matrix/-inter_matrix (see script), testsrc2; matrices loaded in the sequence header"
fi
if want custom_matrices.m2v; then
  es custom_matrices.m2v "$(src_test 176x144)" 15 mpeg2video -flags:v +bitexact -g 12 -bf 2 -q:v 4 \
    -intra_matrix "$intra_matrix" -inter_matrix "$inter_matrix"
  check "$DATA/custom_matrices.m2v" mpeg2video yuv420p 15
  note "$DATA/custom_matrices.m2v" "ffmpeg mpeg2video -intra_matrix/-inter_matrix (see script), testsrc2; matrices loaded in the sequence header"
fi

# 3:2 pulldown: 24000/1001 material shown at 30000/1001 through
# repeat_first_field and alternating top_field_first.
if want pulldown_rff.m2v; then
  "${FF[@]}" -f lavfi -i "$(src_test 176x128 24000/1001)" -frames:v 24 "${BITEXACT[@]}" \
    -f yuv4mpegpipe -pix_fmt yuv420p "$TMP/pulldown.y4m"
  m2enc -v 0 -M 0 -f 3 -p -q 8 -b 3000 -g 12 -G 12 -o "$DATA/pulldown_rff.m2v" < "$TMP/pulldown.y4m"
  check "$DATA/pulldown_rff.m2v" mpeg2video yuv420p 24
  note "$DATA/pulldown_rff.m2v" "mpeg2enc -f 3 -p (3:2 pulldown), testsrc2 176x128 at 24000/1001; repeat_first_field on every other picture; mpeg2enc counts the second GOP time code in coded frames (00:00:00:12), not display frames"
fi

# 3:2 pulldown over more than two GOPs: mpeg2enc's time codes count film
# frames in a 29.97 time code (00:00:00:12, then 00:00:01:00), so they do not
# number the coded pictures and the file is counted.
if want pulldown_film.m2v; then
  "${FF[@]}" -f lavfi -i "$(src_test 96x64 24000/1001)" -frames:v 48 "${BITEXACT[@]}" \
    -f yuv4mpegpipe -pix_fmt yuv420p "$TMP/film.y4m"
  m2enc -v 0 -M 0 -f 3 -p -q 12 -b 1000 -g 12 -G 12 -o "$DATA/pulldown_film.m2v" < "$TMP/film.y4m"
  check "$DATA/pulldown_film.m2v" mpeg2video yuv420p 48
  note "$DATA/pulldown_film.m2v" "mpeg2enc -f 3 -p (3:2 pulldown), testsrc2 96x64 at 24000/1001, four GOPs; time codes count film frames at 24 in a 29.97 stream"
fi

# 12 frames per second: frame_rate_code 2 (24) with frame_rate_extension
# 1/2. ffmpeg writes its time codes at the table rate.
if want rate_extension_12fps.m2v; then
  es rate_extension_12fps.m2v "$(src_test 64x48 12)" 36 mpeg2video -flags:v +bitexact -g 6 -bf 2 -q:v 8
  check "$DATA/rate_extension_12fps.m2v" mpeg2video yuv420p 36
  note "$DATA/rate_extension_12fps.m2v" "ffmpeg mpeg2video at 12 fps (frame_rate_code 2, frame_rate_extension_d 1), -g 6; time codes at 24 fps"
fi

# A file cut at a GOP boundary of a stream with open GOPs, as a recording
# that starts in the middle of a broadcast does: the first GOP's leading B
# pictures refer to a picture before the start of the file.
cut_at_second_gop() { # cut_at_second_gop SOURCE OUT
  python3 - "$1" "$2" <<'EOF'
import sys
d = open(sys.argv[1], "rb").read()
i = d.find(b"\x00\x00\x01\xb3", 4)
assert i > 0, "no second sequence header"
open(sys.argv[2], "wb").write(d[i:])
EOF
}
if want open_gop_start.m2v; then
  cut_at_second_gop "$DATA/mpeg2_es.m2v" "$DATA/open_gop_start.m2v"
  check "$DATA/open_gop_start.m2v" mpeg2video yuv420p 38
  note "$DATA/open_gop_start.m2v" "mpeg2_es.m2v from its second sequence header on; the first GOP is open and its two leading B pictures cannot be reconstructed"
fi
if want open_gop_start.m1v; then
  cut_at_second_gop "$DATA/mpeg1_es.m1v" "$DATA/open_gop_start.m1v"
  check "$DATA/open_gop_start.m1v" mpeg1video yuv420p 38
  note "$DATA/open_gop_start.m1v" "mpeg1_es.m1v from its second sequence header on; the first GOP is open and its two leading B pictures cannot be reconstructed"
fi

# Three sequences whose time codes run on from one to the next, the middle
# one of another picture size. The tests write them one after another: the
# picture size then changes twice mid-stream. (ffmpeg, given the joined
# file, drops a frame at each change, so each sequence is its own fixture.)
size_part() { # size_part NAME SIZE TIMECODE
  if want "$1"; then
    "${FF[@]}" -f lavfi -i "$(src_test "$2")" -frames:v 25 -an "${BITEXACT[@]}" -c:v mpeg2video \
      -flags:v +bitexact+cgop -g 12 -bf 2 -q:v 10 -gop_timecode "$3" -f mpeg2video "$DATA/$1"
    check "$DATA/$1" mpeg2video yuv420p 25
    note "$DATA/$1" "ffmpeg mpeg2video, testsrc2 $2, closed GOPs, -gop_timecode $3; one of three sequences that the tests join into a stream whose picture size changes"
  fi
}
size_part size_change_a.m2v 96x64 00:00:00:00
size_part size_change_b.m2v 176x144 00:00:01:00
size_part size_change_c.m2v 96x64 00:00:02:00

# ---------------------------------------------------------------------------
# System and program streams.

# MPEG-1 system stream as -target pal-vcd writes it: 352x288, mp2 audio, packs
# of 2324 bytes.
vcd_stream() { # vcd_stream OUT SECONDS SOURCE
  "${FF[@]}" -f lavfi -i "$3" -f lavfi -i "sine=frequency=440:sample_rate=44100:beep_factor=4" \
    -t "$2" -target pal-vcd -bf 2 -threads 1 -fflags +bitexact -flags:v +bitexact -flags:a +bitexact \
    -map_metadata -1 "$1"
  python3 - "$1" <<'EOF'
import re, sys
d = open(sys.argv[1], "rb").read()
packs = [m.start() for m in re.finditer(b"\x00\x00\x01\xba", d)]
gaps = {b - a for a, b in zip(packs, packs[1:])}
if packs[0] != 0 or gaps != {2324} or len(d) != 2324 * len(packs):
    sys.exit("%s: packs are not 2324 bytes apart: %s" % (sys.argv[1], sorted(gaps)))
EOF
}

if want mpeg1_system.mpg || want vcd_track_cdxa.dat; then
  vcd_stream "$DATA/mpeg1_system.mpg" 2 "$(src_test 352x288)"
  check "$DATA/mpeg1_system.mpg" mpeg1video yuv420p 50
  note "$DATA/mpeg1_system.mpg" "ffmpeg -target pal-vcd (vcd muxer, 2324-byte packs), testsrc2 + 440 Hz mp2 audio"
fi

if want vcd_track_cdxa.dat; then
  python3 "$DATA/wrap_cdxa.py" "$DATA/mpeg1_system.mpg" "$DATA/vcd_track_cdxa.dat" --start 00:02:00 --margin 15
  # The first start code of the track must be the first pack header, right
  # after the RIFF header (44 bytes), the 15 empty sectors and one sector header.
  first="$(python3 -c 'import sys; print(open(sys.argv[1],"rb").read().find(b"\x00\x00\x01"))' "$DATA/vcd_track_cdxa.dat")"
  if [[ $first != $((44 + 15 * 2352 + 24)) ]]; then
    echo "make_fixtures: vcd_track_cdxa.dat: first start code at $first" >&2
    exit 1
  fi
  check "$DATA/vcd_track_cdxa.dat" mpeg1video yuv420p 50
  note "$DATA/vcd_track_cdxa.dat" "mpeg1_system.mpg wrapped by wrap_cdxa.py: RIFF/CDXA header (44 bytes), 15 empty sectors, one 2352-byte mode 2 form 2 sector per pack from 00:02:00, 15 empty sectors, real EDC"
fi

if want mpeg2_program.mpg; then
  "${FF[@]}" -f lavfi -i "$(src_test 176x144)" -f lavfi -i "sine=frequency=440:sample_rate=48000:beep_factor=4" \
    -frames:v 50 -t 2 "${BITEXACT[@]}" -flags:v +bitexact -flags:a +bitexact \
    -c:v mpeg2video -g 12 -bf 2 -q:v 6 -c:a mp2 -b:a 128k -ac 2 -f vob "$DATA/mpeg2_program.mpg"
  check "$DATA/mpeg2_program.mpg" mpeg2video yuv420p 50
  note "$DATA/mpeg2_program.mpg" "ffmpeg -f vob (program stream, MPEG-2 pack and PES headers), mpeg2video -g 12 -bf 2 + mp2 audio"
fi

# DVD-style program stream: navigation packs (private stream 2, 0xBF) and
# AC-3 audio in private stream 1 (0xBD) between the video packets.
if want mpeg2_dvd.mpg; then
  "${FF[@]}" -f lavfi -i "$(src_test 176x144)" -f lavfi -i "sine=frequency=440:sample_rate=48000:beep_factor=4" \
    -frames:v 50 -t 2 "${BITEXACT[@]}" -flags:v +bitexact -flags:a +bitexact \
    -c:v mpeg2video -g 12 -bf 2 -q:v 6 -c:a ac3 -b:a 96k -ac 2 -f dvd "$DATA/mpeg2_dvd.mpg"
  check "$DATA/mpeg2_dvd.mpg" mpeg2video yuv420p 50
  note "$DATA/mpeg2_dvd.mpg" "ffmpeg -f dvd (program stream with navigation packs), mpeg2video -g 12 -bf 2 + AC-3 audio"
fi

# Two video streams: 0xE0 testsrc2, 0xE1 mandelbrot.
if want two_video_streams.mpg; then
  "${FF[@]}" -f lavfi -i "$(src_test 176x144)" -f lavfi -i "$(src_mandel 176x144)" -frames:v 25 \
    -map 0:v -map 1:v "${BITEXACT[@]}" -flags:v +bitexact \
    -c:v mpeg2video -g 12 -bf 2 -q:v 8 -f vob "$DATA/two_video_streams.mpg"
  check "$DATA/two_video_streams.mpg" mpeg2video yuv420p 25
  note "$DATA/two_video_streams.mpg" "ffmpeg -f vob with two mpeg2video streams (0xE0 testsrc2, 0xE1 mandelbrot, 25 frames each); the summary is of 0xE0"
fi

# MPEG-1 system stream from the generic muxer: 2048-byte packs, no VCD
# padding rules.
if want mpeg1_system_generic.mpg; then
  "${FF[@]}" -f lavfi -i "$(src_test 176x144)" -f lavfi -i "sine=frequency=440:sample_rate=44100:beep_factor=4" \
    -frames:v 25 -t 1 "${BITEXACT[@]}" -flags:v +bitexact -flags:a +bitexact \
    -c:v mpeg1video -g 12 -bf 2 -q:v 6 -c:a mp2 -b:a 128k -ac 2 -f mpeg "$DATA/mpeg1_system_generic.mpg"
  check "$DATA/mpeg1_system_generic.mpg" mpeg1video yuv420p 25
  note "$DATA/mpeg1_system_generic.mpg" "ffmpeg -f mpeg (MPEG-1 system stream, generic muxer), mpeg1video -g 12 -bf 2 + mp2 audio"
fi

# mplex (mjpegtools) system and program streams: each ends with the ISO end
# code 00 00 01 B9, so that two of them joined hold it between two packs.
mplex_stream() { # mplex_stream OUT FORMAT ENCODER_FORMAT
  "${FF[@]}" -f lavfi -i "$(src_test 96x64)" -frames:v 30 "${BITEXACT[@]}" \
    -f yuv4mpegpipe -pix_fmt yuv420p "$TMP/mplex.y4m"
  "${FF[@]}" -f lavfi -i "sine=frequency=440:sample_rate=32000:duration=1.2" "${BITEXACT[@]}" \
    -flags:a +bitexact -c:a mp2 -b:a 32k -ac 1 "$TMP/mplex.mp2"
  m2enc -v 0 -f "$3" -b 300 -g 6 -G 12 -o "$TMP/mplex.m2v" < "$TMP/mplex.y4m"
  mplex -v 0 -f "$2" -o "$1" "$TMP/mplex.m2v" "$TMP/mplex.mp2" 2>"$TMP/mplex.log" || { cat "$TMP/mplex.log" >&2; exit 1; }
}

if want mplex_mpeg1.mpg; then
  mplex_stream "$DATA/mplex_mpeg1.mpg" 0 0
  check "$DATA/mplex_mpeg1.mpg" mpeg1video yuv420p 30
  note "$DATA/mplex_mpeg1.mpg" "mpeg2enc -f 0 + mplex -f 0 (MPEG-1 system stream), testsrc2 96x64 + mp2; ends with the ISO end code"
fi

if want mplex_dvd.mpg; then
  mplex_stream "$DATA/mplex_dvd.mpg" 8 3
  check "$DATA/mplex_dvd.mpg" mpeg2video yuv420p 30
  note "$DATA/mplex_dvd.mpg" "mpeg2enc -f 3 + mplex -f 8 (DVD program stream), testsrc2 96x64 + mp2; ends with the program end code"
fi

# ---------------------------------------------------------------------------
# Manifest.

if [[ $make_fixtures == 1 && ${#only[@]} != 0 && -f $DATA/MANIFEST.md ]]; then
  # Only some fixtures made: their rows replace the old ones or are added.
  printf '%s\n' "${manifest_lines[@]}" | python3 -c '
import sys
path = sys.argv[1]
rows = [l for l in sys.stdin.read().splitlines() if l]
lines = open(path).read().splitlines()
for row in rows:
    key = row.split("|")[1]
    hit = [i for i, l in enumerate(lines) if l.startswith("|") and l.split("|")[1] == key]
    if hit: lines[hit[0]] = row
    else: lines.append(row)
open(path, "w").write("\n".join(lines) + "\n")
' "$DATA/MANIFEST.md"
fi

if [[ $make_fixtures == 1 && ${#only[@]} == 0 ]]; then
  {
    echo "# Test fixtures"
    echo
    echo "Made by \`tests/data/make_fixtures.sh\` from synthetic sources with $(ffmpeg -version | head -1 | cut -d' ' -f1-3)"
    echo "and $(mpeg2enc --help 2>&1 | grep -m1 -o 'mjpegtools.*' || echo mpeg2enc). Summaries from \`stream_info.py\` (headers) and"
    echo "ffprobe (display-order frame types). Time codes are hh:mm:ss:pp, with ';' before the"
    echo "pictures when drop_frame_flag is set; coding order is listed per GOP."
    echo
    echo "| file | size | how it was made | what it exercises |"
    echo "|---|---|---|---|"
    printf '%s\n' "${manifest_lines[@]}"
  } > "$DATA/MANIFEST.md"
fi

# ---------------------------------------------------------------------------
# Bundled sample: 10 s of a mandelbrot zoom with a sine tone as a Video CD
# MPEG-1 system stream.

if [[ $make_sample == 1 ]]; then
  mkdir -p "$SAMPLES"
  vcd_stream "$SAMPLES/sample_vcd.mpg" 10 "$(src_mandel 352x288)"
  check "$SAMPLES/sample_vcd.mpg" mpeg1video yuv420p 250
  size=$(stat -c %s "$SAMPLES/sample_vcd.mpg")
  if (( size >= 2 * 1024 * 1024 )); then
    echo "make_fixtures: samples/sample_vcd.mpg is $size bytes, over 2 MB" >&2
    exit 1
  fi
fi

echo "make_fixtures: done" >&2
