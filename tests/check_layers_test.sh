#!/bin/sh
# tools/check-layers.sh on a copy of the sources with one fault planted at a
# time: each makes it fail and names the file; the copy as it is passes; and
# its scratch file goes where TMPDIR says.
#   check_layers_test.sh SOURCE_DIR
src=$1
. "$(dirname "$0")/script_test.sh"
tree="$tmp/tree"
mkdir -p "$tree/tools"
cp "$src/tools/check-layers.sh" "$tree/tools/"
cp -R "$src/src" "$tree/src"

sh "$tree/tools/check-layers.sh" >"$tmp/out" 2>&1 || fail "the sources as they are: $(cat "$tmp/out")"

# file planted, its one line
while IFS='|' read -r planted line; do
  printf '%s\n' "$line" >"$tree/src/$planted"
  sh "$tree/tools/check-layers.sh" >"$tmp/out" 2>&1
  status=$?
  [ "$status" -eq 1 ] || fail "$planted with $line: exit status $status"
  grep -q "^./$planted: " "$tmp/out" || fail "$planted with $line: not named: $(cat "$tmp/out")"
  rm "$tree/src/$planted"
done <<'CASES'
door/planted.cc|#include "../wall/wall_file.h"
door/planted.cc|#include "../platform/posix/posix_files.h"
door/planted.cc|#include "./text.h"
platform/planted.cc|#include "posix/posix_files.h"
platform/planted.cc|#include "fake/mem_files.h"
door/planted.cc|#include <netinet/in.h>
wall/planted.h|#include <arpa/inet.h>
input/planted.cc|#  include <sys/socket.h>
door/planted.cc|#include "wall/wall_file.h"
CASES

mkdir "$tmp/own-tmp"
TMPDIR="$tmp/own-tmp" sh "$tree/tools/check-layers.sh" >"$tmp/out" 2>&1 ||
  fail "with TMPDIR set: $(cat "$tmp/out")"
[ -z "$(ls -A "$tmp/own-tmp")" ] || fail "left in TMPDIR: $(ls -A "$tmp/own-tmp")"
TMPDIR="$tmp/none" sh "$tree/tools/check-layers.sh" >"$tmp/out" 2>&1
status=$?
[ "$status" -eq 2 ] || fail "TMPDIR naming no folder: exit status $status, not that of a check not made"

finish "check-layers"
