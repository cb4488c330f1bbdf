#!/usr/bin/env bash
# What `cmake --install` puts where, and the lint of the two installed documents.
# Usage: install_check.sh tree CMAKE BUILD_DIR SOURCE_DIR | man FILE | desktop FILE
# The lint cases are skipped (status 77) where their tool is not installed.
set -uo pipefail
readonly kSkip=77

fail() {
  echo "FAIL: $*"
  exit 1
}

# lint TOOL ARGS...: the tool must succeed and say nothing, not even a hint.
lint() {
  command -v "$1" >/dev/null || {
    echo "SKIP: $1 is not installed (scripts/setup installs it)"
    exit $kSkip
  }
  local out
  out=$("$@" 2>&1) || fail "$* failed: $out"
  [ -z "$out" ] || fail "$*: $out"
}

case $1 in
  tree)
    cmake=$2 build=$3 src=$4
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    # A prefix other than the default and a staging root: both must be honoured.
    DESTDIR="$tmp/stage" "$cmake" --install "$build" --prefix /opt/mandel >"$tmp/log" 2>&1 ||
      fail "cmake --install failed: $(cat "$tmp/log")"
    root="$tmp/stage/opt/mandel"
    want=$(printf '%s\n' bin/mandel share/applications/mandel.desktop share/man/man6/mandel.6)
    got=$(cd "$tmp/stage" && find . -type f -o -type l | sed 's|^\./opt/mandel/||' | sort)
    [ "$got" = "$want" ] || fail "installed files: [$got], expected [$want]"
    [ -x "$root/bin/mandel" ] || fail "bin/mandel is not executable"
    cmp -s "$root/share/man/man6/mandel.6" "$src/docs/mandel.6" || fail "man page differs from docs/"
    cmp -s "$root/share/applications/mandel.desktop" "$src/docs/mandel.desktop" ||
      fail "desktop entry differs from docs/"
    # The installed program runs: a tiny scripted benchmark without a window.
    SDL_VIDEODRIVER=dummy "$root/bin/mandel" -j -x 8 -y 8 >"$tmp/out" 2>&1 ||
      fail "installed mandel -j failed: $(cat "$tmp/out")"
    ;;
  man)
    lint groff -man -ww -z "$2"
    ;;
  desktop)
    lint desktop-file-validate "$2"
    ;;
  *)
    fail "unknown case $1"
    ;;
esac
echo "ok: $1"
