#!/usr/bin/env bash
# Installs what is missing, builds, and runs framvesta-cli. Without arguments
# it extracts every frame of the bundled sample video into ./frames; with
# arguments it passes them to framvesta-cli; `./run.sh gui [FILE]` starts the
# desktop program on FILE, by default on the bundled sample.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh >&2

if [[ $# -gt 0 && $1 == gui ]]; then
  shift
  if [[ $# -eq 0 ]]; then
    set -- "$(pwd)/samples/sample_vcd.mpg"
  fi
  exec ./build/framvesta "$@"
fi
if [[ $# -gt 0 ]]; then
  exec ./build/framvesta-cli "$@"
fi
./build/framvesta-cli info samples/sample_vcd.mpg
./build/framvesta-cli extract samples/sample_vcd.mpg --out frames
echo "The pictures are in $(pwd)/frames"

