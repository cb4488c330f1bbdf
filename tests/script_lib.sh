# Shared by the script tests: a scratch folder removed on exit, and fail(), which reports
# a failed check and marks the run failed without stopping it. Sourced, not run.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0

fail() {
  echo "FAIL: $*"
  failed=1
}
