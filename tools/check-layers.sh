#!/bin/sh
# The source folders form layers, each using only those below it:
#   platform <- door <- output <- input <- display <- wall <- startup, net <- main
# and the operating system is reached through one seam: only src/platform/posix/
# touches it, only main.cc picks that implementation, and the fakes stay out
# of the program (tests, benchmarks and fuzzers link them; nothing in src/
# outside the fakes includes them). Prints every include that breaks one of
# these rules, and fails when there is one.
cd "$(dirname "$0")/../src" || exit 2
rank() {
  case "$1" in
    platform) echo 0 ;; door) echo 1 ;; output) echo 2 ;; input) echo 3 ;;
    display) echo 4 ;; wall) echo 5 ;; startup | net) echo 6 ;; *) echo 7 ;;
  esac
}
# Headers of the operating system rather than of the language, and the
# process file system.
os_pattern='#[[:space:]]*include[[:space:]]*<(unistd|fcntl|termios|signal|csignal|poll|pty|dirent|pwd|grp|dlfcn|pthread|spawn)\.?h?>|#[[:space:]]*include[[:space:]]*<sys/|/proc([/"[:space:]]|$)'
report=/tmp/qw-layers.$$
for file in $(find . -name '*.h' -o -name '*.cc' | sort); do
  from=$(echo "$file" | cut -d/ -f2)
  case "$from" in *.cc) from=main ;; esac
  grep -o '#include "[a-z_]*/' "$file" | sed 's/#include "//; s|/$||' | sort -u | while read -r to; do
    if [ "$(rank "$to")" -gt "$(rank "$from")" ]; then
      echo "$file: $from includes $to"
    fi
  done
  case "$file" in
    ./main.cc | ./platform/posix/*) ;;
    *) grep -n '#include "platform/posix/' "$file" | sed "s|^|$file: only main.cc picks the POSIX platform: |" ;;
  esac
  case "$file" in
    ./platform/fake/*) ;;
    *) grep -n '#include "platform/fake/' "$file" | sed "s|^|$file: the fakes are for tests, benchmarks and fuzzers: |" ;;
  esac
  case "$file" in
    ./platform/posix/*) ;;
    *) grep -nE "$os_pattern" "$file" | sed "s|^|$file: the system is reached only in platform/posix: |" ;;
  esac
done > $report
status=0
if [ -s $report ]; then cat $report; status=1; fi
rm -f $report
exit $status
