#!/usr/bin/env bash
# How the built program's OpenMP threads wait: passive unless the user chose, read back
# from the GNU runtime's own report of its settings (OMP_DISPLAY_ENV, printed each time
# the runtime is loaded, so a restart shows as a second report). Usage: wait_policy_test.sh MANDEL
set -uo pipefail
bin=$1
export SDL_VIDEODRIVER=dummy OMP_NUM_THREADS=2
unset OMP_WAIT_POLICY GOMP_SPINCOUNT KMP_BLOCKTIME KMP_LIBRARY
. "$(dirname "$0")/script_lib.sh"

# check SETTING REPORTS SPINCOUNT : mandel -j on a small picture with SETTING in the
# environment ("-" for none) prints REPORTS runtime reports, the last with SPINCOUNT
# ("+" for any count above 0, whose value is the runtime's own business).
check() {
  local setting=$1 want_reports=$2 want_spin=$3
  local -a envs=(OMP_DISPLAY_ENV=verbose)
  [ "$setting" = - ] || envs+=("$setting")
  # Bounded: a restart that never stops must fail, not hang.
  timeout 60 env "${envs[@]}" "$bin" -j -x 16 -y 12 >"$tmp/out" 2>"$tmp/err"
  local status=$?
  local reports spin
  reports=$(grep -c 'OPENMP DISPLAY ENVIRONMENT BEGIN' "$tmp/err")
  spin=$(grep -o "GOMP_SPINCOUNT = '[0-9]*'" "$tmp/err" | tail -1 | tr -dc '0-9')
  [ "$status" -eq 0 ] || fail "$setting: status $status"
  [ "$reports" -eq "$want_reports" ] || fail "$setting: $reports runtime reports, expected $want_reports"
  if [ "$want_spin" = + ]; then
    [ -n "$spin" ] && [ "$spin" != 0 ] || fail "$setting: spin count [$spin], expected above 0"
  else
    [ "$spin" = "$want_spin" ] || fail "$setting: spin count [$spin], expected $want_spin"
  fi
  # The restart must not repeat or lose output: one summary line.
  [ "$(tr '\r' '\n' | grep -c 'sec total' <"$tmp/out")" -eq 1 ] ||
    fail "$setting: stdout [$(cat "$tmp/out")]"
}

OMP_DISPLAY_ENV=true "$bin" -x 0 >"$tmp/out" 2>&1
if ! grep -q 'OPENMP DISPLAY ENVIRONMENT' "$tmp/out"; then
  echo "skipped: the OpenMP runtime does not report its settings"
  exit 77
fi

# Nobody chose: one restart, then no spinning.
check - 2 0
# Any of the user's own choices is kept, with no restart; an empty value counts as a
# choice too (otherwise the restart would see it unset again and never stop).
check GOMP_SPINCOUNT=5 1 5
check OMP_WAIT_POLICY=active 1 +
check OMP_WAIT_POLICY=passive 1 0
check OMP_WAIT_POLICY= 1 +
check KMP_BLOCKTIME=1 1 +

# The restart keeps the arguments: a bad option still gives its one message and status 1.
"$bin" -x 0 >"$tmp/out" 2>"$tmp/err"
status=$?
[ "$status" -eq 1 ] || fail "-x 0: status $status"
[ "$(cat "$tmp/err")" = "Option -x needs a whole number from 1 to 16384, not \`0'." ] ||
  fail "-x 0: stderr [$(cat "$tmp/err")]"
[ "$failed" -eq 0 ] && echo "ok: wait policy"
exit "$failed"
