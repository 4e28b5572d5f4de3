#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite this machine can
# run: the whole suite from build/, then the unit and reference suites again
# from build-asan/, built with AddressSanitizer and UndefinedBehaviorSanitizer
# (the desktop program and the benchmarks are left out of that build), and
# last the threaded suites from build-tsan/, built with ThreadSanitizer (only
# their test programs are built there). Extra arguments go to every ctest
# run. Exits non-zero when any run fails.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh
export QT_QPA_PLATFORM=offscreen
status=0
# A test that hangs fails after this many seconds instead of holding the
# whole run (the slowest test takes under two minutes in the sanitizer tree).
timeout=900
ctest --test-dir build --output-on-failure --timeout "$timeout" -j"$(nproc)" "$@" || status=$?

FRAMVESTA_BUILD_DIR=build-asan ./scripts/build.sh -DFRAMVESTA_SANITIZE=ON \
  -DFRAMVESTA_BUILD_GUI=OFF -DFRAMVESTA_BUILD_BENCH=OFF
# Every report is fatal; leaks are reported too where LeakSanitizer can run
# (it needs ptrace, which some containers forbid).
leaks=1
if ASAN_OPTIONS=detect_leaks=1 build-asan/framvesta-cli --help 2>&1 >/dev/null |
    grep -q "LeakSanitizer has encountered a fatal error"; then
  echo "LeakSanitizer cannot run here: leak checks are off" >&2
  leaks=0
fi
export ASAN_OPTIONS=detect_leaks=$leaks:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Allocations of libraries that live as long as the process and that
# LeakSanitizer cannot see referred to (tests/lsan.supp says which).
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
ctest --test-dir build-asan --output-on-failure --timeout "$timeout" -j"$(nproc)" -L 'unit|reference' "$@" || status=$?

# The suites that run threads: the extraction job with its writers (and the
# parallel decode of an SD stream), the conversion across several decoders
# (on a few fixtures), the parallel reconstruction against the plain
# decoding, the tools' parallel runs, the shot scan cut into runs.
threaded='^(stills\.Encodings/ShotFilm\.ScanRuns|extract\.(ThreadBudget|JobBrightness|PictureSafety|ExtractFailures|AcrossRuns|SourceReadError)|extract\.Fixtures/AcrossRuns\.[^/]*/(mpeg2_gops|interlaced_fielddct|mpeg1_system)_|picture\.[^.]*/FastPath(Damaged)?\.|tools\.)'
if [[ ! -f build-tsan/build.ninja ]]; then
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Release -DFRAMVESTA_TSAN=ON \
    -DFRAMVESTA_BUILD_GUI=OFF -DFRAMVESTA_BUILD_BENCH=OFF >/dev/null
fi
cmake --build build-tsan --target test_extract test_picture test_tools test_stills -- -j"$(nproc)"
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
ctest --test-dir build-tsan --output-on-failure --timeout "$timeout" -j"$(nproc)" -R "$threaded" "$@" || status=$?
exit $status
