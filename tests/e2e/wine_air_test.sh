#!/usr/bin/env bash
# The Windows zk-layout serves the demo layout to a Windows simulator and a
# native one: the native one takes the Windows one's locomotive, and the
# Windows one is told. Ctrl-C then stops zk-layout in order.
#   wine_air_test.sh ZK-LAYOUT.exe SIMULATOR.exe LINUX_SIMULATOR WINE_RUN...
set -euo pipefail
layout=$1
windows=$2
linux=$3
shift 3
wine_run=("$@")
work=$(mktemp -d)
layout_pid=
trap 'exec 3>&- || true; [ -z "$layout_pid" ] || kill "$layout_pid" 2>/dev/null || true; wait || true; rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

"${wine_run[@]}" "$layout" --layout demo --port 0 >"$work/layout.out" 2>"$work/layout.err" &
layout_pid=$!
port=
for _ in $(seq 300); do
  port=$(sed -n 's/^zk-layout: .* port \([0-9]*\)\r*$/\1/p' "$work/layout.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "zk-layout named no port: $(cat "$work/layout.out" "$work/layout.err")"

# The Windows simulator takes the locomotive and runs on, a line at a time,
# until the native one has taken it.
mkfifo "$work/script"
"${wine_run[@]}" "$windows" --headless --air "$port" --data-dir "$work/windows" \
  --script "$work/script" 2>"$work/windows.err" &
windows_pid=$!
exec 3>"$work/script"
printf 'wait 300\ntake-locomotive 0x00AB0001\nwait 1000\nscreen %s\n' "$work/taken.png" >&3
for _ in $(seq 600); do
  [ -f "$work/taken.png" ] && break
  sleep 0.1
done
[ -f "$work/taken.png" ] || fail "the Windows simulator did not start: $(cat "$work/windows.err")"

printf 'wait 300\ntake-locomotive 0x00AB0001\nwait 1500\nclose\n' |
  "$linux" --headless --air "$port" --data-dir "$work/linux" --script - ||
  fail "the native simulator on the Windows layout"
printf 'wait 500\nexpect-message Control taken away!\nclose\n' >&3
exec 3>&-
wait "$windows_pid" || fail "the Windows simulator was not told: $(cat "$work/windows.err")"

kill -INT "$layout_pid"
wait "$layout_pid" || fail "zk-layout did not stop in order"
layout_pid=
grep -q "zk-layout: stopped" "$work/layout.out" || fail "zk-layout did not say it stopped"
echo "the Windows layout served both simulators"
