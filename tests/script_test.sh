# What the shell-script tests share, read with `. tests/script_test.sh`: a
# scratch folder, $tmp, removed when the script ends, and failures counted
# by fail(); finish prints the verdict and exits with the count.
set -u
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
finish() {
  [ "$failures" -eq 0 ] && echo "$1: all checks passed"
  exit "$failures"
}
