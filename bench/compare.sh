#!/usr/bin/env bash
# Side-by-side timing of framvesta-cli and ffmpeg on the same files.
#
# Has bench/make_streams.sh make (once) its streams in $BENCH_DIR (default
# /tmp/framvesta-bench; never committed): an SD stream (720x576 interlaced,
# 6 Mbit/s, 500 frames), an HD stream (1920x1080 interlaced, about 20 Mbit/s,
# 300 frames, and the same settings for 150 frames), a Video CD stream of
# 10,000 frames, an SD stream of 300 intra pictures at -q:v 2, a 2-hour
# Video CD track (MPEG-1 system stream wrapped in 2352-byte sectors), and
# the SD, HD and Video CD settings again on a source with temporal noise
# (dense coefficients, as users' streams carry) with a DVD stream made by
# mpeg2enc from the same kind of source. Then it
# runs ours and the others alternately ROUNDS times (default 5) on each task
# and prints the median wall times and their ratio (ours / theirs):
#
#   decode   framvesta-cli decode F --null      vs ffmpeg -threads 1 -i F -f null -
#                                               and mpeg2dec -o null F (one thread,
#                                               its SIMD routines), on sd, hd150,
#                                               vcd10k, intra, and the noisy
#                                               sd, hd150, vcd and mpeg2enc DVD
#   jpeg     framvesta-cli extract F --out D     vs ffmpeg -i F -q:v 3 D/%06d.jpg
#   bmp      framvesta-cli extract F --out D --bmp  vs ffmpeg -i F D/%06d.bmp
#   floor    framvesta-cli extract F --out D on all cores and on two (CPUs 0
#            and 1, or --cpus), wall and CPU, against ffmpeg -i F -q:v 3 D/%06d.jpg and
#            against the encoder's floor: frames x (decode + JPEG encode) /
#            cores, measured as the CPU time of the same extraction on one
#            thread divided by the cores; with --jpeg-fast too; and
#            extract --every 50 CPU on all cores against one thread; on sd,
#            hd, vcd10k and the noisy sd; the commands of a row run in turn
#            in each round, so that the machine's load falls on all alike
#   frame    framvesta-cli extract VCD --start N --end N for random N (median)
#   scenes   framvesta-cli scenes VCD (one thread, and the default threads)
#                                               vs framvesta-cli decode VCD --null
#                                               and ffmpeg -i VCD -vf select='gt(scene,0.4)'
#                                               (the 2-hour Video CD track), with the
#                                               CPU times; the same on the change-dense
#                                               films (a cut every 2 s, motion
#                                               everywhere) by ffmpeg and mpeg2enc
#   tools    framvesta-cli average on 500 SD JPEGs  vs convert *.jpg -evaluate-sequence mean
#            framvesta-cli enlarge x2 on 200 VCD JPEGs  vs mogrify -resize 200% on a copy
#            (ImageMagick's own programs from /usr/bin; peak RSS of the average too)
#
# Peak resident size of the SD JPEG extraction is taken with /usr/bin/time -v.
#
# The jpeg and bmp rows give the CPU time (user + system) of both sides and
# its ratio too. Peak resident size of the HD JPEG extraction as well.
#
# --pin CPU runs every single-threaded decode on that one core (taskset), so
# that a loaded machine moves the process between cores less.
# --cpus LIST runs the jpeg and bmp rows, both sides, on those CPUs only
# (taskset -c LIST, e.g. 0,1): ours takes its threads from the affinity mask,
# as ffmpeg does. The floor rows' two-core runs take LIST (two CPUs) instead
# of CPUs 0 and 1.
#
#   bench/compare.sh [--cli PATH] [--rounds N] [--pin CPU] [--cpus LIST] [--only decode|jpeg|bmp|floor|frame|scenes|tools]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
CLI="$here/build/framvesta-cli"
ROUNDS=5
ONLY=""
PIN=()
CPUS=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --cli) CLI="$2"; shift 2 ;;
    --rounds) ROUNDS="$2"; shift 2 ;;
    --only) ONLY="$2"; shift 2 ;;
    --pin) PIN=(taskset -c "$2"); shift 2 ;;
    --cpus) CPUS=(taskset -c "$2"); shift 2 ;;
    *) echo "usage: $0 [--cli PATH] [--rounds N] [--pin CPU] [--cpus LIST] [--only decode|jpeg|bmp|floor|frame|scenes|tools]" >&2; exit 2 ;;
  esac
done
export BENCH_DIR=${BENCH_DIR:-/tmp/framvesta-bench}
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

# Wall time of one command in seconds.
wall() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" > /dev/null 2>&1 || { echo "compare.sh: failed: $*" >&2; exit 1; }
  t1=$(date +%s%N)
  echo "scale=4; ($t1 - $t0) / 1000000000" | bc
}

# Wall and CPU (user + system) seconds of one command, as "WALL CPU", to
# the millisecond (bash's own timing of the child: /usr/bin/time gives
# hundredths, too coarse for the runs of a few tens of milliseconds).
wallcpu() {
  local t TIMEFORMAT='%3R %3U %3S'
  t=$( { time "$@" > /dev/null 2>&1 || echo failed; } 2>&1 )
  [[ "$t" != *failed* ]] || { echo "compare.sh: failed: $*" >&2; exit 1; }
  echo "$t" | awk '{printf "%.4f %.4f\n", $1, $2 + $3}'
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
  printf '%-12s ours %7.3f s   %s %7.3f s   ratio %5.2f\n' "$label" "$ma" "${THEM:-ffmpeg}" "$mb" "$(echo "scale=4; $ma / $mb" | bc)"
}

# compare_cpu LABEL -- OURS... -- THEIRS...: as compare, with CPU times.
compare_cpu() {
  local label="$1"; shift; shift
  local ours=() theirs=()
  while [[ "$1" != "--" ]]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  local aw=() ac=() bw=() bc=() r
  for ((k = 0; k < ROUNDS; ++k)); do
    fresh; r=($(wallcpu "${CPUS[@]}" "${ours[@]}")); aw+=("${r[0]}"); ac+=("${r[1]}")
    fresh; r=($(wallcpu "${CPUS[@]}" "${theirs[@]}")); bw+=("${r[0]}"); bc+=("${r[1]}")
  done
  local maw mac mbw mbc
  maw=$(median "${aw[@]}"); mac=$(median "${ac[@]}")
  mbw=$(median "${bw[@]}"); mbc=$(median "${bc[@]}")
  printf '%-12s ours %7.3f s (cpu %7.3f s)   ffmpeg %7.3f s (cpu %7.3f s)   ratio %5.2f   cpu ratio %5.2f\n' \
    "$label" "$maw" "$mac" "$mbw" "$mbc" "$(echo "scale=4; $maw / $mbw" | bc)" "$(echo "scale=4; $mac / $mbc" | bc)"
}

# Single-core decode of one stream by ours, ffmpeg and mpeg2dec, alternating,
# with the ratio of ours to each: decode3 LABEL FILE [mpeg2dec options].
decode3() {
  local label="$1" f="$2"; shift 2
  local a=() b=() c=()
  for ((k = 0; k < ROUNDS; ++k)); do
    a+=("$(wall "${PIN[@]}" "$CLI" decode "$f" --null --quiet)")
    b+=("$(wall "${PIN[@]}" "${FF[@]}" -threads 1 -i "$f" -f null -)")
    if ((HAVE_MPEG2DEC)); then c+=("$(wall "${PIN[@]}" mpeg2dec -o null "$@" "$f")"); fi
  done
  local ma mb mc
  ma=$(median "${a[@]}")
  mb=$(median "${b[@]}")
  printf '%-16s ours %7.3f s   ffmpeg %7.3f s  ratio %5.2f' "$label" "$ma" "$mb" "$(echo "scale=4; $ma / $mb" | bc)"
  if ((HAVE_MPEG2DEC)); then
    mc=$(median "${c[@]}")
    printf '   mpeg2dec %7.3f s  ratio %5.2f' "$mc" "$(echo "scale=4; $ma / $mc" | bc)"
  fi
  printf '\n'
}

# One row of the scenes comparison: LABEL -- COMMAND..., the median wall
# and CPU times, and the ratios to the full decode's (DECODE_WALL,
# DECODE_CPU).
scene_row() {
  local label="$1"; shift; shift
  local w=() c=() r
  for ((k = 0; k < ROUNDS; ++k)); do
    fresh; r=($(wallcpu "$@")); w+=("${r[0]}"); c+=("${r[1]}")
  done
  local mw mc
  mw=$(median "${w[@]}"); mc=$(median "${c[@]}")
  printf '%-34s %7.3f s (cpu %7.3f s)' "$label" "$mw" "$mc"
  if [[ -n "${DECODE_WALL:-}" ]]; then
    printf '   / full decode %5.2f (cpu %5.2f)' "$(echo "scale=4; $mw / $DECODE_WALL" | bc)" \
      "$(echo "scale=4; $mc / $DECODE_CPU" | bc)"
  else
    DECODE_WALL=$mw; DECODE_CPU=$mc
  fi
  printf '\n'
}

# The pictures of the tools' comparison: 500 SD frames written by our own
# extraction, 200 Video CD sized frames by ffmpeg.
make_pictures() {
  if [[ ! -s "$BENCH_DIR/sd-jpegs/000499.jpg" ]]; then
    echo "making $BENCH_DIR/sd-jpegs"
    rm -rf "$BENCH_DIR/sd-jpegs"
    "$CLI" extract "$SD" --out "$BENCH_DIR/sd-jpegs" --end 499 --quiet > /dev/null
  fi
  if [[ ! -s "$BENCH_DIR/vcd-jpegs/000200.jpg" ]]; then
    echo "making $BENCH_DIR/vcd-jpegs"
    rm -rf "$BENCH_DIR/vcd-jpegs"
    mkdir -p "$BENCH_DIR/vcd-jpegs"
    "${FF[@]}" -f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 200 -q:v 3 "$BENCH_DIR/vcd-jpegs/%06d.jpg"
  fi
}

streams=()
[[ -z "$ONLY" || "$ONLY" == jpeg || "$ONLY" == bmp ]] && streams+=(sd hd)
[[ -z "$ONLY" || "$ONLY" == decode ]] && streams+=(sd hd150 vcd10k intra sdn hdn vcdn dvdenc)
[[ -z "$ONLY" || "$ONLY" == frame || "$ONLY" == scenes ]] && streams+=(vcd)
[[ -z "$ONLY" || "$ONLY" == scenes ]] && streams+=(dense denseenc)
[[ -z "$ONLY" || "$ONLY" == floor ]] && streams+=(sd hd vcd10k sdn)
"$here/bench/make_streams.sh" "${streams[@]}"
HAVE_MPEG2DEC=0
command -v mpeg2dec > /dev/null && HAVE_MPEG2DEC=1
((HAVE_MPEG2DEC)) || echo "compare.sh: mpeg2dec is not installed; its column is left out" >&2
echo "rounds: $ROUNDS, cli: $CLI, cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)${PIN:+, pinned: ${PIN[*]}}${CPUS:+, extraction on: ${CPUS[*]}}"
if [[ -z "$ONLY" || "$ONLY" == decode ]]; then
  decode3 "decode sd" "$BENCH_DIR/sd.m2v"
  decode3 "decode hd150" "$BENCH_DIR/hd150.m2v"
  # A system stream: mpeg2dec reads it through its demultiplexer.
  decode3 "decode vcd10k" "$BENCH_DIR/vcd10k.mpg" -s
  decode3 "decode intra" "$BENCH_DIR/intra.m2v"
  decode3 "decode sd-noise" "$BENCH_DIR/sd-noise.m2v"
  decode3 "decode hd-noise" "$BENCH_DIR/hd150-noise.m2v"
  decode3 "decode vcd-noise" "$BENCH_DIR/vcd-noise.mpg" -s
  decode3 "decode mpeg2enc" "$BENCH_DIR/dvd-mpeg2enc.m2v"
fi
if [[ -z "$ONLY" || "$ONLY" == scenes ]]; then
  for name in vcd2h dense dense-mpeg2enc; do
    if [[ $name == vcd2h ]]; then f="$VCD"; else f="$BENCH_DIR/$name.m2v"; fi
    unset DECODE_WALL DECODE_CPU
    scene_row "scenes $name: decode --null" -- "$CLI" decode "$f" --null --quiet
    scene_row "scenes $name: scenes --threads 1" -- "$CLI" scenes "$f" --out "$OUT" --quiet --threads 1
    scene_row "scenes $name: scenes" -- "$CLI" scenes "$f" --out "$OUT" --quiet
    scene_row "scenes $name: ffmpeg -threads 1 scene" -- "${FF[@]}" -threads 1 -i "$f" -an \
      -vf "select='gt(scene,0.4)'" -f null -
    if [[ $name == vcd2h ]]; then  # ffmpeg on all its threads, for the two-hour track only
      scene_row "scenes vcd2h: ffmpeg scene" -- "${FF[@]}" -i "$f" -an -vf "select='gt(scene,0.4)'" -f null -
    fi
  done
fi
for name in sd hd; do
  f="$BENCH_DIR/$name.m2v"
  if [[ -z "$ONLY" || "$ONLY" == jpeg ]]; then
    compare_cpu "jpeg $name" -- "$CLI" extract "$f" --out "$OUT" --quiet -- "${FF[@]}" -i "$f" -q:v 3 "$OUT/%06d.jpg"
  fi
  if [[ -z "$ONLY" || "$ONLY" == bmp ]]; then
    compare_cpu "bmp $name" -- "$CLI" extract "$f" --out "$OUT" --bmp --quiet -- "${FF[@]}" -i "$f" "$OUT/%06d.bmp"
  fi
done

if [[ -z "$ONLY" || "$ONLY" == jpeg ]] && [[ -x /usr/bin/time ]]; then
  fresh
  for name in sd hd; do
    fresh
    rss=$("${CPUS[@]}" /usr/bin/time -v "$CLI" extract "$BENCH_DIR/$name.m2v" --out "$OUT" --quiet 2>&1 >/dev/null |
      awk -F: '/Maximum resident/ {print $2}')
    echo "peak RSS, ${name^^} JPEG extraction: $((rss / 1024)) MB"
  done
fi


# The medians "WALL CPU" of several commands run in turn ROUNDS times (one
# round runs each once), so that a change of the machine's load falls on all
# of them alike: alternating NAME -- CMD... -- NAME -- CMD... sets the
# variables named (arrays of WALL CPU).
alternating() {
  local names=() cmds=() i k r
  while [[ $# -gt 0 ]]; do
    names+=("$1"); shift; shift
    local cmd=()
    while [[ $# -gt 0 && "$1" != -- ]]; do cmd+=("$(printf '%q' "$1")"); shift; done
    [[ $# -gt 0 ]] && shift
    cmds+=("${cmd[*]}")
  done
  local -A w c
  for ((k = 0; k < ROUNDS; ++k)); do
    for i in "${!names[@]}"; do
      fresh; r=($(eval "wallcpu ${cmds[$i]}")); w[$i]+=" ${r[0]}"; c[$i]+=" ${r[1]}"
    done
  done
  for i in "${!names[@]}"; do
    # shellcheck disable=SC2086
    eval "${names[$i]}=($(median ${w[$i]}) $(median ${c[$i]}))"
  done
}

# floor LABEL FILE: the extraction against ffmpeg and against the floor, on
# all cores and on two, in both JPEG encodings; --every 50 against one thread.
floor() {
  local label="$1" f="$2" cores two=(taskset -c 0,1) enc one all pair ff ff2 e50 e501
  # Two CPUs that other work keeps busy would make the row one core's.
  [[ ${#CPUS[@]} -gt 0 ]] && two=("${CPUS[@]}")
  cores=$(nproc)
  for enc in "" --jpeg-fast; do
    local theirs=()
    if [[ -z "$enc" ]]; then
      theirs=(ff -- "${FF[@]}" -i "$f" -q:v 3 "$OUT/%06d.jpg" --
              ff2 -- "${two[@]}" "${FF[@]}" -i "$f" -q:v 3 "$OUT/%06d.jpg" --)
    fi
    alternating one -- "$CLI" extract "$f" --out "$OUT" --quiet --threads 1 $enc -- \
                all -- "$CLI" extract "$f" --out "$OUT" --quiet $enc -- \
                pair -- "${two[@]}" "$CLI" extract "$f" --out "$OUT" --quiet $enc -- "${theirs[@]}"
    printf '%-22s %2d cores: %6.3f s (cpu %6.3f)  floor %6.3f s  x%5.2f  ffmpeg %6.3f s (cpu %6.3f)\n' \
      "floor $label${enc:+ fast}" "$cores" "${all[0]}" "${all[1]}" "$(echo "scale=4; ${one[1]} / $cores" | bc)" \
      "$(echo "scale=4; ${all[0]} * $cores / ${one[1]}" | bc)" "${ff[0]}" "${ff[1]}"
    printf '%-22s  2 cores: %6.3f s (cpu %6.3f)  floor %6.3f s  x%5.2f  ffmpeg %6.3f s (cpu %6.3f)\n' \
      "" "${pair[0]}" "${pair[1]}" "$(echo "scale=4; ${one[1]} / 2" | bc)" \
      "$(echo "scale=4; ${pair[0]} * 2 / ${one[1]}" | bc)" "${ff2[0]}" "${ff2[1]}"
  done
  alternating e50 -- "$CLI" extract "$f" --out "$OUT" --quiet --every 50 -- \
              e501 -- "$CLI" extract "$f" --out "$OUT" --quiet --every 50 --threads 1
  printf '%-22s --every 50: %2d cores cpu %6.3f s (wall %6.3f)  one thread cpu %6.3f s  ratio %5.2f\n' "" "$cores" \
    "${e50[1]}" "${e50[0]}" "${e501[1]}" "$(echo "scale=4; ${e50[1]} / ${e501[1]}" | bc)"
}

if [[ -z "$ONLY" || "$ONLY" == floor ]]; then
  floor sd "$BENCH_DIR/sd.m2v"
  floor hd "$BENCH_DIR/hd.m2v"
  floor vcd10k "$BENCH_DIR/vcd10k.mpg"
  floor sd-noise "$BENCH_DIR/sd-noise.m2v"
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
if [[ -z "$ONLY" || "$ONLY" == tools ]]; then
  [[ -x /usr/bin/convert && -x /usr/bin/mogrify ]] || { echo "compare.sh: ImageMagick is not installed" >&2; exit 2; }
  make_pictures
  # Debian's ImageMagick policy caps the pixel cache at 256 MiB of memory and
  # 1 GiB of disk, too little for 500 SD pictures held at once; the
  # comparison runs it with a policy of its own that lifts the caps.
  mkdir -p "$BENCH_DIR/magick-policy"
  cat > "$BENCH_DIR/magick-policy/policy.xml" <<'XML'
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="16GiB"/>
  <policy domain="resource" name="area" value="16GP"/>
  <policy domain="resource" name="disk" value="32GiB"/>
</policymap>
XML
  export MAGICK_CONFIGURE_PATH="$BENCH_DIR/magick-policy"
  SDJ="$BENCH_DIR/sd-jpegs"
  VCDJ="$BENCH_DIR/vcd-jpegs"
  THEM=magick compare "average sd" -- "$CLI" average "$SDJ" --out "$OUT/avg.jpg" --quiet -- \
    sh -c "/usr/bin/convert '$SDJ'/*.jpg -evaluate-sequence mean '$OUT/avg.jpg'"
  THEM=magick compare "enlarge vcd" -- sh -c "cp -r '$VCDJ' '$OUT/copy' && '$CLI' enlarge '$OUT/copy' --out '$OUT/big' --scale x2 --quiet" -- \
    sh -c "cp -r '$VCDJ' '$OUT/copy' && /usr/bin/mogrify -resize 200% '$OUT/copy'/*.jpg"
  if [[ -x /usr/bin/time ]]; then
    fresh
    rss=$(/usr/bin/time -v "$CLI" average "$SDJ" --out "$OUT/avg.jpg" --quiet 2>&1 >/dev/null | awk -F: '/Maximum resident/ {print $2}')
    echo "peak RSS, averaging 500 SD JPEGs: $((rss / 1024)) MB"
  fi
fi
rm -rf "$OUT"
