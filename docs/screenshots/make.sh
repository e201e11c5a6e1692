#!/bin/sh
# Takes the README's pictures of the window with the headless simulator on
# the demo layout. It builds nothing: pass the built simulator, or build
# first (build/bin/zk-simulator is the default).
#   docs/screenshots/make.sh [path/to/zk-simulator]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
simulator=${1:-$root/build/bin/zk-simulator}
[ -x "$simulator" ] || { echo "no simulator at $simulator: build it first" >&2; exit 2; }

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# The screen sits at window (40, 118); every point below is a window point.
tap() { printf 'press %s %s\nrelease %s %s\nwait %s\n' "$1" "$2" "$1" "$2" "${3:-500}"; }
search() { tap 96 265 7000; tap 88 339; }  # main page Search, then Back when done

{
  printf 'wait 500\n'
  tap 200 238                   # past the start page
  printf 'screenshot %s/main.png\n' "$here"
  search; search; search        # a station, a module and a repeater come first
  tap 96 265 3000               # the fourth search finds a locomotive
  printf 'screenshot %s/search.png\n' "$here"
  printf 'wait 4000\n'
  tap 88 339
  search; search; search
  tap 96 192 1500               # Locomotives
  printf 'screenshot %s/select.png\n' "$here"
  tap 280 162 3000              # the second tile: Union Pacific 844
  tap 203 326 1000              # Exit on "Button setup changed..."
  printf 'wheel 45\nwait 1000\n'  # 45.0 %
  tap 70 296 1000               # front light
  printf 'screenshot %s/drive.png\n' "$here"
  printf 'close\n'
} | "$simulator" --headless --layout demo --data-dir "$data" --script -
