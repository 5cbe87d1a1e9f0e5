#!/bin/sh
# tools/check-layers.sh on a copy of the sources with faults planted: each
# alone makes it fail, and planted together each is named; the copy as it
# is passes; and its scratch file goes where TMPDIR says.
#   check_layers_test.sh SOURCE_DIR
src=$1
. "$(dirname "$0")/script_test.sh"
tree="$tmp/tree"
mkdir -p "$tree/tools" "$tree/src"
cp "$src/tools/check-layers.sh" "$tree/tools/"
# Its contents: a src/ that is a link must not have the faults planted in it.
cp -R "$src/src/." "$tree/src"

# The sources as they are pass, and the scratch file goes where TMPDIR says.
mkdir "$tmp/own-tmp"
TMPDIR="$tmp/own-tmp" sh "$tree/tools/check-layers.sh" >"$tmp/out" 2>&1 ||
  fail "the sources as they are: $(cat "$tmp/out")"
[ -z "$(ls -A "$tmp/own-tmp")" ] || fail "left in TMPDIR: $(ls -A "$tmp/own-tmp")"
TMPDIR="$tmp/none" sh "$tree/tools/check-layers.sh" >"$tmp/out" 2>&1
status=$?
[ "$status" -eq 2 ] || fail "TMPDIR naming no folder: exit status $status, not that of a check not made"

# Each fault alone makes it fail, and all of them at once are each named.
plant() {
  printf '%s\n' "$2" >"$tree/src/$1"
}
check() {
  sh "$tree/tools/check-layers.sh" >"$tmp/out" 2>&1
  status=$?
  [ "$status" -eq 1 ] || fail "$1: exit status $status"
}
plant door/planted.cc '#include "../wall/wall_file.h"'
check "a relative include"
rm "$tree/src/door/planted.cc"
plant door/planted.cc '#include <netinet/in.h>'
check "<netinet/in.h>"
rm "$tree/src/door/planted.cc"
n=0
while IFS='|' read -r folder line; do
  n=$((n + 1))
  plant "$folder/planted$n.cc" "$line"
  echo "./$folder/planted$n.cc|$line" >>"$tmp/planted"
done <<'CASES'
door|#include "../wall/wall_file.h"
door|#include "../platform/posix/posix_files.h"
door|#include "./text.h"
platform|#include "posix/posix_files.h"
platform|#include "fake/mem_files.h"
door|#include <netinet/in.h>
wall|#include <arpa/inet.h>
input|#  include <sys/socket.h>
door|#include "wall/wall_file.h"
CASES
check "all at once"
while IFS='|' read -r file line; do
  grep -q "^$file: " "$tmp/out" || fail "$line in $file: not named"
done <"$tmp/planted"

finish "check-layers"
