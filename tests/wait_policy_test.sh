#!/usr/bin/env bash
# How the built program's OpenMP threads wait, read back from the GNU runtime's own report of
# its settings (OMP_DISPLAY_ENV, printed once when the runtime starts): unless the user chose,
# the spin count that the program lends to the runtime's start-up (none for a paced run, from
# 0 to its bound for an unpaced one), with the environment given back before the program
# uses it. Usage: wait_policy_test.sh MANDEL
set -uo pipefail
bin=$1
export SDL_VIDEODRIVER=dummy OMP_NUM_THREADS=2
unset OMP_WAIT_POLICY GOMP_SPINCOUNT KMP_BLOCKTIME KMP_LIBRARY
. "$(dirname "$0")/script_lib.sh"

max_spin=100000 # kMaxSpinCount in src/app/team.h

# report FILE: the spin count of the runtime's one report in FILE, or a note of how many.
report() {
  local reports
  reports=$(grep -c 'OPENMP DISPLAY ENVIRONMENT BEGIN' "$1")
  [ "$reports" -eq 1 ] || { echo "$reports reports"; return; }
  grep -o "GOMP_SPINCOUNT = '[0-9]*'" "$1" | tr -dc '0-9'
}

OMP_DISPLAY_ENV=true "$bin" -x 0 >"$tmp/out" 2>&1
if ! grep -q 'OPENMP DISPLAY ENVIRONMENT' "$tmp/out"; then
  echo "skipped: the OpenMP runtime does not report its settings"
  exit 77
fi

# Nothing to lend (only the runtime's own variables): the runtime's default stays, and a bad
# option still gives its one message and status 1.
env -i OMP_NUM_THREADS=2 OMP_DISPLAY_ENV=verbose "$bin" -x 0 >"$tmp/out" 2>"$tmp/err"
status=$?
default=$(report "$tmp/err")
[ "$status" -eq 1 ] || fail "nothing to lend: status $status"
grep -q "^Option -x needs a whole number from 1 to 16384, not \`0'.$" "$tmp/err" ||
  fail "nothing to lend: stderr [$(cat "$tmp/err")]"
[ -n "$default" ] && [ "$default" -gt "$max_spin" ] 2>/dev/null ||
  fail "nothing to lend: spin count [$default], expected the runtime's default"

# Nobody chose, and the run is paced (the explorer; here one that ends at its bad option):
# no spinning at all.
OMP_DISPLAY_ENV=verbose "$bin" -x 0 >"$tmp/out" 2>"$tmp/err"
spin=$(report "$tmp/err")
[ "$spin" = 0 ] || fail "paced run: spin count [$spin], expected 0"

# check WANT [ENV...] : mandel -j on a small picture run through env(1) with ENV (which may
# begin with -i for a bare environment), must end normally with its one summary line and
# a runtime report whose spin count is WANT: a number, "chosen" for one from 0 to max_spin,
# or "above" for one above the runtime's default.
check() {
  local want=$1
  shift
  # Bounded: a run that never stops must fail, not hang.
  timeout 60 env "$@" OMP_DISPLAY_ENV=verbose "$bin" -j -x 16 -y 12 >"$tmp/out" 2>"$tmp/err"
  local status=$?
  local spin
  spin=$(report "$tmp/err")
  [ "$status" -eq 0 ] || fail "$*: status $status, stderr [$(head -c 300 "$tmp/err")]"
  case $want in
    chosen) [ -n "$spin" ] && [ "$spin" -le "$max_spin" ] 2>/dev/null ;;
    above) [ -n "$spin" ] && [ "$spin" -gt "$default" ] 2>/dev/null ;;
    *) [ "$spin" = "$want" ] ;;
  esac || fail "$*: spin count [$spin], expected $want"
  [ "$(tr '\r' '\n' <"$tmp/out" | grep -c 'sec total')" -eq 1 ] ||
    fail "$*: stdout [$(cat "$tmp/out")]"
}

# Nobody chose, and -j runs unpaced: the program's count, lent in "_" as a shell passes it or, with no "_", in
# the last entry that no runtime reads at start-up; here SDL_VIDEODRIVER, which SDL would
# miss (and fail without a display) if it were not given back.
check chosen _=/usr/bin/mandel
check chosen -i OMP_NUM_THREADS=2 SDL_VIDEODRIVER=dummy
check chosen -i SDL_VIDEODRIVER=dummy OMP_NUM_THREADS=2
# Any of the user's own choices is kept: the runtime sees what the user set, and an empty
# value or a choice for the other runtime leaves the GNU runtime's default.
check 5 GOMP_SPINCOUNT=5
check above OMP_WAIT_POLICY=active
check 0 OMP_WAIT_POLICY=passive
check "$default" OMP_WAIT_POLICY=
check "$default" KMP_BLOCKTIME=1
check "$default" KMP_LIBRARY=turnaround

# The lent entry changes nothing that the program reads: a bad option still gives its one
# message, alone, and status 1.
"$bin" -x 0 >"$tmp/out" 2>"$tmp/err"
status=$?
[ "$status" -eq 1 ] || fail "-x 0: status $status"
[ "$(cat "$tmp/err")" = "Option -x needs a whole number from 1 to 16384, not \`0'." ] ||
  fail "-x 0: stderr [$(cat "$tmp/err")]"
[ "$failed" -eq 0 ] && echo "ok: wait policy"
exit "$failed"
