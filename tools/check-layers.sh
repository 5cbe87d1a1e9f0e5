#!/bin/sh
# The source folders form layers, each using only those below it:
#   platform <- door <- output <- input <- display <- wall <- startup <- main
# Prints every include that reaches up, and fails when there is one.
cd "$(dirname "$0")/../src" || exit 2
rank() {
  case "$1" in
    platform) echo 0 ;; door) echo 1 ;; output) echo 2 ;; input) echo 3 ;;
    display) echo 4 ;; wall) echo 5 ;; startup) echo 6 ;; *) echo 7 ;;
  esac
}
status=0
for file in $(find . -name '*.h' -o -name '*.cc' | sort); do
  from=$(echo "$file" | cut -d/ -f2)
  case "$from" in *.cc) from=main ;; esac
  grep -o '#include "[a-z_]*/' "$file" | sed 's/#include "//; s|/$||' | sort -u | while read -r to; do
    if [ "$(rank "$to")" -gt "$(rank "$from")" ]; then
      echo "$file: $from includes $to"
    fi
  done
done > /tmp/qw-layers.$$
if [ -s /tmp/qw-layers.$$ ]; then cat /tmp/qw-layers.$$; status=1; fi
rm -f /tmp/qw-layers.$$
exit $status
