#!/usr/bin/env bash
# Manual check of a real optical drive (default /dev/sr0), for a machine that
# has one: lists the drives, ejects the disc (unmounting it through udisks2
# first), closes the tray again, then opens the disc's Video CD track from
# the drive with the command line and writes its first frames.
#   scripts/check-cd-drive.sh [DRIVE]
# Not part of the test suites: it moves a real tray.
set -euo pipefail
cd "$(dirname "$0")/.."
drive=${1:-/dev/sr0}
if [[ ! -b $drive ]]; then
  echo "check-cd-drive: $drive is not a block device here; nothing to check" >&2
  exit 0
fi
./scripts/build.sh >/dev/null
build=${FRAMVESTA_BUILD_DIR:-build}

echo "== eject, close and reopen through the window's drive calls"
"$build/framvesta-cd-check" "$drive"

echo "== the disc as a source of the command line"
"$build/framvesta-cli" info "$drive"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$build/framvesta-cli" extract "$drive" --out "$out" --end 4 --quiet
ls -l "$out"
echo "check-cd-drive: done"
