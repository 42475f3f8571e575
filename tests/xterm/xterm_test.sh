#!/bin/sh
# The program in a real xterm on a virtual X display (Xvfb): a screenshot of
# the menu, the colours of known cells against the PC palette, and the
# user's cursor shape after the end, once with 256 colours and once with
# direct colour; and a conversion in xterm's default 80 x 24 window.
# Usage: xterm_test.sh build/vardolin
set -eu
program=$(realpath "$1")
work=$(mktemp -d)
server=""
terminal=""
cleanup() {
  [ -n "$terminal" ] && kill "$terminal" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "xterm test: $*" >&2
  exit 1
}

# Waits (up to 10 s) until the command succeeds.
await() {
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ "$tries" -lt 200 ] || return 1
    sleep 0.05
  done
}

Xvfb -displayfd 9 -screen 0 640x400x24 -nolisten tcp 9>"$work/display" 2>"$work/xvfb.log" &
server=$!
await test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
DISPLAY=:$(cat "$work/display")
export DISPLAY

shot() { import -window root "$work/$1.png"; }

# The colour most pixels of a cell have besides the black background, as
# "r g b"; cells are counted from 1.
ink() {
  convert "$work/$1.png" -crop "${cell_w}x${cell_h}+$((($3 - 1) * cell_w))+$((($2 - 1) * cell_h))" \
    +repage -format %c histogram:info:- |
    sed -n 's/^ *\([0-9]*\): *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p' |
    awk '$2 + $3 + $4 > 0 && $1 > best { best = $1; ink = $2 " " $3 " " $4 } END { print ink }'
}

# The size of the cursor drawn in green (xterm -cr), as "WxH".
cursor() {
  convert "$work/$1.png" -fill black +opaque '#00FF00' -fill white -opaque '#00FF00' \
    -format '%@' info: | sed 's/+.*//'
}

# One run: the user's cursor style set before it, the environment, the
# largest difference allowed per channel.
run() {
  name=$1 style=$2 colour_env=$3 tolerance=$4
  rm -f "$work/ready" "$work/go" "$work/status"
  cat >"$work/session.sh" <<SESSION
#!/bin/sh
printf '\033[$style q'
touch "$work/ready"
while [ ! -e "$work/go" ]; do sleep 0.05; done
env TERM=xterm-256color LANG=C.UTF-8 $colour_env "$program"
echo \$? >"$work/status"
exec sleep 60
SESSION
  chmod +x "$work/session.sh"
  xterm -geometry 80x25+0+0 -b 0 +sb -fg white -bg black -cr green -tn xterm-256color \
    -xrm 'XTerm*cursorBlink: false' -e "$work/session.sh" 2>"$work/xterm.log" &
  terminal=$!
  await test -e "$work/ready" || fail "$name: xterm did not start: $(cat "$work/xterm.log")"
  window=$(xdotool search --sync --pid "$terminal" | head -n 1)
  geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
  cell_w=$((${geometry%x*} / 80))
  cell_h=$((${geometry#*x} / 25))
  sleep 0.2
  shot before
  before=$(cursor before)
  touch "$work/go"
  # The menu is drawn when its last row, the prompt, has ink.
  menu_drawn() { shot menu && [ -n "$(ink menu 16 30)" ]; }
  await menu_drawn || fail "$name: no menu on the screen"
  sleep 0.2
  shot menu
  status=0
  for probe in "2 25 W 255 255 255" "2 26 e 170 170 170" "4 15 1 255 255 85"; do
    set -- $probe
    measured=$(ink menu "$1" "$2")
    verdict=$(echo "$measured" | awk -v r="$4" -v g="$5" -v b="$6" -v t="$tolerance" '
      function d(x, y) { return x > y ? x - y : y - x }
      { print (NF == 3 && d($1, r) <= t && d($2, g) <= t && d($3, b) <= t) ? "ok" : "WRONG" }')
    echo "$name: cell ($1, $2) '$3': measured ${measured:-nothing}, PC palette $4 $5 $6 (tolerance $tolerance): ${verdict:-WRONG}"
    [ "$verdict" = ok ] || status=1
  done
  xdotool windowfocus --sync "$window"
  xdotool key 9
  await test -s "$work/status" || fail "$name: the program did not end on key 9"
  [ "$(cat "$work/status")" = 0 ] || fail "$name: exit status $(cat "$work/status")"
  sleep 0.2
  shot after
  after=$(cursor after)
  echo "$name: cursor before the run $before, after it $after (pixels, cell ${cell_w}x$cell_h)"
  [ -n "$before" ] && [ "$before" = "$after" ] || status=1
  kill "$terminal"
  wait "$terminal" 2>/dev/null || true
  terminal=""
  return $status
}

# xterm's own default window, 80 x 24: after a conversion the continue
# prompt of row 25 is on the last row (its white "P" at column 20), and the
# result line where it is on 80 x 25.
default_size() {
  rm -f "$work/status" "$work/size"
  cat >"$work/session.sh" <<SESSION
#!/bin/sh
stty size >"$work/size"
env TERM=xterm-256color LANG=C.UTF-8 "$program"
echo \$? >"$work/status"
exec sleep 60
SESSION
  chmod +x "$work/session.sh"
  xterm -b 0 +sb -fg white -bg black -tn xterm-256color -e "$work/session.sh" 2>"$work/xterm.log" &
  terminal=$!
  await test -s "$work/size" || fail "default size: xterm did not start: $(cat "$work/xterm.log")"
  [ "$(cat "$work/size")" = "24 80" ] || fail "default size: xterm opened at $(cat "$work/size")"
  window=$(xdotool search --sync --pid "$terminal" | head -n 1)
  geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
  cell_w=$((${geometry%x*} / 80))
  cell_h=$((${geometry#*x} / 24))
  menu_drawn() { shot small && [ -n "$(ink small 16 30)" ]; }
  await menu_drawn || fail "default size: no menu on the screen"
  xdotool windowfocus --sync "$window"
  xdotool type 1100
  xdotool key Return
  prompt_drawn() { shot small && [ "$(ink small 24 20)" = "255 255 255" ]; }
  await prompt_drawn || fail "default size: no continue prompt on row 24 (ink: $(ink small 24 20))"
  [ -n "$(ink small 5 8)" ] || fail "default size: no result line on row 5"
  echo "default size 80 x 24: the continue prompt on the last row, the result on row 5"
  xdotool type m9
  await test -s "$work/status" || fail "default size: the program did not end on m, 9"
  [ "$(cat "$work/status")" = 0 ] || fail "default size: exit status $(cat "$work/status")"
  kill "$terminal"
  wait "$terminal" 2>/dev/null || true
  terminal=""
}

result=0
run "256 colours, steady underline" 4 "" 12 || result=1
run "direct colour, steady bar" 6 "COLORTERM=truecolor" 2 || result=1
default_size || result=1
[ "$result" = 0 ] && echo "xterm test: passed" || echo "xterm test: FAILED" >&2
exit $result
