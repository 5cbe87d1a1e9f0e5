#!/bin/sh
# The tests whose outcome depends on who runs them, run the two ways a
# newcomer runs the suite: as an ordinary user, from a copy of the built
# tests in a folder that user owns, where the tests that need root skip and
# say why and none fails; and as root from a private folder (mode 0700, as a
# clone in /root is), where what they run as nobody must still reach it.
# The ordinary user is created for the run and removed after it. Only root
# can do either: skipped (77) otherwise.
#   other_user_test.sh BUILD_DIR
build=$1
[ "$(id -u)" -eq 0 ] || { echo "not root: no user to create, skipped"; exit 77; }
PATH="$PATH:/usr/sbin:/sbin"
for tool in useradd userdel runuser; do
  command -v $tool >/dev/null 2>&1 || { echo "$tool is missing: skipped"; exit 77; }
done
# The tests that set permissions, change users or name the user running.
filter='PosixFiles.*:PosixLogFile.*:LogEndToEnd.*:WatchEndToEnd.*:WatchAccessEndToEnd.*'
filter="$filter:PosixShell.*:ShellOnPty.*"
user="qwtest$$"
. "$(dirname "$0")/script_test.sh"
trap 'userdel "$user" >/dev/null 2>&1; rm -rf "$tmp"' EXIT
trap 'exit 1' HUP INT TERM
# Copies the test program and the door beside it into a new folder $1.
copy_tests() {
  mkdir -p "$1"
  cp "$build/quipwall_tests" "$build/quipwall" "$1/"
}

useradd --no-create-home --home-dir /nonexistent --shell /bin/sh --user-group "$user" ||
  { echo "FAIL: useradd $user"; exit 1; }
own="$tmp/own"
copy_tests "$own/bin"
mkdir "$own/tmp"
chown -R "$user:" "$own"
chmod 0755 "$tmp"
# From within the copy, as the user's own clone would be run: the folder
# this script was started in may be closed to the user.
(cd "$own" && runuser -u "$user" -- env HOME="$own" TMPDIR="$own/tmp" bin/quipwall_tests \
  --gtest_filter="$filter") >"$tmp/as-user.log" 2>&1 ||
  fail "as $user: $(grep -E '^\[  FAILED  \]|Failure' "$tmp/as-user.log" | head -20)"
grep -q "needs root, to act as a second user" "$tmp/as-user.log" ||
  fail "as $user: the tests needing a second user did not say why they skipped"
ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests from.*/\1/p' "$tmp/as-user.log")
[ "${ran:-0}" -gt 0 ] || fail "as $user: no test ran: $(tail -5 "$tmp/as-user.log")"

# Root, from under a folder that no one else may pass through.
private="$tmp/private"
copy_tests "$private/bin"
chmod 0700 "$private"
(cd "$private" && bin/quipwall_tests --gtest_filter='WatchAccessEndToEnd.*:PosixFiles.*') \
  >"$tmp/as-root.log" 2>&1 ||
  fail "as root under a private folder: $(grep -E '^\[  FAILED  \]|Failure' "$tmp/as-root.log" | head -20)"
grep -q "^\[  SKIPPED \]" "$tmp/as-root.log" && fail "as root: a test skipped"

finish "another user ($ran tests as $user)"
