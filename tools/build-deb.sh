#!/bin/sh
# Builds quipwall_<version>_<arch>.deb with Debian's own tools.
#   build-deb.sh BUILD_DIR OUT_DIR
# BUILD_DIR is a configured and built CMake build folder; its install rules
# give the files (the binary stripped), under /usr. The version is the
# project's (CMakeLists.txt), which the top entry of packaging/changelog
# must name too.
set -e
build=$1
out=$2
if [ -z "$build" ] || [ -z "$out" ]; then
  echo "usage: $0 BUILD_DIR OUT_DIR" >&2
  exit 2
fi
src=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
changelog_version=$(sed -n '1s/^quipwall (\([^)]*\)).*/\1/p' "$src/packaging/changelog")
if [ -z "$version" ] || [ "$version" != "$changelog_version" ]; then
  echo "$0: the project's version ($version) is not the changelog's ($changelog_version)" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
deb="$out/quipwall_${version}_${arch}.deb"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
umask 022
DESTDIR="$stage/root" cmake --install "$build" --prefix /usr --strip >/dev/null
root="$stage/root"
doc="$root/usr/share/doc/quipwall"
mkdir -p "$doc"
# What the install left in the binary that no one runs: the compiler's
# notes, as Debian's own packaging takes them out.
strip --remove-section=.comment --remove-section=.note "$root/usr/bin/quipwall"
# The manual page, the changelog and documents above 4 kB compressed as
# policy says: gzip -9, no name or time stamp, so two builds of one source
# give the same bytes.
gzip -9n "$root/usr/share/man/man1/quipwall.1"
gzip -9nc "$src/packaging/changelog" >"$doc/changelog.gz"
gzip -9nc "$src/README.md" >"$doc/README.md.gz"
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/quipwall"

# The shared libraries the binary needs, as package dependencies: from
# dpkg-shlibdeps where it is installed, else the package of each library.
if command -v dpkg-shlibdeps >/dev/null 2>&1; then
  mkdir -p "$stage/src/debian"
  printf 'Source: quipwall\n\nPackage: quipwall\nArchitecture: any\n' >"$stage/src/debian/control"
  depends=$(cd "$stage/src" && dpkg-shlibdeps -O -e"$root/usr/bin/quipwall" 2>/dev/null |
    sed -n 's/^shlibs:Depends=//p')
else
  depends=$(ldd "$root/usr/bin/quipwall" | awk '$3 ~ /^\// {print $3}' |
    while read -r lib; do dpkg -S "$(readlink -f "$lib")" 2>/dev/null || dpkg -S "$lib"; done |
    cut -d: -f1 | sort -u | paste -sd, | sed 's/,/, /g')
fi
[ -n "$depends" ] || { echo "$0: cannot tell the binary's dependencies" >&2; exit 1; }

mkdir -p "$root/DEBIAN"
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" \
  -e "s/@DEPENDS@/$depends/" "$src/packaging/control.in" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$out"
rm -f "$out"/quipwall_*.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
