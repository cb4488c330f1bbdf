#!/usr/bin/env bash
# End-to-end runs of the built mandel binary under SDL's dummy video driver: output,
# messages and exit status checked together. Usage: app_e2e.sh MANDEL CASE
set -uo pipefail
bin=$1
case_name=$2
export SDL_VIDEODRIVER=dummy
. "$(dirname "$0")/script_lib.sh"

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
usage='usage: mandel [-b] [-j] [-f] [-r real] [-i imag] [-z scale] [-x width] [-y height] [-o file] [-n count] [-l file] [-k colouring] [-g gradient.ggr] [-a samples] [-t seconds]'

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
    expect_failure 1 $'Option -z needs a number from 1e-100000 to 1e+4900, not `1e-100001\'.\n' -z 1e-100001
    expect_failure 1 "$bin: invalid option -- 'q'"$'\n'"Unknown option \`-q'."$'\n'"$usage"$'\n' -q
    expect_failure 1 "$bin: option requires an argument -- 'r'"$'\n'"Option -r requires an argument."$'\n'"$usage"$'\n' -j -r
    expect_failure 1 $'Option -k needs one of palette, smooth, distance or both, not `rainbow\'.\n' -k rainbow
    # A gradient is read before any window opens; its message names the file, the line and why.
    printf 'GIMP Gradient\n2\n0 0.5 1 0 0 0 1 1 1 1 1 0 0\n' >"$tmp/short.ggr"
    expect_failure 1 "mandel: $tmp/short.ggr: line 4: 2 segments expected, but the file ends after 1"$'\n' -g "$tmp/short.ggr" -j
    expect_failure 1 "mandel: $tmp/none.ggr: No such file or directory"$'\n' -g "$tmp/none.ggr" -j
    # The SDL message carries SDL's own text: only its start is fixed.
    SDL_VIDEODRIVER=no-such-driver run -j
    [ "$status" -eq 1 ] || fail "no video driver: status $status, expected 1"
    grep -q "^Couldn't initialize SDL: " "$tmp/err" || fail "no video driver: stderr [$(contents "$tmp/err")]"
    [ ! -s "$tmp/out" ] || fail "no video driver: wrote to stdout"
    ;;
  offline)
    # -o needs neither a display nor a video driver; -l of its picture gives it again.
    unset DISPLAY SDL_VIDEODRIVER
    # png_size FILE : "WIDTHxHEIGHT" from the PNG header, or nothing for another file.
    png_size() {
      [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || return
      local w h
      w=$(od -An -j16 -N4 -tu1 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
      h=$(od -An -j20 -N4 -tu1 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
      echo "${w}x$h"
    }
    run -o "$tmp/a.png" -x 40 -y 30 -n 200 -r -0.75 -i 0.1 -z 0.05
    [ "$status" -eq 0 ] || fail "mandel -o: status $status, stderr [$(contents "$tmp/err")]"
    [ ! -s "$tmp/out" ] && [ ! -s "$tmp/err" ] || fail "mandel -o: wrote [$(contents "$tmp/out")] [$(contents "$tmp/err")]"
    [ "$(png_size "$tmp/a.png")" = 40x30 ] || fail "mandel -o: not a 40x30 PNG"
    grep -q 'mandel -r -0.75 -i 0.1 -z ' "$tmp/a.png" || fail "mandel -o: no view in the picture"
    run -l "$tmp/a.png" -o "$tmp/b.png"
    [ "$status" -eq 0 ] || fail "mandel -l -o: status $status, stderr [$(contents "$tmp/err")]"
    cmp -s "$tmp/a.png" "$tmp/b.png" || fail "mandel -l A -o B: B differs from A"
    # The count by the rule, at a size of its own.
    run -o "$tmp/c.png" -x 7 -y 5
    [ "$status" -eq 0 ] || fail "mandel -o without -n: status $status"
    [ "$(png_size "$tmp/c.png")" = 7x5 ] || fail "mandel -o without -n: not a 7x5 PNG"
    # A deep view in the seahorse valley, its centre given to 40 digits: the picture
    # carries them whole, and -l of it gives the same file again.
    re=-0.7436438870371587047521915061147740000001
    im=0.1318259042053119704931320563851390000001
    run -o "$tmp/d.png" -x 16 -y 12 -r "$re" -i "$im" -z 1e-25 -n 20000
    [ "$status" -eq 0 ] || fail "mandel -o deep: status $status, stderr [$(contents "$tmp/err")]"
    [ "$(png_size "$tmp/d.png")" = 16x12 ] || fail "mandel -o deep: not a 16x12 PNG"
    grep -q -- "-r $re -i $im -z " "$tmp/d.png" || fail "mandel -o deep: the view lost the centre's digits"
    run -l "$tmp/d.png" -o "$tmp/d2.png"
    [ "$status" -eq 0 ] || fail "mandel -l -o deep: status $status, stderr [$(contents "$tmp/err")]"
    cmp -s "$tmp/d.png" "$tmp/d2.png" || fail "mandel -l D -o D2 at a deep view: D2 differs from D"
    # A centre of 20000 digits is taken whole.
    run -o "$tmp/long.png" -x 8 -y 6 -n 10 -r "-0.7$(printf '3%.0s' {1..20000})" -i 0.1
    [ "$status" -eq 0 ] || fail "mandel -o, a long -r: status $status, stderr [$(contents "$tmp/err")]"
    grep -Eq -- "-r -0\.73+ -i 0\.1 " "$tmp/long.png" || fail "mandel -o, a long -r: the view"
    # Each colouring, with a gradient of the user's: the picture carries both, and -l of it
    # gives the same file again.
    printf 'GIMP Gradient\nName: e2e\n1\n0 0.5 1 0.1 0.2 0.9 1 1 0.8 0.1 1 2 1\n' >"$tmp/g.ggr"
    for k in smooth distance both; do
      run -o "$tmp/$k.png" -x 24 -y 16 -n 300 -r -0.75 -i 0.1 -z 0.05 -k $k -g "$tmp/g.ggr"
      [ "$status" -eq 0 ] && [ ! -s "$tmp/err" ] || fail "mandel -o -k $k: status $status, stderr [$(contents "$tmp/err")]"
      grep -qa "mandel colouring.$k" "$tmp/$k.png" || fail "mandel -o -k $k: no colouring in the picture"
      run -l "$tmp/$k.png" -o "$tmp/$k-again.png"
      cmp -s "$tmp/$k.png" "$tmp/$k-again.png" || fail "mandel -l -o of a $k picture: it differs"
    done
    rm "$tmp"/*.ggr "$tmp"/smooth*.png "$tmp"/distance*.png "$tmp"/both*.png
    [ "$(ls "$tmp" | wc -l)" -eq 8 ] || fail "-o left other files: $(ls "$tmp")"
    # Beyond long double's range: beside c = i, 6000 zeros after the point, at 1e-6000. The
    # deep model draws it, the picture carries the centre whole and the scale as given, and
    # -l of it gives the same file again.
    zeros=$(printf '0%.0s' {1..6000})
    deep_view=(-r "0.${zeros}37" -i "1.${zeros}21" -z 1e-6000)
    run -o "$tmp/e.png" -x 32 -y 24 -n 300 "${deep_view[@]}"
    [ "$status" -eq 0 ] || fail "mandel -o at 1e-6000: status $status, stderr [$(tail -c 300 "$tmp/err")]"
    [ "$(png_size "$tmp/e.png")" = 32x24 ] || fail "mandel -o at 1e-6000: not a 32x24 PNG"
    grep -q -- "mandel ${deep_view[*]}" "$tmp/e.png" || fail "mandel -o at 1e-6000: the view"
    run -l "$tmp/e.png" -o "$tmp/e2.png"
    [ "$status" -eq 0 ] || fail "mandel -l -o at 1e-6000: status $status, stderr [$(tail -c 300 "$tmp/err")]"
    cmp -s "$tmp/e.png" "$tmp/e2.png" || fail "mandel -l E -o E2 at 1e-6000: E2 differs from E"
    # A poster wider than one model: bands of tiles, written row by row; -l of it gives the
    # same file, and -a its samples along.
    run -o "$tmp/poster.png" -x 20000 -y 24 -n 50 -a 2 -r -0.75 -i 0.1 -z 0.0005
    [ "$status" -eq 0 ] || fail "mandel -o poster: status $status, stderr [$(contents "$tmp/err")]"
    [ "$(png_size "$tmp/poster.png")" = 20000x24 ] || fail "mandel -o poster: not a 20000x24 PNG"
    run -l "$tmp/poster.png" -o "$tmp/poster2.png"
    cmp -s "$tmp/poster.png" "$tmp/poster2.png" || fail "mandel -l POSTER -o P2: P2 differs"
    [ "$(ls "$tmp" | wc -l)" -eq 12 ] || fail "-o left other files: $(ls "$tmp")"

    mkdir "$tmp/dir"
    echo text >"$tmp/text.png"
    expect_failure 1 "mandel: $tmp/none/p.png: No such file or directory"$'\n' -o "$tmp/none/p.png"
    expect_failure 1 "mandel: $tmp/dir: Is a directory"$'\n' -o "$tmp/dir"
    expect_failure 1 "mandel: $tmp/text.png/p.png: Not a directory"$'\n' -o "$tmp/text.png/p.png"
    expect_failure 1 "mandel: $tmp/none.png: No such file or directory"$'\n' -l "$tmp/none.png"
    expect_failure 1 "mandel: $tmp/text.png: not a PNG picture"$'\n' -l "$tmp/text.png"
    expect_failure 1 $'Option -n needs a whole number from 1 to 1073741824, not `0\'.\n' -o "$tmp/p.png" -n 0
    expect_failure 1 $'Option -o needs a file name, not `\'.\n' -o ''
    if [ "$(id -u)" -ne 0 ]; then
      mkdir "$tmp/ro" && chmod 555 "$tmp/ro"
      expect_failure 1 "mandel: $tmp/ro/p.png: Permission denied"$'\n' -o "$tmp/ro/p.png"
      [ -z "$(ls -A "$tmp/ro")" ] || fail "a read-only directory got files"
    fi
    [ -z "$(ls -A "$tmp/dir")" ] || fail "-o into a directory left files in it"
    [ ! -e "$tmp/p.png" ] || fail "a bad -n still wrote the picture"
    ;;
  crafted)
    # Crafted pictures given to -l: each ends at once with status 1 and one short line that
    # says why, never a hang nor the file's text in full. Built from a picture of the
    # program's own by putting other text chunks in place of its four.
    # be32 N : N as four bytes, most significant first.
    be32() {
      printf '%b' "$(printf '\\x%02x' $(($1 >> 24 & 255)) $(($1 >> 16 & 255)) $(($1 >> 8 & 255)) \
        $(($1 & 255)))"
    }
    # chunk TYPE FILE : a chunk of that type holding FILE's bytes; its CRC-32 is the one
    # gzip puts in its trailer, least significant byte first.
    chunk() {
      { printf '%s' "$1"; cat "$2"; } >"$tmp/typed"
      local crc
      crc=$(gzip -c <"$tmp/typed" | tail -c 8 | head -c 4 | od -An -tx1 | awk '{print $4 $3 $2 $1}')
      be32 "$(stat -c %s "$2")"
      cat "$tmp/typed"
      be32 $((16#$crc))
    }
    # text KEY VALUE : a tEXt chunk; both are printf formats, so \x00 gives a NUL byte.
    text() {
      printf "$1\\x00$2" >"$tmp/text"
      chunk tEXt "$tmp/text"
    }
    run -o "$tmp/base.png" -x 4 -y 3 -n 1
    [ "$status" -eq 0 ] || fail "mandel -o for the base picture: status $status"
    idat=$(grep -obUaF IDAT "$tmp/base.png" | head -n 1 | cut -d: -f1)
    # picture NAME CHUNK_FILE : the base picture with the chunks of CHUNK_FILE as its texts.
    picture() {
      { head -c 33 "$tmp/base.png"; cat "$2"; tail -c +$((idat - 3)) "$tmp/base.png"; } >"$tmp/$1"
    }
    # expect_refused NAME REASON : -l of it gives "mandel: FILE: REASON" alone, status 1.
    expect_refused() {
      timeout 20 "$bin" -l "$tmp/$1" -o "$tmp/never.png" -n 1 >"$tmp/out" 2>"$tmp/err"
      status=$?
      [ "$status" -ne 124 ] || fail "-l $1: still running after 20 s"
      [ "$status" -eq 1 ] || fail "-l $1: status $status, expected 1"
      [ "$(wc -c <"$tmp/err")" -le 400 ] || fail "-l $1: a message of $(wc -c <"$tmp/err") bytes"
      printf 'mandel: %s: %s\n' "$tmp/$1" "$2" | cmp -s - "$tmp/err" ||
        fail "-l $1: stderr [$(head -c 600 "$tmp/err")], expected [$2]"
      [ ! -s "$tmp/out" ] && [ ! -e "$tmp/never.png" ] || fail "-l $1: wrote output"
    }
    ours='not a picture saved by mandel'
    view='mandel -r -0.75 -i 0.1 -z 0.05'

    { text 'mandel view' "mandel$(yes ' -r 0' | head -n 200000 | tr -d '\n')"
      text 'mandel count' 1; text 'mandel palette' 0; } >"$tmp/chunks"
    picture megabyte.png "$tmp/chunks"
    expect_refused megabyte.png "$ours (a view's command line has at most 200102 characters, not 1000006 (\`mandel$(printf ' -r 0%.0s' {1..18}) -r ...'))"

    { text 'mandel view' "$view\\x00\\033[2J"; text 'mandel count' 1; text 'mandel palette' 0; } >"$tmp/chunks"
    picture nul-in-view.png "$tmp/chunks"
    expect_refused nul-in-view.png "$ours (\`mandel view' holds a NUL byte: \`$view\\x00\\x1b[2J')"

    { text 'mandel\x00view' "$view"; text 'mandel count' 1; text 'mandel palette' 0; } >"$tmp/chunks"
    picture nul-in-key.png "$tmp/chunks"
    expect_refused nul-in-key.png "$ours (it carries no view)"

    { text 'mandel view' "$view"; text 'mandel count' 0; text 'mandel palette' 0; } >"$tmp/chunks"
    picture count-zero.png "$tmp/chunks"
    expect_refused count-zero.png "$ours (count 0 is not from 1 to 1073741824)"

    # The same chunks, made well, give the view: the crafting is not what is refused.
    { text 'mandel view' "$view"; text 'mandel count' 7; text 'mandel palette' 2; } >"$tmp/chunks"
    picture good.png "$tmp/chunks"
    run -l "$tmp/good.png" -o "$tmp/good-again.png"
    [ "$status" -eq 0 ] || fail "-l of a crafted good picture: status $status, stderr [$(contents "$tmp/err")]"
    grep -q "mandel -r -0.75 -i 0.1 -z 0.05" "$tmp/good-again.png" || fail "-l of a crafted good picture: the view"
    ;;
  alloc)
    # Each run under its own address-space limit, in a scratch directory: an allocation
    # failure must end in a message and a status, never in an abort or a core file.
    # Two threads, so that the thread stacks do not grow with the machine's core count.
    export OMP_NUM_THREADS=2
    bin=$(realpath "$bin")
    # limited KBYTES ARGS... : runs the binary under ulimit -v KBYTES; sets status.
    limited() {
      local kbytes=$1
      shift
      (
        cd "$tmp" || exit 99
        ulimit -v "$kbytes"
        exec "$bin" "$@" >"$tmp/out" 2>"$tmp/err"
      )
      status=$?
      [ "$status" -lt 128 ] || fail "mandel $* under $kbytes KiB: killed by signal $((status - 128))"
      ! compgen -G "$tmp/core*" >/dev/null || fail "mandel $* under $kbytes KiB: left a core file"
    }
    # expect_out_of_memory KBYTES WIDTH HEIGHT : status 3 and the message for that size.
    expect_out_of_memory() {
      limited "$1" -j -x "$2" -y "$3"
      [ "$status" -eq 3 ] || fail "${2}x$3 under $1 KiB: status $status, expected 3"
      printf 'mandel: not enough memory for a %dx%d picture\n' "$2" "$3" | cmp -s - "$tmp/err" ||
        fail "${2}x$3 under $1 KiB: stderr [$(contents "$tmp/err")]"
      [ ! -s "$tmp/out" ] || fail "${2}x$3 under $1 KiB: wrote to stdout"
    }

    # The window (512 MiB at 16384 x 8192, 1 GiB at 16384 x 16384) fits under the limit,
    # the model's arrays (5 and 10 GiB) do not.
    expect_out_of_memory 2000000 16384 8192
    expect_out_of_memory 4000000 16384 16384

    # A 1 GiB window does not fit under a smaller limit; the 640 x 480 fallback does, and
    # the run still ends with the video-mode message and status 2.
    limited 900000 -j -x 16384 -y 16384
    [ "$status" -eq 2 ] || fail "no video mode: status $status, expected 2"
    grep -q "^Couldn't set 640x480x32 video mode: " "$tmp/err" ||
      fail "no video mode: stderr [$(contents "$tmp/err")]"
    [ ! -s "$tmp/out" ] || fail "no video mode: wrote to stdout"

    # 64 threads of 8 MiB stacks (512 MiB), a 64 MiB window and a 600 MiB model: the limit
    # holds the threads and the window, or the window and the model, but not all three.
    # The threads start before the model is allocated, so the model's allocation fails and
    # says so; were they started by the first Jump, the OpenMP runtime would end the
    # process with its own message and status 1.
    OMP_NUM_THREADS=64 OMP_STACKSIZE=8M expect_out_of_memory 1000000 4096 4096

    # -o: the same status and message, and no picture nor temporary file. A picture this
    # large is rendered in bands; under this limit not even one band's tile fits.
    limited 150000 -o "$tmp/big.png" -x 16384 -y 16384 -n 10
    [ "$status" -eq 3 ] || fail "-o under 150000 KiB: status $status, expected 3"
    printf 'mandel: not enough memory for a 16384x16384 picture\n' | cmp -s - "$tmp/err" ||
      fail "-o under 150000 KiB: stderr [$(contents "$tmp/err")]"
    ! compgen -G "$tmp/big.png*" >/dev/null || fail "-o out of memory left a file"
    ;;
  movie)
    # Zoom movies through the real ffmpeg: each container decodes without a message, with the
    # frames, size and pixel format asked for; a name that ffmpeg would read as an option or
    # a protocol is still a file; without ffmpeg on PATH, one line before any work.
    if ! command -v ffmpeg >/dev/null || ! command -v ffprobe >/dev/null; then
      echo "SKIP: ffmpeg is not installed (scripts/setup installs it)"
      exit 77
    fi
    for movie in "$tmp/z.mp4" "$tmp/z.mkv" "$tmp/z.webm" "$tmp/-we:ird name.mp4"; do
      run -x 64 -y 48 -r -0.7436 -i 0.1318 -z 1e-3 -t 2 -o "$movie"
      [ "$status" -eq 0 ] || fail "movie $movie: status $status, stderr [$(contents "$tmp/err")]"
      [ -z "$(ffmpeg -v error -i "file:$movie" -f null - 2>&1)" ] || fail "movie $movie: ffmpeg -v error spoke"
      probe=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries \
        stream=codec_name,width,height,pix_fmt,nb_read_frames -of csv=p=0 "file:$movie")
      codec=h264
      [ "${movie##*.}" = webm ] && codec=vp9
      # 10.97 halvings in 2 s: 5 frames each, and the first frame.
      [ "$probe" = "$codec,64,48,yuv420p,56" ] || fail "movie $movie: [$probe]"
    done
    [ -d "$tmp/z.frames" ] && [ -f "$tmp/z.frames/key-0011.png" ] || fail "no keyframes kept"
    ls "$tmp" | grep -q 'XXXXXX\|\.mp4\.' && fail "a temporary file is left: $(ls "$tmp")"
    # A movie stopped in its keyframes keeps those made and resumes from them.
    deep=(-r -0.74362794054217584845092501012230676190532322883935324629057462165516044
      -i 0.13183051215361402783956827509972466303480318115710948494860408172358423
      -z 3.6e-17 -x 320 -y 240 -t 1)
    env --default-signal=INT "$bin" "${deep[@]}" -o "$tmp/deep.mp4" >"$tmp/out" 2>"$tmp/err" &
    pid=$!
    for _ in $(seq 200); do
      [ -f "$tmp/deep.frames/key-0002.png" ] && break
      sleep 0.05
    done
    kill -INT "$pid"
    wait "$pid"
    status=$?
    [ "$status" -eq 130 ] || fail "movie stopped: status $status, expected 130"
    [ ! -e "$tmp/deep.mp4" ] || fail "movie stopped: the movie was written"
    kept=$(ls "$tmp/deep.frames" | wc -l)
    [ "$kept" -ge 3 ] || fail "movie stopped: $kept keyframes kept"
    stamp=$(stat -c %Y.%s "$tmp/deep.frames/key-0000.png")
    run "${deep[@]}" -o "$tmp/deep.mp4"
    [ "$status" -eq 0 ] || fail "movie resumed: status $status, stderr [$(contents "$tmp/err")]"
    [ "$(stat -c %Y.%s "$tmp/deep.frames/key-0000.png")" = "$stamp" ] || fail "movie resumed: keyframe 0 made again"
    [ -z "$(ffmpeg -v error -i "$tmp/deep.mp4" -f null - 2>&1)" ] || fail "movie resumed: does not decode"
    # No ffmpeg: one line, no keyframes.
    env PATH=/nonexistent "$bin" -x 64 -y 48 -o "$tmp/none.mp4" >"$tmp/out" 2>"$tmp/err"
    status=$?
    [ "$status" -eq 1 ] || fail "no ffmpeg: status $status, expected 1"
    printf 'mandel: %s: making a movie needs the ffmpeg program, which is not installed (Debian package ffmpeg)\n' \
      "$tmp/none.mp4" | cmp -s - "$tmp/err" || fail "no ffmpeg: stderr [$(contents "$tmp/err")]"
    [ ! -e "$tmp/none.frames" ] || fail "no ffmpeg: keyframes were made"
    ;;
  *)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
[ "$failed" -eq 0 ] && echo "ok: $case_name"
exit "$failed"
