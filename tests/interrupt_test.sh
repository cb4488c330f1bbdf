#!/usr/bin/env bash
# Ctrl-C (SIGINT) and SIGTERM sent to a running benchmark under SDL's dummy video driver:
# -j ends before its next row with status 130 and no output at all; -b ends after the frame
# in which the quit arrives, with status 0 and its progress lines closed by the newline.
# Usage: interrupt_test.sh MANDEL
set -uo pipefail
bin=$1
export SDL_VIDEODRIVER=dummy OMP_NUM_THREADS=2
. "$(dirname "$0")/script_lib.sh"

# interrupt SIGNAL ARGS... : starts the binary, sends SIGNAL once it is under way and
# waits for it; sets status, and leaves stdout and stderr in files.
interrupt() {
  local sig=$1
  shift
  # A script's background jobs start with SIGINT ignored, and SDL leaves an ignored signal
  # alone: the binary gets the default handling, which SDL then replaces with its own.
  env --default-signal=INT,TERM "$bin" "$@" >"$tmp/out" 2>"$tmp/err" &
  local pid=$! threads=0 i
  # The OpenMP threads start after SDL_Init, so SDL's handlers are in place by then.
  for ((i = 0; i < 400 && threads < 2; ++i)); do
    sleep 0.05
    threads=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
  done
  [ "$threads" -ge 2 ] || fail "mandel $*: never started its threads"
  sleep 0.5
  kill -s "$sig" "$pid"
  wait "$pid"
  status=$?
}

# 4 million pixels: a row of the script, or a few frames, take a good part of a second,
# while the whole run takes many seconds.
for sig in INT TERM; do
  interrupt "$sig" -j -x 2000 -y 2000
  [ "$status" -eq 130 ] || fail "mandel -j, SIG$sig: status $status, expected 130"
  [ ! -s "$tmp/out" ] || fail "mandel -j, SIG$sig: stdout [$(tr '\r' '|' <"$tmp/out")]"
  [ ! -s "$tmp/err" ] || fail "mandel -j, SIG$sig: stderr [$(cat "$tmp/err")]"

  interrupt "$sig" -b -x 2000 -y 2000
  [ "$status" -eq 0 ] || fail "mandel -b, SIG$sig: status $status, expected 0"
  [ ! -s "$tmp/err" ] || fail "mandel -b, SIG$sig: stderr [$(cat "$tmp/err")]"
  lines=$(tr -cd '\r' <"$tmp/out" | wc -c)
  # At least one frame, and far fewer than the 512 of a whole run.
  [ "$lines" -ge 1 ] && [ "$lines" -lt 512 ] ||
    fail "mandel -b, SIG$sig: $lines progress lines, expected between 1 and 511"
  [ "$(tail -c 1 "$tmp/out" | od -An -c | tr -d ' ')" = '\n' ] ||
    fail "mandel -b, SIG$sig: output does not end with the newline"
done
[ "$failed" -eq 0 ] && echo "ok: interrupt"
exit "$failed"
