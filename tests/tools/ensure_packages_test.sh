# tools/ensure-packages while another process holds one of apt's locks: it says
# so, waits, and installs once the lock is free; it gives up after
# ENSURE_PACKAGES_LOCK_WAIT seconds. apt-get runs for real, on a private state
# (APT_CONFIG): its own status file, where the one package asked for is already
# installed, its own lock files and no sources, so nothing is downloaded or
# installed and the machine's apt is not held up. Needs root, as apt-get does.
# usage: ensure_packages_test.sh <tools/ensure-packages> <hold_lock>
set -eu
script=$1 hold=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
if [ "$(id -u)" -ne 0 ] || ! command -v apt-get > /dev/null; then
  echo "needs root and apt-get: skipped"
  exit 77
fi
work=$(mktemp -d)
holder=""
trap '[ -z "$holder" ] || kill "$holder" 2> /dev/null || true; rm -rf "$work"' EXIT

apt="$work/apt"
mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/cache" "$apt/log" \
  "$apt/sources.list.d" "$apt/preferences.d"
: > "$apt/sources.list"
# A package the machine's dpkg lacks (so the script asks apt for it) and the
# private status has.
package=vardolin-lock-test
cat > "$apt/status" << STATUS
Package: $package
Status: install ok installed
Priority: optional
Section: misc
Maintainer: vardolin developers <vardolin@vardolin.invalid>
Architecture: all
Version: 1
Description: stands in for a package being installed

STATUS
cat > "$apt/apt.conf" << CONF
Dir::State::status "$apt/status";
Dir::State::Lists "$apt/lists/";
Dir::State::extended_states "$apt/extended_states";
Dir::Cache "$apt/cache/";
Dir::Cache::Archives "$apt/archives/";
Dir::Etc::sourcelist "$apt/sources.list";
Dir::Etc::sourceparts "$apt/sources.list.d/";
Dir::Etc::preferencesparts "$apt/preferences.d/";
Dir::Log "$apt/log/";
CONF
export APT_CONFIG="$apt/apt.conf"
! dpkg-query -W "$package" > /dev/null 2>&1 || fail "the machine has a package named $package"

# hold <lock file> <milliseconds>: in the background, once the lock is held.
hold() {
  rm -f "$work/held"
  "$hold" "$1" "$2" > "$work/held" &
  holder=$!
  tries=0
  until grep -q held "$work/held" 2> /dev/null; do
    tries=$((tries + 1))
    [ "$tries" -lt 500 ] || fail "hold_lock did not take $1"
    sleep 0.01
  done
}

# run <wait limit>: the script for the package; sets status, seconds, $work/out.
run() {
  start=$(date +%s.%N)
  status=0
  ENSURE_PACKAGES_LOCK_WAIT=$1 sh "$script" "$package" > "$work/out" 2>&1 || status=$?
  seconds=$(echo "$(date +%s.%N) $start" | awk '{ printf "%.1f", $1 - $2 }')
}

# Free locks: installs at once (the set-up works, and no waiting is reported).
run 60
[ "$status" -eq 0 ] || fail "with the locks free: status $status: $(cat "$work/out")"
! grep -q waiting "$work/out" || fail "waiting reported with the locks free: $(cat "$work/out")"

# dpkg's frontend lock (another apt-get install), then the package lists' lock
# (another apt-get update), each held for 2.5 s after the script starts.
for lock in "$apt/lock-frontend" "$apt/lists/lock"; do
  hold "$lock" 2500
  run 60
  wait "$holder" || true
  holder=""
  [ "$status" -eq 0 ] || fail "$lock held: status $status: $(cat "$work/out")"
  grep -q "^ensure-packages: waiting for $lock, held by process [0-9]* (hold_lock), up to 60 s\$" \
    "$work/out" || fail "$lock held: no line saying it waits: $(cat "$work/out")"
  awk -v s="$seconds" 'BEGIN { exit !(s >= 2) }' || fail "$lock held: done after $seconds s"
  echo "$lock held for 2.5 s: waited, done after $seconds s"
done

# Held for longer than the script may wait: it gives up, naming the lock.
hold "$apt/lock-frontend" 20000
run 2
kill "$holder" 2> /dev/null || true
holder=""
[ "$status" -ne 0 ] || fail "gave up with status 0: $(cat "$work/out")"
grep -q "^ensure-packages: gave up after 2 s: $apt/lock-frontend is still held by process" \
  "$work/out" || fail "no line saying it gave up: $(cat "$work/out")"
echo "held for longer than 2 s: gave up after $seconds s, status $status"
