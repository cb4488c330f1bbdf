#!/usr/bin/env bash
# A long -b run, -b five times over (iterLimit 8192), on a small picture under SDL's dummy
# video driver: it ends by itself with status 0 after one progress line per frame, and
# none of the four running totals ever goes down from one line to the next.
# Usage: long_run_test.sh MANDEL
set -uo pipefail
bin=$1
export SDL_VIDEODRIVER=dummy OMP_NUM_THREADS=2
. "$(dirname "$0")/script_lib.sh"

"$bin" -b -b -b -b -b -x 64 -y 48 >"$tmp/out" 2>"$tmp/err"
status=$?
[ "$status" -eq 0 ] || fail "status $status"
[ ! -s "$tmp/err" ] || fail "stderr [$(cat "$tmp/err")]"
[ "$(tail -c 1 "$tmp/out" | od -An -c | tr -d ' ')" = '\n' ] ||
  fail "output does not end with the newline"

# One Step per frame: a line per count up to 8192. Each line is checked whole, and each
# total against the line before.
report=$(head -c -1 "$tmp/out" | awk -v RS='\r' '
  NR == 1 { if ($0 != "") { print "text before the first line"; bad = 1; exit } next }
  {
    if ($0 !~ /^[0-9]+\.[0-9][0-9][0-9] draw, [0-9]+\.[0-9][0-9][0-9] calc, [0-9]+\.[0-9][0-9][0-9] jump, [0-9]+\.[0-9][0-9][0-9] sec misc$/) {
      print "line " NR - 1 " is [" $0 "]"; bad = 1; exit
    }
    for (i = 1; i <= 4; ++i) {
      v = $(2 * i - 1) + 0
      if (NR > 2 && v < last[i]) {
        print "total " i " goes down at line " NR - 1 ": " last[i] " then " v; bad = 1; exit
      }
      last[i] = v
    }
  }
  END { if (!bad) print "lines " NR - 1 }
')
[ "$report" = "lines 8192" ] || fail "$report"
[ "$failed" -eq 0 ] && echo "ok: long run; last line: $(tr '\r' '\n' <"$tmp/out" | tail -n 1)"
exit "$failed"
