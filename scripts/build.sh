#!/usr/bin/env bash
# Configures (once) and builds the project into build/ (or the folder given in
# FRAMVESTA_BUILD_DIR), with extra CMake arguments passed through.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${FRAMVESTA_BUILD_DIR:-build}
if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
fi
# FRAMVESTA_JOBS caps the compile jobs (several builds sharing one machine).
cmake --build "$BUILD_DIR" -- -j"${FRAMVESTA_JOBS:-$(nproc)}"
