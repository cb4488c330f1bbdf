#!/usr/bin/env bash
# End-to-end runs of the built mandel binary under SDL's dummy video driver: output,
# messages and exit status checked together. Usage: app_e2e.sh MANDEL CASE
set -uo pipefail
bin=$1
case_name=$2
export SDL_VIDEODRIVER=dummy
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0

fail() {
  echo "FAIL: $*"
  failed=1
}

# run ARGS... : runs the binary; sets status, and leaves stdout and stderr in files.
run() {
  "$bin" "$@" >"$tmp/out" 2>"$tmp/err"
  status=$?
}

# The whole of a file, for messages (command substitution drops trailing newlines).
contents() {
  cat "$1"
}

# slurp VAR FILE : the whole of FILE in VAR, trailing newlines included.
slurp() {
  local s
  s=$(cat "$2"; echo x)
  printf -v "$1" '%s' "${s%x}"
}

# expect_failure STATUS EXPECTED_STDERR ARGS... : nothing on stdout.
expect_failure() {
  local want_status=$1 want_err=$2
  shift 2
  run "$@"
  [ "$status" -eq "$want_status" ] || fail "mandel $*: status $status, expected $want_status"
  printf '%s' "$want_err" | cmp -s - "$tmp/err" ||
    fail "mandel $*: stderr was [$(contents "$tmp/err")], expected [$want_err]"
  [ ! -s "$tmp/out" ] || fail "mandel $*: wrote to stdout"
}

num='[0-9]+\.[0-9]{3}'
usage='usage: mandel [-b] [-j] [-f] [-r real] [-i imag] [-z scale] [-x width] [-y height]'

case $case_name in
  jump)
    # One summary line, then the closing newline.
    run -j
    [ "$status" -eq 0 ] || fail "mandel -j: status $status"
    [ ! -s "$tmp/err" ] || fail "mandel -j: stderr [$(contents "$tmp/err")]"
    re=$'^\r'"$num draw, $num jump, $num misc, $num sec total"$'\n$'
    slurp out "$tmp/out"
    [[ $out =~ $re ]] || fail "mandel -j: stdout [$out]"
    ;;
  bench)
    # One progress line per frame, one Step per frame: 512 lines until curIter is 512.
    # Neither the window size nor the thread count changes the count; a small window and
    # two threads keep the 1024 parallel regions quick on a busy machine.
    OMP_NUM_THREADS=2 run -b -x 64 -y 48
    [ "$status" -eq 0 ] || fail "mandel -b: status $status"
    [ ! -s "$tmp/err" ] || fail "mandel -b: stderr [$(contents "$tmp/err")]"
    slurp out "$tmp/out"
    lines=$(printf '%s' "$out" | tr -cd '\r' | wc -c)
    [ "$lines" -eq 512 ] || fail "mandel -b: $lines progress lines, expected 512"
    re="^("$'\r'"$num draw, $num calc, $num jump, $num sec misc)+"$'\n$'
    [[ $out =~ $re ]] || fail "mandel -b: stdout is not progress lines and a newline"
    ;;
  errors)
    expect_failure 1 $'Option -x needs a whole number from 1 to 16384, not `0\'.\n' -x 0
    expect_failure 1 $'Option -z needs a finite number above 0, not `-1\'.\n' -z -1
    expect_failure 1 "$bin: invalid option -- 'q'"$'\n'"Unknown option \`-q'."$'\n'"$usage"$'\n' -q
    expect_failure 1 "$bin: option requires an argument -- 'r'"$'\n'"Option -r requires an argument."$'\n'"$usage"$'\n' -j -r
    # The SDL message carries SDL's own text: only its start is fixed.
    SDL_VIDEODRIVER=no-such-driver run -j
    [ "$status" -eq 1 ] || fail "no video driver: status $status, expected 1"
    grep -q "^Couldn't initialize SDL: " "$tmp/err" || fail "no video driver: stderr [$(contents "$tmp/err")]"
    [ ! -s "$tmp/out" ] || fail "no video driver: wrote to stdout"
    ;;
  alloc)
    # 16384 x 8192 pixels: the window (512 MiB) fits under the limit, the model's
    # arrays (several GiB) do not.
    (
      ulimit -v 2000000
      "$bin" -j -x 16384 -y 8192 >"$tmp/out" 2>"$tmp/err"
    )
    status=$?
    [ "$status" -eq 3 ] || fail "out of memory: status $status, expected 3"
    printf 'mandel: not enough memory for a 16384x8192 picture\n' | cmp -s - "$tmp/err" ||
      fail "out of memory: stderr [$(contents "$tmp/err")]"
    [ ! -s "$tmp/out" ] || fail "out of memory: wrote to stdout"

    # A 1 GiB window does not fit under a smaller limit; the 640 x 480 fallback does, and
    # the run still ends with the video-mode message and status 2.
    (
      ulimit -v 900000
      "$bin" -j -x 16384 -y 16384 >"$tmp/out" 2>"$tmp/err"
    )
    status=$?
    [ "$status" -eq 2 ] || fail "no video mode: status $status, expected 2"
    grep -q "^Couldn't set 640x480x32 video mode: " "$tmp/err" ||
      fail "no video mode: stderr [$(contents "$tmp/err")]"
    [ ! -s "$tmp/out" ] || fail "no video mode: wrote to stdout"
    ;;
  *)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
[ "$failed" -eq 0 ] && echo "ok: $case_name"
exit "$failed"
