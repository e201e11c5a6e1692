#!/usr/bin/env bash
# A storage file moves between the Linux and the Windows simulator unchanged:
# each loads what the other saved, shows the same screen, and saves the same
# bytes back. Both programs run from folders without resources, so a storage
# that did not load would show the update-required screen instead.
#   storage_crossing_test.sh LINUX_SIMULATOR WINDOWS_SIMULATOR WINE_RUN...
set -euo pipefail
linux=$1
windows=$2
shift 2
wine_run=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
storage="Kelvane Engineering/Travorin ZK Simulator"

# Touch the start page, let the main page settle, picture the screen, close.
run() {
  local program=$1 data=$2 picture=$3
  shift 3
  printf 'wait 1000\npress 200 240\nrelease 200 240\nwait 2000\nscreen %s\nclose\n' "$picture" |
    "$@" "$program" --headless --data-dir "$data" --script -
}

# The first run imports the resources beside the native program.
run "$linux" "$work/first" "$work/first.png"
[ -f "$work/first/$storage/RscLoaded" ] || {
  echo "FAILED: the native simulator found no resources to import" >&2
  exit 1
}
mkdir -p "$work/bare-linux" "$work/bare-windows"
cp "$linux" "$work/bare-linux/"
cp "$windows" "$work/bare-windows/"

cp -r "$work/first" "$work/windows"
run "$work/bare-windows/$(basename "$windows")" "$work/windows" "$work/windows.png" "${wine_run[@]}"
cmp "$work/first/$storage/ZK Simulator Storage" "$work/windows/$storage/ZK Simulator Storage"
compare -metric AE "$work/first.png" "$work/windows.png" null: 2>/dev/null

cp -r "$work/windows" "$work/back"
run "$work/bare-linux/$(basename "$linux")" "$work/back" "$work/back.png"
cmp "$work/first/$storage/ZK Simulator Storage" "$work/back/$storage/ZK Simulator Storage"
compare -metric AE "$work/first.png" "$work/back.png" null: 2>/dev/null
echo "the storage file crossed both ways unchanged"
