#!/usr/bin/env bash
# CPU use of the simulator window left idle on the main page, under a virtual
# X server (needs Xvfb and xdotool).
#   bench/shell_window_idle.sh [build folder] [seconds]
set -euo pipefail
build=${1:-build}
seconds=${2:-30}
work=$(mktemp -d)
trap 'kill "${sim:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display")

"$build/bin/zk-simulator" --data-dir "$work/data" &
sim=$!
sleep 3  # start-up and the first import are not idle time
window=$(xdotool search --sync --name "ZK Simulator" | head -1)
xdotool mousemove --window "$window" 200 240 click 1  # the start page leads to the main page
sleep 2

# Time on a processor in nanoseconds, all threads, from the scheduler's own
# accounting (the tick-sampled user and system times are too coarse for a
# process that wakes briefly).
cpu() { cat /proc/"$sim"/task/*/schedstat | awk '{ns += $1} END {print ns}'; }
before=$(cpu)
sleep "$seconds"
after=$(cpu)
awk -v used="$((after - before))" -v s="$seconds" \
  'BEGIN { printf "idle window: %.2f %% of one core over %d s\n", used / 1e7 / s, s }'

kill -TERM "$sim"  # the window's close: the orderly stop with the save
wait "$sim"
sim=
