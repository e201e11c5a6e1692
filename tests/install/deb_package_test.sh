#!/usr/bin/env bash
# The .deb of this build: its control fields and exactly the files it should
# hold, the simulator started from the unpacked package (nothing is installed
# on the machine), lintian without errors and the desktop entry valid.
#   deb_package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/zk-simulator_2.09_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || fail "no package in $work/out"

[ "$(dpkg-deb -f "$deb" Package)" = zk-simulator ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = 2.09 ] || fail "version"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2-2.0-0 libhidapi-hidraw0 zlib1g; do
  [[ $depends == *"$library "* ]] || fail "Depends lacks $library: $depends"
done

# Every file the package holds, against what it should hold.
{
  echo ./usr/bin/zk-companion
  echo ./usr/bin/zk-layout
  echo ./usr/bin/zk-simulator
  echo ./usr/lib/udev/rules.d/60-zk-di1.rules
  echo ./usr/share/applications/zk-simulator.desktop
  echo ./usr/share/doc/zk-simulator/changelog.gz
  echo ./usr/share/doc/zk-simulator/copyright
  for size in 16 24 32 48 64 128 256; do
    echo "./usr/share/icons/hicolor/${size}x${size}/apps/zk-simulator.png"
  done
  for file in "$build"/bin/resources/*; do
    echo "./usr/share/zk-simulator/resources/${file##*/}"
  done
  for file in "$build"/bin/update/*; do
    echo "./usr/share/zk-simulator/update/${file##*/}"
  done
  for file in "$build"/bin/virtual-layouts/*; do
    echo "./usr/share/zk-simulator/virtual-layouts/${file##*/}"
  done
} | LC_ALL=C sort >"$work/expected"
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | LC_ALL=C sort >"$work/packed"
diff -u "$work/expected" "$work/packed" || fail "the package's files differ from the expected ones"

# Unpacked into a folder of its own, the simulator finds its resources there
# and shows what the one in the build tree shows.
dpkg-deb -x "$deb" "$work/root"
for side in package build; do
  program=$work/root/usr/bin/zk-simulator
  [ "$side" = build ] && program=$build/bin/zk-simulator
  printf 'wait 1000\nscreen %s\nclose\n' "$work/$side.png" |
    "$program" --headless --script - --data-dir "$work/data-$side" 2>"$work/$side.err" ||
    { cat "$work/$side.err"; fail "the $side simulator"; }
  [ ! -s "$work/$side.err" ] || { cat "$work/$side.err"; fail "the $side simulator complained"; }
done
cmp -s "$work/package.png" "$work/build.png" || fail "the packaged simulator shows another screen"

desktop-file-validate "$work/root/usr/share/applications/zk-simulator.desktop" ||
  fail "desktop-file-validate"
# Lintian warns that it runs as root (CI does); errors fail the test.
lintian --fail-on error "$deb" 2>/dev/null || { lintian "$deb" || true; fail "lintian"; }
echo "package checked: $(basename "$deb")"
