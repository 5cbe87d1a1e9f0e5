#!/bin/sh
# tools/install-deps.sh as a user without root: it names the packages that
# are missing and stops, never reaching apt-get, when there is no sudo; with
# sudo it says so before it uses it. Run with stand-ins for id, dpkg-query,
# sudo and apt-get on a PATH of their own, so nothing is installed.
#   install_deps_test.sh SOURCE_DIR
src=$1
. "$(dirname "$0")/script_test.sh"
mkdir "$tmp/bin"
for tool in sh grep env; do ln -s "$(command -v $tool)" "$tmp/bin/$tool"; done
printf '#!/bin/sh\necho 1000\n' >"$tmp/bin/id"
# Nothing is installed.
printf '#!/bin/sh\nexit 1\n' >"$tmp/bin/dpkg-query"
printf '#!/bin/sh\necho "apt-get $*" >>"%s/ran"\n' "$tmp" >"$tmp/bin/apt-get"
chmod +x "$tmp/bin/id" "$tmp/bin/dpkg-query" "$tmp/bin/apt-get"

PATH="$tmp/bin" "$tmp/bin/sh" "$src/tools/install-deps.sh" test >"$tmp/out" 2>&1
status=$?
[ "$status" -ne 0 ] || fail "no sudo: exit status 0"
grep -q "Missing Debian packages: cmake ninja-build g++ make libgtest-dev libgmock-dev debhelper" \
  "$tmp/out" ||
  fail "no sudo: the missing packages not named: $(cat "$tmp/out")"
[ ! -e "$tmp/ran" ] || fail "no sudo: ran $(cat "$tmp/ran")"

printf '#!/bin/sh\necho "sudo $*" >>"%s/ran"\n' "$tmp" >"$tmp/bin/sudo"
chmod +x "$tmp/bin/sudo"
PATH="$tmp/bin" "$tmp/bin/sh" "$src/tools/install-deps.sh" >"$tmp/out" 2>&1 || fail "sudo: failed"
grep -q "Installing with sudo apt-get (it may ask for your password): cmake ninja-build g++ make" \
  "$tmp/out" || fail "sudo: not said before it was used: $(cat "$tmp/out")"
grep -q "^sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq cmake ninja-build g++ make$" \
  "$tmp/ran" || fail "sudo: not used as said: $(cat "$tmp/ran")"

finish "install-deps"
