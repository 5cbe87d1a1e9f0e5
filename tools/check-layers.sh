#!/bin/sh
# The source folders form layers, each using only those below it:
#   platform <- door <- output <- input <- display <- wall <- startup, net <- main
# and the operating system is reached through one seam: only src/platform/posix/
# touches it, only main.cc picks that implementation, and the fakes stay out
# of the program (tests, benchmarks and fuzzers link them; nothing in src/
# outside the fakes includes them). Every include is spelled from src/, as
# the rules read it: one spelled from the including file's own folder (or
# through "..") would slip past them, so it breaks a rule of its own. Prints
# every include that breaks one of these rules, and fails when there is one.
cd "$(dirname "$0")/../src" || exit 2
rank() {
  case "$1" in
    platform) echo 0 ;; door) echo 1 ;; output) echo 2 ;; input) echo 3 ;;
    display) echo 4 ;; wall) echo 5 ;; startup | net) echo 6 ;; *) echo 7 ;;
  esac
}
# Headers of the operating system rather than of the language, and the
# process file system.
os_headers='unistd|fcntl|termios|signal|csignal|poll|pty|dirent|pwd|grp|dlfcn|pthread|spawn|getopt|netdb|syslog'
os_folders='sys|netinet|arpa|net|linux'
os_pattern="#[[:space:]]*include[[:space:]]*<(($os_headers)\\.?h?>|($os_folders)/)|/proc([/\"[:space:]]|\$)"
# mktemp: the temporary folder is the one TMPDIR names.
report=$(mktemp) || exit 2
trap 'rm -f "$report"' EXIT
for file in $(find . -name '*.h' -o -name '*.cc' | sort); do
  from=$(echo "$file" | cut -d/ -f2)
  case "$from" in *.cc) from=main ;; esac
  folder=$(dirname "$file")
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" | sort -u |
    while read -r included; do
      case "/$included/" in
        */../* | */./*) echo "$file: an include is spelled from src/: \"$included\"" ;;
        *) if [ "$folder" != . ] && [ -e "$folder/$included" ]; then
             echo "$file: an include is spelled from src/, not from its own folder: \"$included\""
           fi ;;
      esac
    done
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
done >"$report"
status=0
if [ -s "$report" ]; then cat "$report"; status=1; fi
exit $status
