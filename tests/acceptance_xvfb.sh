#!/usr/bin/env bash
# Acceptance test in a real X window (Xvfb): keys and the mouse by xdotool, the screen by
# xwd. Needs Xvfb, xdotool, xwd and ImageMagick's convert and identify; skipped (status 77)
# without Xvfb.
# Usage: acceptance_xvfb.sh MANDEL
#   MANDEL_SCREENSHOT=file.png  saves the default view at count 101 there (docs/screenshot.png)
#   MANDEL_DEEP_SCREENSHOT=file.png  saves the view at 7.45e-22 there (docs/screenshot-deep.png)
#   MANDEL_ACCEPT_SHOTS=dir     keeps every screenshot as a PNG in dir
set -uo pipefail
bin=$1
readonly kSkip=77
readonly W=640 H=480 CX=320 CY=240  # the default window and its centre pixel
readonly kWait=15                   # seconds any one expected change may take

if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed (scripts/setup installs it)"
  exit $kSkip
fi
for tool in xdotool xwd convert identify od awk; do
  command -v $tool >/dev/null || {
    echo "FAIL: $tool is missing (scripts/setup installs it)"
    exit 1
  }
done

tmp=$(mktemp -d)
xvfb_pid=
mandel_pid=
# stop PID: asks the process to end, and makes it after two seconds.
stop() {
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 40); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.05
  done
  kill -9 "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
cleanup() {
  [ -n "$mandel_pid" ] && stop "$mandel_pid"
  [ -n "$xvfb_pid" ] && stop "$xvfb_pid"
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -s "$tmp/mandel.err" ] && echo "mandel's stderr: $(head -c 2000 "$tmp/mandel.err")"
  exit 1
}

# wait_until SECONDS COMMAND...: polls COMMAND until it succeeds; fails after SECONDS.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.05
  done
}

# The server picks a free display itself and writes its number once it accepts clients.
# -noreset: SDL probes the display with a connection of its own before it opens the
# real one, and a server that resets when its last client leaves refuses the second.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$tmp/display" \
  >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_until 10 test -s "$tmp/display" || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
display=$(head -n1 "$tmp/display")
export DISPLAY=":$display"

# Two threads: the picture needs no more, and a loaded machine stays responsive.
SDL_VIDEODRIVER=x11 OMP_NUM_THREADS=2 OMP_WAIT_POLICY=passive \
  "$bin" >"$tmp/mandel.out" 2>"$tmp/mandel.err" &
mandel_pid=$!

# SDL records the process id on its window. With no window manager the window sits where
# it was created, so the screen can be cut at its place.
find_window() {
  kill -0 "$mandel_pid" 2>/dev/null ||
    fail "mandel ended before its window appeared on $DISPLAY; Xvfb said: $(cat "$tmp/xvfb.log")"
  win=$(xdotool search --onlyvisible --pid "$mandel_pid" 2>/dev/null | head -n1)
  [ -n "$win" ]
}
wait_until 10 find_window || fail "no visible window of mandel"
eval "$(xdotool getwindowgeometry --shell "$win")"
if [ "$WIDTH" -ne $W ] || [ "$HEIGHT" -ne $H ]; then
  fail "window is ${WIDTH}x$HEIGHT, expected ${W}x$H"
fi
xdotool mousemove $((X + CX)) $((Y + CY))
xdotool windowfocus --sync "$win" || fail "cannot focus the window"

# shot NAME: the window as a person sees it, as raw RGB bytes in $tmp/NAME.rgb and one
# "r g b" line per pixel, in row order, in $tmp/NAME.px.
shot() {
  xwd -root -silent | convert xwd:- -crop "${W}x$H+$X+$Y" +repage -depth 8 rgb:"$tmp/$1.rgb" ||
    fail "screenshot $1 failed"
  od -An -v -tu1 -w3 "$tmp/$1.rgb" >"$tmp/$1.px"
  if [ -n "${MANDEL_ACCEPT_SHOTS:-}" ]; then
    mkdir -p "$MANDEL_ACCEPT_SHOTS"
    convert -size "${W}x$H" -depth 8 rgb:"$tmp/$1.rgb" "$MANDEL_ACCEPT_SHOTS/$1.png"
  fi
}
same_shots() { cmp -s "$tmp/$1.rgb" "$tmp/$2.rgb"; }
changed_from() { shot "$2" && ! same_shots "$1" "$2"; }
equal_to() { shot "$2" && same_shots "$1" "$2"; }
# steady NAME: two shots a quarter second apart are identical (the picture is paused).
steady() { shot "$1.a" && sleep 0.25 && shot "$1" && same_shots "$1.a" "$1"; }
# pixel X Y NAME: "r g b" of one pixel of a shot.
pixel() { sed -n "$(($2 * W + $1 + 1))p" "$tmp/$3.px" | xargs; }
key() { xdotool key "$@" || fail "xdotool key $*"; }

# The samples, classified by the plain escape-time iteration in the script itself: the
# default view's pixel (x, y) is c = -0.5 + (10/3)(x - 320)/640 + 2.5i(y - 240)/480.
# e1: escaped at count 1 (|c| > 2), e2: at count 2, e3: at 3 to 20; in: inside the main
# cardioid or the period-2 bulb, never escapes. Samples whose |z|^2 comes near the
# radius are left out, so that rounding cannot move one across the border.
awk -v W=$W -v H=$H 'BEGIN {
  for (y = 4; y < H; y += 8) for (x = 4; x < W; x += 8) {
    cr = -0.5 + (10 / 3) * (x - W / 2) / W; ci = 2.5 * (y - H / 2) / H
    zr = 0; zi = 0; esc = 0; near = 0
    for (k = 0; k <= 20; k++) {
      m = zr * zr + zi * zi
      if (m > 3.95 && m < 4.05) near = 1
      if (m > 4) { esc = k; break }
      t = zr * zr - zi * zi + cr; zi = zi * (zr + zr) + ci; zr = t
    }
    if (near) continue
    if (esc == 1) cls = "e1"; else if (esc == 2) cls = "e2"; else if (esc > 2) cls = "e3"
    else {
      q = (cr - 0.25) ^ 2 + ci ^ 2
      if (q * (q + cr - 0.25) < 0.25 * ci * ci || (cr + 1) ^ 2 + ci ^ 2 < 0.0625) cls = "in"
      else continue
    }
    print x, y, cls
  }
}' >"$tmp/samples"

# compare A B CLASSES SCALE SHIFT: for the samples of CLASSES (a regex), compares pixel
# (x, y) of shot A with the pixel of shot B where the view change puts it: x' = 320 +
# SCALE (x - 320) - SHIFT, y' = 240 + SCALE (y - 240). Prints "equal total".
compare() {
  awk -v cls="^($3)\$" -v s="$4" -v dx="$5" -v W=$W -v H=$H -v CX=$CX -v CY=$CY '
    FILENAME == ARGV[1] {
      if ($3 !~ cls) next
      nx = CX + s * ($1 - CX) - dx; ny = CY + s * ($2 - CY)
      if (nx < 0 || nx >= W || ny < 0 || ny >= H) next
      n++; ia[n] = $2 * W + $1; ib[n] = ny * W + nx; wa[ia[n]]; wb[ib[n]]
      next
    }
    FILENAME == ARGV[2] { if (FNR - 1 in wa) a[FNR - 1] = $0; next }
    { if (FNR - 1 in wb) b[FNR - 1] = $0 }
    END { for (i = 1; i <= n; i++) eq += (a[ia[i]] == b[ib[i]]); print eq + 0, n + 0 }
  ' "$tmp/samples" "$tmp/$1.px" "$tmp/$2.px"
}
count() { awk -v c="^($1)\$" '$3 ~ c { n++ } END { print n + 0 }' "$tmp/samples"; }
for c in e1 e2 e3 in; do
  [ "$(count $c)" -ge 20 ] || fail "too few samples of class $c"
done

# judge EQUAL TOTAL all|differ|half: all samples match; at most one in twenty does (colours
# can coincide where pixels are expected to differ); at most half do (the palettes share
# some of their routing, so a palette change keeps many colours). Fewer than ten samples
# prove nothing.
judge() {
  local eq=$1 n=$2 want=$3
  [ "$n" -ge 10 ] || return 1
  case $want in
    all) [ "$eq" -eq "$n" ] ;;
    differ) [ $((eq * 20)) -le "$n" ] ;;
    half) [ $((eq * 2)) -le "$n" ] ;;
  esac
}
# expect A B CLASSES SCALE SHIFT HOW WHAT: one comparison, judged.
expect() {
  local eq n
  read -r eq n <<<"$(compare "$1" "$2" "$3" "$4" "$5")"
  judge "$eq" "$n" "$6" || fail "$7 ($eq of $n samples match)"
}
# holds_after NAME A CLASSES SCALE SHIFT HOW: takes shot NAME and judges it
# against shot A; for waiting until a key's effect is on the screen.
holds_after() {
  local eq n
  shot "$1" || return 1
  read -r eq n <<<"$(compare "$2" "$1" "$3" "$4" "$5")"
  judge "$eq" "$n" "$6"
}

# 1. The first frames: the window fills with the picture.
shot black
wait_until $kWait changed_from black first || fail "the window stays as it opened"

# 2. Paused and restarted: space, then Backspace gives the picture of count 1 (one Step
# from scratch), the same whatever count the running picture had reached.
key space
wait_until $kWait steady paused || fail "the picture does not stop after space"
key BackSpace
wait_until $kWait changed_from paused count1.a || fail "Backspace while paused changes nothing"
wait_until $kWait steady count1 || fail "the picture does not stay still after Backspace"

# 3. Period: one more frame (count 2). What escaped at count 1 stays as painted; what
# escapes at count 2 is repainted as escaped.
key period
wait_until $kWait changed_from count1 count2.a || fail "period while paused shows no frame"
wait_until $kWait steady count2 || fail "frames go on after one period"
expect count1 count2 e1 1 0 all "pixels escaped at count 1 changed after period"
expect count1 count2 e2 1 0 differ "pixels escaping at count 2 unchanged after period"

# 4. Comma steps back by one: exactly the picture of count 1 again (so period made
# exactly one frame).
key comma
wait_until $kWait equal_to count1 back1 || fail "comma does not restore the picture of count 1"

# 5. Five Ctrl+period: 20 iterations each, so count 101. This is the picture of the
# default view: the set, with its interior still iterating and the outside escaped.
key ctrl+period ctrl+period ctrl+period ctrl+period ctrl+period
wait_until $kWait changed_from back1 jumping || fail "Ctrl+period changes nothing"
wait_until $kWait steady count101 || fail "the picture does not settle after Ctrl+period"
expect count2 count101 "e1|e2" 1 0 all "escaped pixels repainted differently at count 101"
expect count2 count101 e3 1 0 differ "pixels escaping at counts 3 to 20 still as at count 2"
expect count1 count101 in 1 0 differ "the interior of the set does not iterate"
centre=$(pixel $CX $CY count101)
for x in 0 $((W - 1)); do
  for y in 0 $((H - 1)); do
    [ "$(pixel $x $y count101)" != "$centre" ] || fail "corner ($x, $y) has the centre's colour"
  done
done
if [ -n "${MANDEL_SCREENSHOT:-}" ]; then
  convert -size "${W}x$H" -depth 8 rgb:"$tmp/count101.rgb" -strip \
    -define png:compression-level=9 "$MANDEL_SCREENSHOT" || fail "cannot write $MANDEL_SCREENSHOT"
fi

# 6. Running again, then equals: the view zooms in by 2 about its centre, and every
# pixel that had escaped is carried to its new place unchanged.
key space
wait_until $kWait changed_from count101 running || fail "the picture does not run after space"
key equal
wait_until $kWait holds_after zoomed count101 "e1|e2|e3" 2 0 all ||
  fail "equals does not zoom in by 2 about the centre"

# 7. Right: the view moves an eighth of its width (80 pixels) to the right, the picture
# to the left.
key Right
wait_until $kWait holds_after panned count101 "e1|e2|e3" 2 80 all ||
  fail "Right does not pan the picture 80 pixels to the left"

# 8. c: the next palette repaints the same pixels in other colours; four more presses
# come back round to the first palette.
key c
wait_until $kWait holds_after recoloured count101 "e1|e2|e3" 2 80 half ||
  fail "c does not change the colours"
key c c c c
wait_until $kWait holds_after palette0 count101 "e1|e2|e3" 2 80 all ||
  fail "five presses of c do not come back to the first palette"

title_is() { [[ $(xdotool getwindowname "$win" 2>/dev/null) =~ $1 ]]; }

# 8b. k: the smooth colouring paints the escaped pixels in other colours and the title
# names it; three more presses (distance, both, the palettes) come back to the picture of
# the palettes.
key k
wait_until $kWait holds_after smooth count101 "e1|e2|e3" 2 80 half ||
  fail "k does not change the colours"
wait_until $kWait title_is 'long double  smooth classic$' ||
  fail "title after k [$(xdotool getwindowname "$win")]"
key k k k
wait_until $kWait holds_after palettes count101 "e1|e2|e3" 2 80 all ||
  fail "four presses of k do not come back to the palettes"

# 9. ] (faster frames) shows nothing by itself, but the window must still take keys:
# paused, Backspace restarts the new view, whose pixels show exactly the colours that
# the same points had at count 1 in the first view.
key bracketright space BackSpace
wait_until $kWait holds_after restarted count1 "e1|e2|e3|in" 2 80 all ||
  fail "Backspace in the moved view does not restart it at count 1"

# 10. q ends the program, with status 0, at once.
key q
mandel_gone() { ! kill -0 "$mandel_pid" 2>/dev/null; }
wait_until 5 mandel_gone || fail "mandel still runs 5 s after q"
wait "$mandel_pid"
status=$?
mandel_pid=
[ "$status" -eq 0 ] || fail "mandel ended with status $status after q"
[ ! -s "$tmp/mandel.out" ] || fail "mandel wrote to stdout: $(head -c 200 "$tmp/mandel.out")"
[ ! -s "$tmp/mandel.err" ] || fail "mandel wrote to stderr"

# ---- The explorer: title, p, the mouse, s, deep zoom, and a window that answers while a
# deep view is prepared. Each run starts mandel anew, in $tmp/run (where s saves).

# start ARGS...: mandel with ARGS in a window of its own, found and focused.
start() {
  local exe
  exe=$(realpath "$bin")
  mkdir -p "$tmp/run"
  (cd "$tmp/run" && SDL_VIDEODRIVER=x11 OMP_NUM_THREADS=2 OMP_WAIT_POLICY=passive \
    exec "$exe" "$@") >"$tmp/mandel.out" 2>"$tmp/mandel.err" &
  mandel_pid=$!
  started=$EPOCHREALTIME
  wait_until 10 find_window || fail "no visible window of mandel $*"
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove $((X + CX)) $((Y + CY))
  xdotool windowfocus --sync "$win" || fail "cannot focus the window"
}
# quit: q ends mandel with status 0 and nothing on stderr.
quit() {
  key q
  wait_until 5 mandel_gone || fail "mandel still runs 5 s after q"
  wait "$mandel_pid"
  local st=$?
  mandel_pid=
  [ "$st" -eq 0 ] || fail "mandel ended with status $st after q"
  [ ! -s "$tmp/mandel.err" ] || fail "mandel wrote to stderr"
}
# printed N TEXT: line N of mandel's stdout is TEXT.
printed() { [ "$(sed -n "$1p" "$tmp/mandel.out")" = "$2" ]; }
expect_printed() {
  wait_until $kWait printed "$1" "$2" ||
    fail "$3: line $1 of stdout is [$(sed -n "$1p" "$tmp/mandel.out")], expected [$2]"
}
# at X Y: the pointer on pixel (X, Y) of the window.
at() { xdotool mousemove $((X + $1)) $((Y + $2)) || fail "xdotool mousemove $*"; }
# colours NAME: the number of distinct colours in shot NAME.
colours() { convert -size "${W}x$H" -depth 8 rgb:"$tmp/$1.rgb" -format %k info:; }
many_colours() { shot "$1" && [ "$(colours "$1")" -ge "$2" ]; }
elapsed_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }'; }

# 11. The title names the place, the scale, the count and the model; p prints the view's
# command line, one line per press.
start
wait_until $kWait title_is '^mandel  -0\.50000 \+0\.00000i  scale 1  count [0-9]+  long double$' ||
  fail "title [$(xdotool getwindowname "$win")]"
key space BackSpace
wait_until $kWait steady m1 || fail "the picture does not stay still after space and Backspace"
key p
expect_printed 1 "mandel -r -0.5 -i 0 -z 1" "p"

# 12. The wheel zooms in by 2 about the pointer: the point under it stays there, so the
# picture is the count-1 picture magnified about that pixel. A right click zooms out about
# it again, a left click zooms in about another pixel.
at $((CX + 160)) $CY
xdotool click 4
wait_until $kWait holds_after wheel m1 "e1|e2|e3|in" 2 160 all ||
  fail "the wheel does not zoom in by 2 about the pointer"
key p
expect_printed 2 "mandel -r -0.083333 -i 0 -z 0.5" "p after the wheel"
xdotool click 3
wait_until $kWait holds_after right m1 "e1|e2|e3|in" 1 0 all ||
  fail "a right click does not zoom out by 2 about the pointer"
at $((CX - 160)) $CY
xdotool click 1
wait_until $kWait holds_after left m1 "e1|e2|e3|in" 2 -160 all ||
  fail "a left click does not zoom in by 2 about the pointer"
key p
expect_printed 3 "mandel -r -0.916667 -i 0 -z 0.5" "p after the left click"

# 13. A drag with the left button pans by whole pixels: the picture follows the pointer.
at $CX $CY
xdotool mousedown 1
for dx in 2 10 30 60 80; do at $((CX + dx)) $CY; sleep 0.02; done
xdotool mouseup 1
wait_until $kWait holds_after dragged m1 "e1|e2|e3|in" 2 -240 all ||
  fail "a drag of 80 pixels does not move the picture 80 pixels"
key p
expect_printed 4 "mandel -r -1.125 -i 0 -z 0.5" "p after the drag"
wait_until $kWait title_is '^mandel  -1\.12500 \+0\.00000i  scale 0\.5  count 1  long double$' ||
  fail "title after the drag [$(xdotool getwindowname "$win")]"

# 14. s saves the window as a PNG of its size in the current directory, prints its name,
# and the picture carries the view's command line.
key s
has_line() { [ -n "$(sed -n "$1p" "$tmp/mandel.out")" ]; }
wait_until $kWait has_line 5 || fail "s prints no file name"
saved=$(sed -n 5p "$tmp/mandel.out")
[[ $saved =~ ^mandel-[0-9]{8}-[0-9]{6}(-[0-9]+)?\.png$ ]] || fail "s printed [$saved]"
[ -f "$tmp/run/$saved" ] || fail "s printed $saved but there is no such file"
[ "$(identify -format %wx%h "$tmp/run/$saved")" = "${W}x$H" ] ||
  fail "$saved is $(identify -format %wx%h "$tmp/run/$saved"), not ${W}x$H"
grep -aq "mandel -r -1.125 -i 0 -z 0.5" "$tmp/run/$saved" || fail "$saved carries no view"
quit

# 15. No depth floor: from a boundary view at 1e-13 (c = i), 27 presses of equals go to
# 7.45e-22, far below what long double resolves. The deep model takes over and the picture
# stays detailed (long double alone shows a few flat blocks there).
start -r 0 -i 1 -z 1e-13
wait_until $kWait title_is 'scale 1e-13  count [0-9]+  long double$' ||
  fail "title at 1e-13 [$(xdotool getwindowname "$win")]"
key $(printf 'equal %.0s' $(seq 27))
wait_until 30 title_is 'scale 7\.45e-22  count [1-9][0-9]*  deep$' ||
  fail "title at 7.45e-22 [$(xdotool getwindowname "$win")]"
wait_until 30 many_colours deep 2000 ||
  fail "the picture at 7.45e-22 has only $(colours deep) colours"
if [ -n "${MANDEL_DEEP_SCREENSHOT:-}" ]; then
  sleep 2
  shot deep
  convert -size "${W}x$H" -depth 8 rgb:"$tmp/deep.rgb" -strip \
    -define png:compression-level=9 "$MANDEL_DEEP_SCREENSHOT" ||
    fail "cannot write $MANDEL_DEEP_SCREENSHOT"
fi
key p
expect_printed 1 "mandel -r 0 -i 1 -z 7.4505805969238283513e-22" "p at 7.45e-22"
quit

# 16. The window answers while a deep view is prepared: started at 1e-2000 (a reference
# orbit in 7 000 bits, seconds of work), the title shows the preparation; a zoom and p
# pressed meanwhile are both done once it is ready; q ends the program at once.
famous_re=-0.74364388703715870475219150611477
famous_im=0.13182590420531197049313205638514
start -r $famous_re -i $famous_im -z 1e-2000
wait_until $kWait title_is 'scale 1e-2000  count 0  deep  preparing' ||
  fail "no preparation in the title [$(xdotool getwindowname "$win")]"
key equal p
# Two preparations on two threads of a busy machine: give them time.
wait_until 60 printed 1 "mandel -r $famous_re -i $famous_im -z 5e-2001" ||
  fail "p after equals while preparing: [$(cat "$tmp/mandel.out")]"
quit
start -r $famous_re -i $famous_im -z 1e-2000
wait_until $kWait title_is 'preparing' || fail "no preparation in the title"
prepared_for=$(elapsed_since "$started")
key q
asked=$EPOCHREALTIME
wait_until 5 mandel_gone || fail "mandel still runs 5 s after q while preparing"
took=$(elapsed_since "$asked")
wait "$mandel_pid"
st=$?
mandel_pid=
[ "$st" -eq 0 ] || fail "mandel ended with status $st after q while preparing"
awk -v t="$took" 'BEGIN { exit !(t <= 0.5) }' ||
  fail "q while preparing took $took s (after $prepared_for s of preparation)"

echo "ok: acceptance in a real window"
