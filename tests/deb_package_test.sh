#!/bin/sh
# The Debian package as make deb builds it (tools/build-deb.sh, from
# debian/): its name, its files (the binary stripped, the manual page and
# the changelog compressed), its control fields (the maintainer from
# DEBFULLNAME and DEBEMAIL, the C++ runtime Debian's shared one), and a
# clean install and removal by dpkg into a scratch root. Skipped (77)
# without dpkg-buildpackage and debhelper (tools/install-deps.sh test
# installs them); the install and removal only as root, which dpkg needs to
# own the files. The version is the one BUILD_DIR was configured with.
#   deb_package_test.sh SOURCE_DIR BUILD_DIR
src=$1
build=$2
for tool in dpkg-buildpackage dh; do
  command -v $tool >/dev/null 2>&1 || { echo "$tool is missing (tools/install-deps.sh test): skipped"; exit 77; }
done
. "$(dirname "$0")/script_test.sh"

deb=$(DEBFULLNAME="Jo O'Hara" DEBEMAIL=jo@example.net "$src/tools/build-deb.sh" "$tmp/out") ||
  { echo "FAIL: build-deb.sh"; exit 1; }
arch=$(dpkg --print-architecture)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$deb" = "$tmp/out/quipwall_${version}_${arch}.deb" ] || fail "named $deb"

dpkg-deb -c "$deb" | awk '{print $6}' | sort >"$tmp/contents"
cat >"$tmp/expected" <<LIST
./
./usr/
./usr/bin/
./usr/bin/quipwall
./usr/share/
./usr/share/doc/
./usr/share/doc/quipwall/
./usr/share/doc/quipwall/README.md.gz
./usr/share/doc/quipwall/changelog.gz
./usr/share/doc/quipwall/examples/
./usr/share/doc/quipwall/examples/QUIPWALL.CFG
./usr/share/man/
./usr/share/man/man1/
./usr/share/man/man1/quipwall.1.gz
LIST
sort -o "$tmp/expected" "$tmp/expected"
diff -u "$tmp/expected" "$tmp/contents" || fail "contents"
dpkg-deb -c "$deb" | awk '$2 != "root/root" {print}' | grep . && fail "files not owned by root"

mkdir "$tmp/x"
dpkg-deb -x "$deb" "$tmp/x"
if command -v readelf >/dev/null 2>&1; then
  readelf -S "$tmp/x/usr/bin/quipwall" | grep -q '\.debug_\|\.symtab\|\.comment' && fail "binary not stripped"
  readelf -d "$tmp/x/usr/bin/quipwall" | grep -q 'NEEDED.*libstdc++' || fail "libstdc++ linked in"
fi
[ "$(gzip -dc "$tmp/x/usr/share/doc/quipwall/changelog.gz" | head -1 | cut -d' ' -f1-2)" = "quipwall ($version)" ] ||
  fail "changelog's top entry"
gzip -dc "$tmp/x/usr/share/man/man1/quipwall.1.gz" | grep -q '^\.SH EXAMPLES' || fail "manual page"
cmp -s "$tmp/x/usr/share/doc/quipwall/examples/QUIPWALL.CFG" "$src/demo/QUIPWALL.CFG" || fail "example"
for field in "Package: quipwall" "Version: $version" "Architecture: $arch"; do
  dpkg-deb -f "$deb" | grep -qx "$field" || fail "control lacks $field"
done
[ "$(dpkg-deb -f "$deb" Maintainer)" = "Jo O'Hara <jo@example.net>" ] ||
  fail "maintainer not from DEBFULLNAME and DEBEMAIL: $(dpkg-deb -f "$deb" Maintainer)"
# The C++ runtime is the shared one: named as a dependency, none linked in
# to be declared.
for lib in libc6 libstdc++6; do
  dpkg-deb -f "$deb" Depends | grep -q "$lib" || fail "no dependency on $lib"
done
dpkg-deb -f "$deb" Static-Built-Using | grep . && fail "declares a runtime linked in"

if [ "$(id -u)" -eq 0 ]; then
  # dpkg looks for ldconfig and the like on the PATH before it does anything.
  PATH="$PATH:/usr/sbin:/sbin"
  root="$tmp/root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  : >"$root/var/lib/dpkg/status"
  : >"$root/var/lib/dpkg/available"
  # The scratch root has no libc6 of its own to satisfy the dependency.
  dpkg --root="$root" --force-depends -i "$deb" >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log"; fail "dpkg -i"; }
  [ -x "$root/usr/bin/quipwall" ] || fail "not installed"
  dpkg --root="$root" --force-depends -r quipwall >"$tmp/remove.log" 2>&1 ||
    { cat "$tmp/remove.log"; fail "dpkg -r"; }
  left=$(cd "$root" && find usr -mindepth 1 2>/dev/null)
  [ -z "$left" ] || fail "left behind: $left"
else
  echo "not root: dpkg -i and -r not tried"
fi

if command -v lintian >/dev/null 2>&1; then
  # The project has no licence yet: the missing copyright file is the one
  # error expected.
  lintian --fail-on error --suppress-tags no-copyright-file "$deb" || fail "lintian"
fi

finish "deb package"
