# make help gives every target of the Makefile one line, and names no target
# the Makefile lacks; make alone is the program's build (the default goal).
# usage: make_targets_test.sh <source folder>
. "$(dirname "$0")/common.sh"
source=$1

grep -oE '^[a-z][a-z0-9-]*:([^=]|$)' "$source/Makefile" | cut -d: -f1 | sort -u > "$work/targets"
[ -s "$work/targets" ] || fail "no target found in the Makefile"
make -s -C "$source" help > "$work/help" || fail "make help failed"
sed -n 's/^  make \([a-z][a-z0-9-]*\) .*/\1/p' "$work/help" | sort -u > "$work/listed"
# "make" alone has a line of its own: the default goal.
grep -q '^  make  ' "$work/help" || fail "make help does not say what make alone does"
missing=$(comm -23 "$work/targets" "$work/listed")
[ -z "$missing" ] || fail "targets without a line in make help (Makefile, HELP): $missing"
extra=$(comm -13 "$work/targets" "$work/listed")
[ -z "$extra" ] || fail "make help lists targets the Makefile lacks: $extra"
lines=$(grep -c . "$work/help")
[ "$lines" -eq "$(($(wc -l < "$work/targets") + 1))" ] || fail "a target listed twice in make help"
goal=$(make -s -C "$source" -pqn 2> /dev/null | sed -n 's/^\.DEFAULT_GOAL := //p')
[ "$goal" = all ] || fail "the default goal is '$goal', not all"
echo "make help: $lines lines, every target"
