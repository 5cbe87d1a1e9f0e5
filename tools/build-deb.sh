#!/bin/sh
# Builds quipwall_<version>_<arch>.deb from debian/ with Debian's own tools,
# dpkg-buildpackage -b, and prints its path.
#   build-deb.sh OUT_DIR
# dpkg-buildpackage builds inside the folder it is given and writes the
# package beside it, so it is given a copy of the sources in OUT_DIR: the
# tree stays as it was. The project's version (CMakeLists.txt) must be the
# top entry's of debian/changelog. DEBFULLNAME and DEBEMAIL, when set, name
# the maintainer; DEB_BUILD_OPTIONS is passed on (parallel: every core).
set -e
out=$1
if [ -z "$out" ]; then
  echo "usage: $0 OUT_DIR" >&2
  exit 2
fi
src=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(quipwall VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
changelog_version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
if [ -z "$version" ] || [ "$version" != "$changelog_version" ]; then
  echo "$0: the project's version ($version) is not the changelog's ($changelog_version)" >&2
  exit 1
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
tree="$out/quipwall-$version"
rm -rf "$tree"
mkdir "$tree"
# The sources as they stand, without what builds leave in them.
tar -C "$src" --exclude=./.git --exclude=./build --exclude='./build-*' --exclude='./obj-*' \
  --exclude=./debian/.debhelper --exclude=./debian/quipwall --exclude=./debian/tmp \
  --exclude=./debian/files --exclude='./debian/*.substvars' \
  --exclude=./debian/debhelper-build-stamp -cf - . | tar -C "$tree" -xf -
rm -f "$out"/quipwall_* "$out"/quipwall-dbgsym_*
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=$(nproc)}"
if ! (cd "$tree" && dpkg-buildpackage -b -us -uc) >"$out/build.log" 2>&1; then
  tail -40 "$out/build.log" >&2
  echo "$0: dpkg-buildpackage failed; all of it in $out/build.log" >&2
  exit 1
fi
rm -rf "$tree"
echo "$out/quipwall_${version}_$(dpkg --print-architecture).deb"
