#!/usr/bin/env bash
# Ctrl-C (SIGINT) and SIGTERM sent to a running benchmark under SDL's dummy video driver:
# -j ends before its next row with status 130 and no output at all; -b ends after the frame
# in which the quit arrives, with status 0 and its progress lines closed by the newline; -o
# ends within half a second with status 130 and leaves no file.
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
# -o of a deep view, stopped in the middle of its one long Jump, a poster between or in its
# bands, and a deep poster in a colouring while its reference is prepared for the bands of
# the whole picture or its tiles: status 130 within half a second of the signal, no picture
# and no temporary file.
deep=(-r -0.743643905408516346139167777362895954483452896535197220871259274292089139245683381876
  -i 0.131825884707101357396512236123580497158549899797886746498052704322805940025765770742
  -z 3.3e-30 -x 320 -y 240)
for sig in INT TERM; do
  for what in deep poster deep_poster; do
    case $what in
      deep) args=("${deep[@]}" -o "$tmp/p.png") ;;
      poster) args=(-x 20000 -y 4000 -o "$tmp/p.png") ;;
      deep_poster) args=("${deep[@]}" -x 20000 -n 80000 -k both -o "$tmp/p.png") ;;
    esac
    rm -f "$tmp"/p.png*
    env --default-signal=INT,TERM "$bin" "${args[@]}" >"$tmp/out" 2>"$tmp/err" &
    pid=$!
    sleep 2
    kill -s "$sig" "$pid"
    sent=$(date +%s%N)
    wait "$pid"
    status=$?
    took=$((($(date +%s%N) - sent) / 1000000))
    [ "$status" -eq 130 ] || fail "mandel -o $what, SIG$sig: status $status, expected 130"
    [ "$took" -le 500 ] || fail "mandel -o $what, SIG$sig: ended $took ms after the signal"
    ! compgen -G "$tmp/p.png*" >/dev/null || fail "mandel -o $what, SIG$sig: left $(ls "$tmp")"
  done
done
[ "$failed" -eq 0 ] && echo "ok: interrupt"
exit "$failed"
