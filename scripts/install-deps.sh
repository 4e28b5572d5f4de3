#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the fixtures need.
# Only missing packages are installed, so a second run is quick.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev
  libjpeg62-turbo-dev libpng-dev libstb-dev libsimpleini-dev
  libcli11-dev nlohmann-json3-dev libudev-dev
  libcdio-dev libiso9660-dev vcdimager
  ffmpeg mjpegtools python3-numpy
  dbus-daemon desktop-file-utils shared-mime-info
  # ImageMagick: the benchmarks' side-by-side tools and an outside average
  # for the averaging test; never linked.
  imagemagick
  # The dialogs' screenshots under Xvfb, with the Chinese texts shown.
  fonts-noto-cjk
  clang libclang-rt-14-dev
  # ThreadSanitizer's run time for the threaded suites in ./test.sh.
  libtsan2
  # Portable SIMD with run-time dispatch for the decoder's block loops.
  libhwy-dev
  # A second decoder beside ffmpeg in bench/compare.sh; run, never linked.
  mpeg2dec
  xvfb xauth xdotool fonts-wqy-microhei
  # Compiler cache: a rebuild after a small change, and CI on the same
  # machine, recompile only what changed.
  ccache
  # DVD-Video titles, cells and VOBU addresses; DVD and SVCD fixtures.
  libdvdread-dev dvdauthor genisoimage xorriso
  # Text on contact sheets, found through fontconfig.
  libfreetype-dev libfontconfig-dev
  # Translations (lupdate/lrelease) and Qt's own translations.
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  # Man pages from --help, metainfo validation, shell completions.
  help2man appstream bash-completion
  # The zsh and fish completions are loaded and run by tests/install;
  # man -l formats the manual pages there, desktop-file-validate checks the
  # desktop entry.
  zsh fish man-db desktop-file-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}" >&2
SUDO=()
if [[ $(id -u) -ne 0 ]]; then
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
