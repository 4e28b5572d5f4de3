#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what a Linux desktop
# reads there: the manual pages (man -l), the shell completions (bash after
# sourcing, fish with complete -C, zsh in a pseudo-terminal, where installed), the AppStream entry
# (appstreamcli validate --no-net) and the desktop entry
# (desktop-file-validate). With --deb it also builds the Debian package
# (cpack -G DEB), installs it with dpkg -i, runs the installed
# framvesta-cli --version and removes the package again: for CI machines,
# as root.
#   tests/install/check-install.sh BUILD_DIR [--deb]
set -euo pipefail
build=$(cd "${1:?usage: check-install.sh BUILD_DIR [--deb]}" && pwd)
deb=${2:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null 2>&1 || fail "cmake --install failed"
version=$("$build/framvesta-cli" --version)
[[ $version =~ ^Framvesta\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "framvesta-cli --version said: $version"

# Where the FHS and XDG put each part.
for path in bin/framvesta-cli libexec/framvesta/framvesta-dvdifo share/man/man1/framvesta-cli.1 \
            share/bash-completion/completions/framvesta-cli \
            share/zsh/vendor-completions/_framvesta-cli \
            share/fish/vendor_completions.d/framvesta-cli.fish; do
  [[ -e $prefix/$path ]] || fail "not installed: $path"
done
gui=false
if [[ -x $build/framvesta ]]; then
  gui=true
  for path in bin/framvesta share/man/man1/framvesta.1 share/framvesta/framvesta.htm \
              share/applications/org.framvesta.Framvesta.desktop \
              share/metainfo/org.framvesta.Framvesta.metainfo.xml share/mime/packages/framvesta.xml \
              share/icons/hicolor/scalable/apps/framvesta.svg share/icons/hicolor/256x256/apps/framvesta.png; do
    [[ -e $prefix/$path ]] || fail "not installed: $path"
  done
fi

# The programs find the DVD IFO helper where it is installed: a folder that
# looks like a DVD but is none is then told to be a folder.
not_a_dvd=$(mktemp -d -p "$prefix")
mkdir "$not_a_dvd/VIDEO_TS"
head -c 4096 /dev/zero >"$not_a_dvd/VIDEO_TS/VIDEO_TS.IFO"
finds_helper() {
  local said
  said=$(env -u FRAMVESTA_DVDIFO_HELPER "$1" info "$not_a_dvd" 2>&1 || true)
  [[ $said == *"is a folder"* ]] || { echo "$1 does not find its DVD helper: $said"; return 1; }
}
problem=$(finds_helper "$prefix/bin/framvesta-cli") || fail "$problem"

# Manual pages: they format, and carry the hand-written sections.
if command -v man >/dev/null; then
  page=$(MANWIDTH=100 man -l "$prefix/share/man/man1/framvesta-cli.1" 2>/dev/null)
  for section in NAME SYNOPSIS OPTIONS COMMANDS "EXIT STATUS" EXAMPLES; do
    grep -q "^$section" <<<"$page" || fail "framvesta-cli(1) has no $section section"
  done
  grep -q -- "--manifest" <<<"$page" || fail "framvesta-cli(1) does not list extract's options"
  [[ $(grep -c "^ *130 " <<<"$page") == 1 ]] || fail "framvesta-cli(1) lists exit status 130 not once"
  for command in $("$build/framvesta-cli" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z]*\) .*/\1/p'); do
    grep -q "^   $command " <<<"$page" || fail "framvesta-cli(1) has no part for the command $command"
  done
  if $gui; then
    page=$(MANWIDTH=100 man -l "$prefix/share/man/man1/framvesta.1" 2>/dev/null)
    grep -q "^NAME" <<<"$page" && grep -q -- "--version" <<<"$page" || fail "framvesta(1) is incomplete"
  fi
fi

# bash: the script registers itself and completes commands, choices and
# video files.
videos=$(mktemp -d -p "$prefix")
touch "$videos/a.mpg" "$videos/AVSEQ01.DAT" "$videos/notes.txt"
bash_out=$(cd "$videos" && bash --norc -c '
  source /usr/share/bash-completion/bash_completion
  source "$1/share/bash-completion/completions/framvesta-cli"
  complete -p framvesta-cli
  try() { COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
          COMPREPLY=(); _framvesta_cli; echo "${COMPREPLY[*]}"; }
  try framvesta-cli ext
  try framvesta-cli extract --colours ""
  try framvesta-cli extract ""
  try framvesta-cli extract --no-cl' _ "$prefix")
expected="complete -F _framvesta_cli framvesta-cli
extract
auto bt601 part
a.mpg AVSEQ01.DAT
--no-clobber"
[[ $(sort <<<"$bash_out") == $(sort <<<"$expected") ]] || fail "bash completion gave:
$bash_out"

if command -v fish >/dev/null; then
  fish_out=$(cd "$videos" && fish --no-config -c "source $prefix/share/fish/vendor_completions.d/framvesta-cli.fish
    complete -C 'framvesta-cli extract --colours '; complete -C 'framvesta-cli ext'; complete -C 'framvesta-cli info '")
  for word in part bt601 auto extract a.mpg AVSEQ01.DAT; do
    grep -q "^$word\b" <<<"$fish_out" || fail "fish completion lacks $word: $fish_out"
  done
  ! grep -q "^notes.txt" <<<"$fish_out" || fail "fish completion offers a file that is no video"
fi
if command -v zsh >/dev/null; then
  zsh -n "$prefix/share/zsh/vendor-completions/_framvesta-cli" || fail "the zsh completion does not parse"
  # An interactive zsh in a pseudo-terminal, given the words and a Tab; what
  # it shows is read until the expected word appears (or a minute passes: a
  # first compinit on a busy machine may take seconds).
  cat >"$prefix/complete.zsh" <<'ZSH'
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -D; PS1='>'"
zpty -w -n z "$2"$'\t'
out=''
for i in {1..300}; do
  sleep 0.2
  while zpty -r -t z line; do out+=$line; done
  [[ $out == *$3* ]] && break
done
zpty -d z
print -r -- "${out//$'\r'/}"
ZSH
  zsh_shows() { (cd "$videos" && zsh -f "$prefix/complete.zsh" "$prefix/share/zsh/vendor-completions" "$1" "$2"); }
  zsh_shows 'framvesta-cli extract --colours ' bt601 | grep -q bt601 || fail "zsh does not complete --colours"
  zsh_shows 'framvesta-cli extract --no-cl' no-clobber | grep -q -- --no-clobber || fail "zsh does not complete options"
  out=$(zsh_shows 'framvesta-cli info ' AVSEQ01.DAT)
  grep -q a.mpg <<<"$out" && grep -q AVSEQ01.DAT <<<"$out" || fail "zsh does not offer the video files: $out"
  ! grep -q notes.txt <<<"$out" || fail "zsh offers a file that is no video"
fi

if $gui; then
  appstreamcli validate --no-net "$prefix/share/metainfo/org.framvesta.Framvesta.metainfo.xml" >/dev/null ||
    fail "appstreamcli validate: $(appstreamcli validate --no-net "$prefix/share/metainfo/org.framvesta.Framvesta.metainfo.xml")"
  desktop-file-validate "$prefix/share/applications/org.framvesta.Framvesta.desktop" || fail "desktop-file-validate"
  grep -q "<launchable type=\"desktop-id\">org.framvesta.Framvesta.desktop</launchable>" \
    "$prefix/share/metainfo/org.framvesta.Framvesta.metainfo.xml" || fail "the metainfo names another desktop file"
fi

if [[ $deb == --deb ]]; then
  [[ $(id -u) == 0 ]] || fail "--deb installs a package: run it as root"
  (cd "$build" && cpack -G DEB >/dev/null) || fail "cpack -G DEB"
  package=$(ls -t "$build"/framvesta_*.deb | head -n 1)
  dpkg-deb --field "$package" Depends | grep -q "libc6" || fail "the package has no dependencies from dpkg-shlibdeps"
  dpkg -i "$package" >/dev/null
  installed=$(/usr/bin/framvesta-cli --version)
  helper_found=true
  [[ -x /usr/libexec/framvesta/framvesta-dvdifo ]] && problem=$(finds_helper /usr/bin/framvesta-cli) || helper_found=false
  dpkg -r framvesta >/dev/null
  [[ $installed == "$version" ]] || fail "the installed framvesta-cli --version said: $installed"
  $helper_found || fail "the package's DVD helper: ${problem:-not in /usr/libexec/framvesta}"
fi
echo "check-install: all checks passed"
