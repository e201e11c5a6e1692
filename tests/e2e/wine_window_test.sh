#!/usr/bin/env bash
# The Windows simulator's own window under Wine, on a virtual X server of its
# own: it opens at 400 x 670 times the zoom, a click on the start page shows
# the main page as the controller draws it, each pixel a zoom x zoom square,
# and the orderly stop saves the storage: STOP is "close" (the window is asked
# to close, as by its close box) or "session" (the user's session ends).
#   wine_window_test.sh ZOOM STOP SIMULATOR.exe WINE_RUN...
set -euo pipefail
zoom=$1
stop=$2
simulator=$3
shift 3
wine_run=("$@")
work=$(mktemp -d)
# Wine's desktop keeps the display it was started on: nothing of the prefix
# may outlive this test's X server, nor come into it from an earlier run.
end_wine() { "${wine_run[@]}" wineboot --kill >/dev/null 2>&1 || true; }
cleanup() {
  [ -z "${sim:-}" ] || kill "$sim" 2>/dev/null || true
  end_wine
  [ -z "${xvfb:-}" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  cat "$work/simulator-errors.txt" >&2 2>/dev/null || true
  exit 1
}

Xvfb -displayfd 3 -screen 0 2048x1536x24 -nolisten tcp 3>"$work/display" >/dev/null \
  2>"$work/xvfb-errors.txt" &
xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "no X server: $(cat "$work/xvfb-errors.txt")"
DISPLAY=:$(cat "$work/display")
export DISPLAY
export ZK_WINE_DISPLAY=$DISPLAY
end_wine

# The reference: the same click in a headless run of the same program.
printf 'wait 1000\npress 200 240\nrelease 200 240\nwait 3000\nscreen %s\n' "$work/main.png" |
  "${wine_run[@]}" "$simulator" --headless --data-dir "$work/reference" --script -
convert "$work/main.png" -sample "$((zoom * 100))%" -depth 8 "rgb:$work/main.rgb"

"${wine_run[@]}" "$simulator" --data-dir "$work/data" --zoom "$zoom" \
  2>"$work/simulator-errors.txt" &
sim=$!
# Shown windows only: the window exists at the system's default size before
# it is placed and shown.
window=
for _ in $(seq 600); do
  window=$(xdotool search --onlyvisible --name '^ZK Simulator$' 2>/dev/null | head -1) && [ -n "$window" ] && break
  kill -0 "$sim" 2>/dev/null || fail "the simulator ended before its window opened"
  sleep 0.1
done
[ -n "$window" ] || fail "no window"
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "$((400 * zoom))x$((670 * zoom))" ] || fail "the window is $geometry at zoom $zoom"

# The screen area as the window shows it, raw RGB.
capture() {
  import -window "$window" -crop "$((320 * zoom))x$((240 * zoom))+$((43 * zoom))+$((120 * zoom))" \
    +repage -depth 8 "rgb:$work/shown.rgb" 2>/dev/null
}
# The click must find the start page up: wait until the screen is not black.
for _ in $(seq 300); do
  capture && [ -n "$(tr -d '\0' <"$work/shown.rgb" | head -c 1)" ] && break
  sleep 0.1
done
xdotool mousemove --window "$window" $((200 * zoom)) $((240 * zoom)) click 1
shown=
for _ in $(seq 300); do
  capture && cmp -s "$work/shown.rgb" "$work/main.rgb" && shown=yes && break
  sleep 0.1
done
[ -n "$shown" ] || fail "the window does not show the main page as the controller drew it"

# The picture key saves the window beside the storage file; the click gave the
# window the keyboard.
xdotool key F12

if [ "$stop" = session ]; then
  "${wine_run[@]}" wineboot --end-session
else
  "${wine_run[@]}" taskkill /im "$(basename "$simulator")" >/dev/null
fi
status=0
wait "$sim" || status=$?
sim=
[ "$status" = 0 ] || fail "the simulator ended with status $status"
folder="$work/data/Kelvane Engineering/Travorin ZK Simulator"
size=$(stat -c %s "$folder/ZK Simulator Storage" 2>/dev/null || echo none)
[ "$size" = 32768000 ] || fail "the storage file is $size bytes, not 32768000"
pictures=("$folder"/ZK\ Simulator\ *.png)
[ -f "${pictures[0]}" ] || fail "F12 saved no picture of the window"
picture=$(identify -format %wx%h "${pictures[0]}")
[ "$picture" = 400x670 ] || fail "the window's picture is $picture, not 400x670"
echo "window shown, clicked, closed and saved"
