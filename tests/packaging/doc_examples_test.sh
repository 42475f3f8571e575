# The shell sessions shown in the README and the documents of docs/ (their
# ```console blocks) and in the manual page give the output they show: each
# "$ " command, with the lines it continues onto after a trailing | or \, is
# run with the built program first on PATH, and what it prints (both streams)
# must be the lines below it. The README and the manual page must have some.
# usage: doc_examples_test.sh <program folder> <vardolin.1> <README.md> [<other .md>...]
. "$(dirname "$0")/common.sh"
bindir=$1 page=$2
shift 2
export LC_ALL=C.UTF-8

MANWIDTH=200 MANPAGER=cat man -l "$page" | sed 's/^       //' > "$work/page.txt"
sources=page
for markdown in "$@"; do
  name=$(basename "$markdown" .md)
  awk '/^```console$/ { inside = 1; next } /^```/ { if (inside) print ""; inside = 0 } inside' \
    "$markdown" > "$work/$name.txt"
  sources="$sources $name"
done

# Splits a text into $work/<name>-<n>.sh and $work/<name>-<n>.expected.
split_examples() {
  awk -v prefix="$work/$2-" '
    function start(line) { n++; file = prefix n; printf "%s\n", substr(line, 3) > (file ".sh")
                           printf "" > (file ".expected"); more = line ~ /[|\\]$/; state = 1 }
    state == 1 && more { print > (file ".sh"); more = $0 ~ /[|\\]$/; next }
    /^\$ / { start($0); next }
    /^$/ || /^```/ { state = 0; next }
    state == 1 { print > (file ".expected") }
    END { print n + 0 }' "$1"
}

for source in $sources; do
  count=$(split_examples "$work/$source.txt" "$source")
  case $source in page | README) [ "$count" -gt 0 ] || fail "no shell session found in $source" ;; esac
  i=1
  while [ "$i" -le "$count" ]; do
    example="$work/$source-$i"
    PATH="$bindir:$PATH" sh "$example.sh" > "$example.actual" 2>&1 || true
    if ! cmp -s "$example.expected" "$example.actual"; then
      echo "--- $source example $i:" >&2
      cat "$example.sh" >&2
      diff "$example.expected" "$example.actual" >&2 || true
      fail "the $source example $i does not print what it shows"
    fi
    i=$((i + 1))
  done
  echo "$source: $count examples as shown"
done
