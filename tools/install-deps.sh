#!/bin/sh
# Installs the Debian packages a target needs, only those that are missing:
#   install-deps.sh          the door itself (make, make run, make install)
#   install-deps.sh test     and GoogleTest, debhelper (the package's test),
#                            Chromium (with a font, and zlib to read its
#                            screenshots), binkd and crashmail (the FTN tests)
#   install-deps.sh bench    and Google Benchmark, libvterm
#   install-deps.sh fuzz     and clang
#   install-deps.sh deb      and Debian's packaging tools (make deb)
# As root it runs apt-get itself. Otherwise it says that it will use sudo
# before it does; with no sudo at hand it names what is missing and stops.
set -e
packages="cmake ninja-build g++ make"
case "$1" in
  test) packages="$packages libgtest-dev libgmock-dev debhelper chromium fonts-dejavu-core zlib1g-dev binkd crashmail" ;;
  bench) packages="$packages libbenchmark-dev pkg-config libvterm-dev" ;;
  fuzz) packages="$packages clang" ;;
  deb) packages="$packages dpkg-dev debhelper lintian" ;;
esac
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  sudo=""
  echo "Installing:$missing"
elif command -v sudo >/dev/null 2>&1; then
  sudo="sudo"
  echo "Installing with sudo apt-get (it may ask for your password):$missing"
else
  echo "Missing Debian packages:$missing" >&2
  echo "Install them as root (apt-get install$missing), or run make as root." >&2
  exit 1
fi
# Through env, as sudo does not pass the caller's environment on.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq || true
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing </dev/null
