#!/usr/bin/env bash
# valgrind's memcheck over mandel -j and a short mandel -b under SDL's dummy video driver:
# no invalid access, no use of uninitialised memory, no leak. tests/valgrind.supp holds the
# one known report of the OpenMP runtime. First the command as CI gives it, with the
# program's own choice of waiting and the default team. Usage: valgrind_test.sh MANDEL
# SUPPRESSIONS
set -uo pipefail
bin=$1
supp=$2
# Two passive threads: valgrind runs one thread at a time, and spinning ones waste it.
export SDL_VIDEODRIVER=dummy OMP_NUM_THREADS=2 OMP_WAIT_POLICY=passive
. "$(dirname "$0")/script_lib.sh"

# memcheck ARGS... : the binary under memcheck; errors give status 99, apart from mandel's.
memcheck() {
  valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=definite,possible --show-leak-kinds=definite,possible \
    --track-origins=yes --suppressions="$supp" --log-file="$tmp/log" \
    "$bin" "$@" >"$tmp/out" 2>"$tmp/err"
  local status=$?
  local summary
  summary=$(grep -o 'ERROR SUMMARY: [0-9]* errors' "$tmp/log")
  echo "mandel $*: $summary"
  if [ "$status" -ne 0 ] || [ "$summary" != "ERROR SUMMARY: 0 errors" ]; then
    fail "mandel $*: status $status"
    cat "$tmp/log" "$tmp/err"
  fi
}

# valgrind starts the program through its own loader (so /proc/self/exe is valgrind's):
# the wait must be chosen without starting the program again.
env -u OMP_WAIT_POLICY -u OMP_NUM_THREADS \
  valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
  "$bin" -j -x 64 -y 48 >"$tmp/out" 2>"$tmp/err"
status=$?
summary=$(grep -o 'ERROR SUMMARY: [0-9]* errors' "$tmp/err")
echo "mandel -j -x 64 -y 48 as CI runs it: $summary"
if [ "$status" -ne 0 ] || [ "$summary" != "ERROR SUMMARY: 0 errors" ] ||
  [ "$(tr '\r' '\n' <"$tmp/out" | grep -c 'sec total')" -ne 1 ]; then
  fail "mandel -j -x 64 -y 48 as CI runs it: status $status, stdout [$(cat "$tmp/out")]"
  cat "$tmp/err"
fi

memcheck -j -x 160 -y 120
# 512 frames; a small picture keeps them quick under valgrind.
memcheck -b -x 64 -y 48
[ "$failed" -eq 0 ] && echo "ok: valgrind"
exit "$failed"
