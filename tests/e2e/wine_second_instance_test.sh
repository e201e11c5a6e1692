#!/usr/bin/env bash
# Under one Wine server, a second Windows simulator on the same data folder
# says so and ends with status 3, while one on another folder runs: the
# guard's name carries the folder.
#   wine_second_instance_test.sh SIMULATOR.exe WINE_RUN...
set -euo pipefail
simulator=$1
shift
wine_run=("$@")
work=$(mktemp -d)
trap 'exec 3>&- || true; wait || true; rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The first copy runs until its script ends, which this test holds open. Its
# script runs once the start (and with it the guard) is done: the picture it
# takes says so.
mkfifo "$work/script"
"${wine_run[@]}" "$simulator" --headless --data-dir "$work/same" --script "$work/script" \
  2>"$work/first-errors.txt" &
exec 3>"$work/script"
echo "screen $work/started.png" >&3
for _ in $(seq 300); do
  [ -f "$work/started.png" ] && break
  sleep 0.1
done
[ -f "$work/started.png" ] || fail "the first copy did not start: $(cat "$work/first-errors.txt")"

status=0
echo close | "${wine_run[@]}" "$simulator" --headless --data-dir "$work/same" --script - \
  2>"$work/second-errors.txt" || status=$?
[ "$status" = 3 ] || fail "the second copy ended with status $status, not 3"
grep -q "Only one instance of this program is allowed to run at a time" "$work/second-errors.txt" ||
  fail "the second copy did not say why: $(cat "$work/second-errors.txt")"

echo close | "${wine_run[@]}" "$simulator" --headless --data-dir "$work/other" --script - ||
  fail "a copy on another data folder did not run"

echo close >&3
exec 3>&-
wait
echo "one copy per data folder"
