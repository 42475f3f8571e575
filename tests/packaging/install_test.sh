# cmake --install into a DESTDIR puts each file in its place, the installed
# program runs and man finds its page there; the uninstall script removes it all.
# The installed README and documents link only files installed beside them.
# usage: install_test.sh <build folder> <source folder>
. "$(dirname "$0")/common.sh"
build=$1 source=$2
root="$work/root" prefix=/opt/vardolin-test

DESTDIR="$root" cmake --install "$build" --prefix "$prefix" > "$work/install.log" ||
  fail "install failed: $(cat "$work/install.log")"
(cd "$root" && find . -type f | sort) > "$work/installed"
cat > "$work/expected" << LIST
.$prefix/bin/vardolin
.$prefix/share/doc/vardolin/README.md
.$prefix/share/doc/vardolin/changelog.gz
.$prefix/share/doc/vardolin/copyright
.$prefix/share/man/man1/vardolin.1.gz
LIST
expected_docs "$source" ".$prefix/share/doc/vardolin" >> "$work/expected"
sort -o "$work/expected" "$work/expected"
diff "$work/expected" "$work/installed" || fail "installed files differ from the list"
[ -x "$root$prefix/bin/vardolin" ] || fail "the program is not executable"

check_converts "$root$prefix/bin/vardolin"
check_doc_links "$root$prefix/share/doc/vardolin"
LC_ALL=C.UTF-8 MANPATH="$root$prefix/share/man" MANPAGER=cat man vardolin > "$work/man.txt" ||
  fail "man vardolin does not find the installed page"
grep -q '^NAME$' "$work/man.txt" || fail "man vardolin shows no NAME section"

DESTDIR="$root" cmake -DPREFIX="$prefix" -P "$build/uninstall.cmake" > /dev/null
left=$(cd "$root" && find . ! -type d)
[ -z "$left" ] || fail "left after uninstall: $left"
[ ! -e "$root$prefix/share/doc/vardolin" ] || fail "the documentation folder is left"
