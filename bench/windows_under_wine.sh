#!/usr/bin/env bash
# The Windows simulator under Wine beside the native one (build both with
# ./dev windows first; needs Xvfb and xdotool).
#  1. Headless speed, natively and under Wine (best of three runs each): the
#     start (program, import, first page, save at the close) from a script of
#     one second, and 10 minutes of controller time on the main page from the
#     difference to a script of 10 minutes; each with the Wine/native ratio.
#  2. The idle window on the main page under Wine: CPU share of the simulator,
#     and of every process of its Wine prefix together (the Wine server delivers
#     the window's timer, so its time belongs to the idle cost too).
#   bench/windows_under_wine.sh [native build] [windows build] [seconds]
set -euo pipefail
native=${1:-build}
windows=${2:-build-windows}
seconds=${3:-30}
work=$(mktemp -d)
trap 'kill "${sim:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
wine_run=("$(dirname "$0")/../cmake/wine-run" "$work/wine")
exe="$windows/bin/ZK Simulator.exe"

printf 'wait 500\npress 200 240\nrelease 200 240\nwait 500\nclose\n' >"$work/short"
printf 'wait 500\npress 200 240\nrelease 200 240\nwait 600500\nclose\n' >"$work/long"
best() {
  local script=$1 best_ms='' start ms
  shift
  for _ in 1 2 3; do
    rm -rf "$work/data"
    start=$(date +%s%N)
    "$@" --headless --data-dir "$work/data" --script "$work/$script" >/dev/null 2>&1
    ms=$((($(date +%s%N) - start) / 1000000))
    if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then best_ms=$ms; fi
  done
  echo "$best_ms"
}
"${wine_run[@]}" "$exe" --help >/dev/null 2>&1  # makes the prefix, not timed
native_short=$(best short "$native/bin/zk-simulator")
native_long=$(best long "$native/bin/zk-simulator")
wine_short=$(best short "${wine_run[@]}" "$exe")
wine_long=$(best long "${wine_run[@]}" "$exe")
awk -v ns="$native_short" -v nl="$native_long" -v ws="$wine_short" -v wl="$wine_long" 'BEGIN {
  printf "headless start: native %d ms, Windows under Wine %d ms, ratio %.1f\n", ns, ws, ws / ns
  printf "headless, 10 min of controller time: native %d ms, Windows under Wine %d ms, ratio %.1f\n",
    nl - ns, wl - ws, (wl - ws) / (nl > ns ? nl - ns : 1) }'

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
DISPLAY=:$(cat "$work/display")
export DISPLAY
prefix="$work/wine-window"
ZK_WINE_DISPLAY=$DISPLAY "$(dirname "$0")/../cmake/wine-run" "$prefix" "$exe" \
  --data-dir "$work/window" 2>/dev/null &
sim=$!
window=$(xdotool search --sync --onlyvisible --name '^ZK Simulator$' | head -1)
sleep 3  # start-up and the first import are not idle time
xdotool mousemove --window "$window" 200 240 click 1  # the start page leads to the main page
sleep 2

# Time on a processor in nanoseconds, all threads, from the scheduler's own
# accounting; of the simulator, and of every process of its prefix.
cpu() {
  local pid total=0
  for pid in "$@"; do
    total=$((total + $(cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {print ns + 0}')))
  done
  echo "$total"
}
prefix_pids() { grep -lz "^WINEPREFIX=$prefix\$" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3; }
mapfile -t pids < <(prefix_pids)
sim_before=$(cpu "$sim")
all_before=$(cpu "${pids[@]}")
sleep "$seconds"
sim_after=$(cpu "$sim")
all_after=$(cpu "${pids[@]}")
awk -v s="$((sim_after - sim_before))" -v a="$((all_after - all_before))" -v t="$seconds" \
  -v n="${#pids[@]}" 'BEGIN {
  printf "idle window under Wine: simulator %.2f %%, with the %d processes of its prefix %.2f %% of one core over %d s\n",
    s / 1e7 / t, n, a / 1e7 / t, t }'

"$(dirname "$0")/../cmake/wine-run" "$prefix" taskkill /im "ZK Simulator.exe" >/dev/null 2>&1
wait "$sim" || true
sim=
