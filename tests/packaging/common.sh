# Shared by the packaging tests (sourced by sh).
set -eu

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A fresh folder, removed when the test ends.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# check_converts <program>: one conversion through pipes, ended by the input
# running out at the continue prompt.
check_converts() {
  status=0
  printf '1100\r' | "$1" > "$work/converted" 2> "$work/converted.err" || status=$?
  [ "$status" -eq 0 ] || fail "$1 through pipes: status $status"
  [ ! -s "$work/converted.err" ] || fail "$1 wrote to standard error: $(cat "$work/converted.err")"
  printf '\r\n+100.0\370C = +212.0\370F' > "$work/expected-tail"
  tail -c 21 "$work/converted" | cmp -s - "$work/expected-tail" ||
    fail "$1 through pipes: the output does not end with the result line"
}

# check_lint <file.deb>: lintian's errors fail the test; skipped without lintian.
check_lint() {
  if command -v lintian > /dev/null; then
    lintian --fail-on error "$1" || fail "lintian reports errors on $1"
  else
    echo "lintian not installed (make deb installs it): not run"
  fi
}

# expected_docs <source folder> <documentation folder>: the documents and
# pictures installed beside the README, one path a line, as find prints them.
expected_docs() {
  for file in "$1"/docs/*.md "$1"/docs/*.svg "$1"/docs/*.png; do
    [ -e "$file" ] && echo "$2/docs/$(basename "$file")"
  done
  return 0
}

# check_doc_links <documentation folder>: every relative link and picture of
# the installed Markdown files names a file installed there.
check_doc_links() {
  for markdown in "$1"/README.md "$1"/docs/*.md; do
    grep -o '](\([^)#:]*\)[)#]' "$markdown" | sed 's/^](//; s/[)#]$//' | sort -u |
      while read -r target; do
        [ -z "$target" ] || [ -e "$(dirname "$markdown")/$target" ] || echo "$markdown: $target"
      done
  done > "$work/missing-links"
  [ ! -s "$work/missing-links" ] || fail "links to files not installed: $(cat "$work/missing-links")"
}
