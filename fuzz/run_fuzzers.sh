#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for
# the given number of seconds (default 60), all at once. Seed corpora come from
# the fixtures in tests/data (cut to their first kilobytes so that one run
# stays quick) and the small images in fuzz/seeds. The corpora that grow are
# kept in build-fuzz/corpus/<target>, crashing inputs in
# build-fuzz/artifacts/<target>, the output in build-fuzz/logs/<target>.log.
#
#   fuzz/run_fuzzers.sh [seconds] [target...]
#   FUZZ_BUILD=DIR build folder (default build-fuzz)
#   FUZZ_FORK=N   run N worker processes per target and keep going after a
#                 fault (libFuzzer's -fork mode), for long unattended runs
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
shift || true
TARGETS=("$@")
if ((${#TARGETS[@]} == 0)); then
  TARGETS=(fuzz_decode fuzz_seek fuzz_count fuzz_extract fuzz_numbering fuzz_bmp fuzz_jpeg fuzz_disc fuzz_dvdifo)
fi
BUILD=${FUZZ_BUILD:-build-fuzz}
FORK=${FUZZ_FORK:-0}

if [[ ! -f $BUILD/build.ninja ]]; then
  CC=clang CXX=clang++ cmake -S . -B $BUILD -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFRAMVESTA_FUZZ=ON -DFRAMVESTA_BUILD_GUI=OFF -DFRAMVESTA_BUILD_TESTS=OFF \
    -DFRAMVESTA_BUILD_BENCH=OFF >/dev/null
fi
cmake --build $BUILD --target "${TARGETS[@]}" -- -j"$(nproc)"

# Seeds: each stream cut to 6 KB and 20 KB, and the committed regression inputs.
seed_mpeg() {
  local dir=$1 prefix=$2
  mkdir -p "$dir"
  for f in tests/data/*.m1v tests/data/*.m2v tests/data/*.mpg tests/data/*.dat; do
    local name
    name=$(basename "$f")
    for kb in 6 20; do
      { printf "$prefix"; head -c $((kb * 1024)) "$f"; } >"$dir/$name.$kb"
    done
  done
  if [[ -d tests/data/regress ]]; then
    for f in tests/data/regress/*; do
      [[ -f $f ]] && { printf "$prefix"; cat "$f"; } >"$dir/regress.$(basename "$f")"
    done
  fi
}

pids=()
for t in "${TARGETS[@]}"; do
  corpus=$BUILD/corpus/$t
  seeds=$BUILD/seeds/$t
  rm -rf "$seeds"
  mkdir -p "$corpus" "$seeds" "$BUILD/artifacts/$t" "$BUILD/logs"
  opts=(-max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2560 -print_final_stats=1
        -artifact_prefix="$BUILD/artifacts/$t/")
  case $t in
    fuzz_extract)
      # Frames up to 4096 x 4096 converted to colour images take seconds each
      # under the sanitizers: bounded, but slow.
      seed_mpeg "$seeds" '\x00\x00\x05\x00\x28\x00\xff\xff'
      opts+=(-max_len=32768 -dict=fuzz/mpeg.dict -timeout=60) ;;
    fuzz_seek)
      # Eight leading bytes choose the frames: 0, 5, 40 and -1.
      seed_mpeg "$seeds" '\x00\x00\x05\x00\x28\x00\xff\xff'
      opts+=(-max_len=32768 -dict=fuzz/mpeg.dict) ;;
    fuzz_numbering)
      # Four leading bytes choose the frames: 5 and 3.
      seed_mpeg "$seeds" '\x05\x00\x03\x00'
      opts+=(-max_len=32768 -dict=fuzz/mpeg.dict -timeout=30) ;;
    fuzz_decode | fuzz_count)
      seed_mpeg "$seeds" ''
      opts+=(-max_len=32768 -dict=fuzz/mpeg.dict) ;;
    fuzz_bmp) cp fuzz/seeds/bmp/* "$seeds"/; opts+=(-max_len=16384) ;;
    fuzz_dvdifo)
      # The IFO files of the disc tests' DVD (two titles, an angle block,
      # chapters), as the target reads them: their length, then both. The
      # parse runs in the fuzzer's process (the programs run it in their
      # helper), so libdvdread's own faults (tests/data/regress/dvdifo-*)
      # are found again: FUZZ_FORK keeps going past them.
      tests/data/make_dvd_fixture.sh "$BUILD/dvd-fixture" >/dev/null
      python3 -c 'import sys; a=open(sys.argv[1],"rb").read(); b=open(sys.argv[2],"rb").read(); sys.stdout.buffer.write(len(a).to_bytes(2,"big")+a+b)' \
        "$BUILD/dvd-fixture/DVD/VIDEO_TS/VIDEO_TS.IFO" "$BUILD/dvd-fixture/DVD/VIDEO_TS/VTS_01_0.IFO" >"$seeds/fixture"
      rm -rf "$BUILD/dvd-fixture"
      opts+=(-max_len=32768) ;;
    # libjpeg decodes a truncated file to its full declared size (up to the
    # image limit of 2^27 pixels), which takes longer than 10 s under the
    # sanitizers: bounded, but slow.
    fuzz_jpeg) cp fuzz/seeds/jpeg/* "$seeds"/; opts+=(-max_len=16384 -timeout=60) ;;
    # Small Nero images and sheets; the first byte picks the name.
    fuzz_disc) cp fuzz/seeds/disc/* "$seeds"/; opts+=(-max_len=65536) ;;
  esac
  if ((FORK > 0)); then
    opts+=(-fork="$FORK" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  fi
  echo "running $t for $SECONDS_EACH s" >&2
  "$BUILD/fuzz/$t" "${opts[@]}" "$corpus" "$seeds" >"$BUILD/logs/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!pids[@]}"; do
  t=${TARGETS[$i]}
  if wait "${pids[$i]}"; then
    echo "$t: no fault ($(grep -E '^(stat::number_of_executed_units|cov:)' "$BUILD/logs/$t.log" | tail -1))" >&2
  else
    echo "$t: FAULT, see $BUILD/logs/$t.log and $BUILD/artifacts/$t/" >&2
    status=1
  fi
done
# Workers that crashed or timed out leave their input folders behind.
for d in /dev/shm/framvesta-fuzz-* /tmp/framvesta-fuzz-*; do
  [[ -d $d ]] || continue
  kill -0 "${d##*-}" 2>/dev/null || rm -rf "$d"
done
exit $status
