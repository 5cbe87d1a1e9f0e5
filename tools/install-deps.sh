#!/bin/sh
# Installs the Debian packages a target needs, only those that are missing:
#   install-deps.sh          the door itself (make, make run, make install)
#   install-deps.sh test     and GoogleTest
#   install-deps.sh bench    and Google Benchmark, libvterm
#   install-deps.sh fuzz     and clang
set -e
packages="cmake ninja-build g++ make"
case "$1" in
  test) packages="$packages libgtest-dev libgmock-dev" ;;
  bench) packages="$packages libbenchmark-dev pkg-config libvterm-dev" ;;
  fuzz) packages="$packages clang" ;;
esac
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq || true
$sudo apt-get install -y -qq $missing </dev/null
