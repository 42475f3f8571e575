# The manual page is clean under groff's warnings (and mandoc's lint when
# present) and man shows it with the project's version.
# Every exit status of the README's table is listed under EXIT STATUS.
# usage: manual_page_test.sh <vardolin.1> <vardolin.1.gz> <version> <README.md>
. "$(dirname "$0")/common.sh"
page=$1 compressed=$2 version=$3 readme=$4

groff -man -ww -z "$page" 2> "$work/groff.err" || fail "groff failed"
[ ! -s "$work/groff.err" ] || fail "groff warns: $(cat "$work/groff.err")"
if command -v mandoc > /dev/null; then
  mandoc -Tlint -Wwarning "$page" || fail "mandoc -Tlint warns"
fi

LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man -l "$compressed" > "$work/shown" 2> "$work/man.err" ||
  fail "man -l failed: $(cat "$work/man.err")"
[ ! -s "$work/man.err" ] || fail "man -l warns: $(cat "$work/man.err")"
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS 'REDIRECTED USE' 'EXIT STATUS' DIAGNOSTICS \
  ENVIRONMENT BUGS; do
  grep -q "^$heading\$" "$work/shown" || fail "no section $heading"
done
grep -q '^ *vardolin - menu-driven temperature converter' "$work/shown" || fail "no NAME line"
grep -q "^vardolin $version " "$work/shown" || fail "the footer does not carry version $version"

# The statuses that start a cell of the README's table ("| 130 |", "| 1, with ...").
statuses=$(awk '/^## / { inside = ($0 == "## Exit statuses") } inside && /^\| /' "$readme" |
  awk -F'|' '{ print $3 }' | sed -n 's/^ *\([0-9][0-9]*\)\([ ,].*\)*$/\1/p')
[ -n "$statuses" ] || fail "no exit status found in the README's table"
sed -n '/^EXIT STATUS$/,/^[A-Z]/p' "$work/shown" > "$work/statuses"
for status in $statuses; do
  grep -Eq "^ {7}$status( |\$)" "$work/statuses" ||
    fail "exit status $status of the README is not under EXIT STATUS in docs/vardolin.1.in"
done
