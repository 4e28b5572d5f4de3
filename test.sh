#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite this machine can
# run: the whole suite from build/, then the unit and reference suites again
# from build-asan/, built with AddressSanitizer and UndefinedBehaviorSanitizer
# (the desktop program and the benchmarks are left out of that build). Extra
# arguments go to both ctest runs. Exits non-zero when either run fails.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh
export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@" || status=$?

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
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -L 'unit|reference' "$@" || status=$?
exit $status
