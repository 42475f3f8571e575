# The Debian package from the build's install rules: its name, metadata and
# files, the unpacked program through pipes, and lintian when present.
# usage: debian_package_test.sh <build folder> <version> <source folder>
. "$(dirname "$0")/common.sh"
build=$1 version=$2 source=$3
arch=$(dpkg --print-architecture)

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" > "$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$work/cpack.log")"
deb="$work/vardolin_${version}_$arch.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vardolin ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
# Computed from the shared libraries the program links: libstdc++ only where
# it is one (the deb preset; the build here takes the C++ runtime in).
libraries="libc6 libtinfo6"
readelf -d "$build/vardolin" | grep -q 'NEEDED.*libstdc++' && libraries="$libraries libstdc++6"
for library in $libraries; do
  field Depends | grep -q "$library " || fail "Depends lacks $library: $(field Depends)"
done
field Maintainer | grep -q '<.*@.*>' || fail "Maintainer without an address"

dpkg-deb -x "$deb" "$work/root"
(cd "$work/root" && find . -type f | sort) > "$work/files"
cat > "$work/expected" << LIST
./usr/bin/vardolin
./usr/share/doc/vardolin/README.md
./usr/share/doc/vardolin/changelog.gz
./usr/share/doc/vardolin/copyright
./usr/share/man/man1/vardolin.1.gz
LIST
expected_docs "$source" "./usr/share/doc/vardolin" >> "$work/expected"
sort -o "$work/expected" "$work/expected"
diff "$work/expected" "$work/files" || fail "packaged files differ from the list"
gzip -t "$work/root/usr/share/man/man1/vardolin.1.gz" || fail "the manual page is not gzip"
check_converts "$work/root/usr/bin/vardolin"
check_doc_links "$work/root/usr/share/doc/vardolin"
check_lint "$deb"
