#!/usr/bin/env bash
# The Windows installers under Wine, in a Wine prefix of the test's own, with
# a stand-in user who presses their buttons (zk-dialog-driver):
#   wine_install_test.sh CASE INSTALLATION_FOLDER DRIVER.exe WINE_RUN
# CASE is one of
#   install-and-remove  install, check every place, run the simulator from the
#                       program folder, cancel the uninstall, then remove and
#                       restart: nothing of the installation is left
#   again               a second installation over the first replaces it
#   missing-file        without the shipped shortcut the installation stops
#                       before the data folder and the registry
#   blocked             a data folder that cannot be created stops it there
#   long-names          names whose paths do not fit are passed by
#   package             the build's .zip holds the installation folder, and
#                       the installation runs from it unpacked
set -euo pipefail
case_=$1
shipped=$(realpath "$2")
driver=$(realpath "$3")
wine_run=$(realpath "$4")
work=$(mktemp -d)
prefix=$work/wine
files=$work/files
program="$prefix/drive_c/Program Files/Kelvane Engineering/Travorin ZK Simulator"
data="$prefix/drive_c/ProgramData/Kelvane Engineering/Travorin ZK Simulator"
shortcut="$prefix/drive_c/users/Public/Desktop/ZK Simulator.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TravorinZkSimulator'
program_windows='C:\Program Files\Kelvane Engineering\Travorin ZK Simulator'
long=$(printf 'L%.0s' $(seq 246))

wine() { "$wine_run" "$prefix" "$@"; }
cleanup() {
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED ($case_): $*" >&2
  exit 1
}
# The registry key's values as "name type data" lines, or nothing.
values() { wine reg query "$key" 2>/dev/null | tr -d '\r' | sed -n 's/^    //p' | tr -s ' ' || true; }
# The driver's record of a program run from `folder`, pressing `buttons`.
drive() {
  local folder=$1 name=$2
  shift 2
  (cd "$folder" && wine "$driver" run "$name" "$@") | tr -d '\r' || true
}
finish_install() { drive "$files" ZkSimulatorFinishInstall.exe "$@"; }
expect() {
  local record=$1 line=$2
  grep -qxF -- "$line" <<<"$record" || fail "expected \"$line\" in:
$record"
}
names() { (cd "$1" && find . -mindepth 1 | sort); }

# Windows without a display: the null graphics driver, taken up by a fresh
# Wine server.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
WINEPREFIX=$prefix wineserver -w
mkdir -p "$files"
cp "$shipped"/* "$files"/
mkdir -p "$data"
echo R >"$data/RscLoaded"

finished="dialog \"ZkSimulatorFinishInstall\" | Finished Installing Travorin ZK Simulator Program!"

check_installed() {
  for name in "ZK Simulator.exe" TravorinZkSimulatorUninstall.exe "ZK Simulator.lnk" TvIcon.ico \
    "ZK-2 with blank screen area.bmp" "DI-1 Installed.bmp" "DI-1 Not Installed.bmp" \
    zk-layout.exe demo.json; do
    cmp -s "$files/$name" "$program/$name" || fail "$name is not in the program folder"
  done
  [ ! -e "$program/ZkSimulatorFinishInstall.exe" ] || fail "the finish-install program was copied"
  for file in "$files"/*.rsc "$files"/*.img; do
    name=$(basename "$file")
    # A name whose path does not fit is passed by (the long-names case).
    [ ${#name} -lt 200 ] || continue
    cmp -s "$file" "$data/$name" || fail "$name is not in the data folder"
    [ ! -e "$program/$name" ] || fail "$name stayed in the program folder"
  done
  [ ! -e "$data/RscLoaded" ] || fail "the import marker is still there"
  cmp -s "$files/ZK Simulator.lnk" "$shortcut" || fail "no shortcut on the public desktop"
  local link
  link=$(wine "$driver" link 'C:\Users\Public\Desktop\ZK Simulator.lnk' | tr -d '\r')
  expect "$link" "target $program_windows\\ZK Simulator.exe"
  expect "$link" "folder $program_windows"
  expect "$link" "icon $program_windows\\TvIcon.ico,0"
  # The icon the list of installed programs and the shortcut show, and the
  # same in the simulator's program file for its window, in every size.
  for size in 16 32 48 256; do
    for file in TvIcon.ico "ZK Simulator.exe"; do
      expect "$(wine "$driver" icon "$program_windows\\$file" "$size" | tr -d '\r')" \
        "icon ${size}x${size}, 32 bits"
    done
  done
  local record
  record=$(values)
  for line in "DisplayName REG_SZ Travorin ZK Simulator" \
    "DisplayIcon REG_SZ c:\\Program Files\\Kelvane Engineering\\Travorin ZK Simulator\\TvIcon.ico" \
    "DisplayVersion REG_SZ 2.09" "InstallLocation REG_SZ $program_windows" \
    "Publisher REG_SZ Kelvane Engineering Inc." \
    "UninstallString REG_SZ c:\\Program Files\\Kelvane Engineering\\Travorin ZK Simulator\\TravorinZkSimulatorUninstall.exe" \
    "NoModify REG_DWORD 0x1" "NoRepair REG_DWORD 0x1" "MajorVersion REG_DWORD 0x2" \
    "MinorVersion REG_DWORD 0x9"; do
    expect "$record" "$line"
  done
  grep -q "^URLInfoAbout REG_SZ https\?://" <<<"$record" || fail "no web address in $record"
}

case $case_ in
  install-and-remove)
    record=$(finish_install 1)
    expect "$record" "$finished"
    expect "$record" "status 0"
    check_installed

    # Started from the program folder, the simulator imports the resources
    # the installation moved to the data folder and keeps its storage there.
    (cd "$program" && echo close | wine "$program/ZK Simulator.exe" --headless --script -) ||
      fail "the installed simulator did not run"
    [ -e "$data/RscLoaded" ] || fail "the simulator did not import the resources"
    [ -e "$data/ZK Simulator Storage" ] || fail "the simulator kept no storage"
    # The shipped layout lies beside the program, where the simulator finds it.
    (cd "$program" && echo close | wine "$program/ZK Simulator.exe" --layout demo --headless \
      --script -) || fail "the installed simulator did not find the demo layout"

    before=$(names "$prefix/drive_c"; values)
    record=$(drive "$program" TravorinZkSimulatorUninstall.exe 2)
    expect "$record" "status 1"
    [ "$(names "$prefix/drive_c"; values)" = "$before" ] || fail "Cancel changed the installation"

    record=$(drive "$program" TravorinZkSimulatorUninstall.exe 1000 1)
    expect "$record" "dialog \"Travorin ZK Simulator Uninstaller\" | Pressing Continue will remove the Travorin ZK Simulator Program and the Travorin ZK Simulator files that have been loaded to its memory including Pictures, Sounds, Light Effects Etc."
    expect "$record" "dialog \"TravorinZkSimulatorUninstall\" | Travorin ZK Simualtor Removed. Reboot this computer to complete the Uninstall."
    expect "$record" "status 0"
    [ ! -e "$data" ] || fail "the data folder is still there: $(names "$data")"
    [ ! -e "$shortcut" ] || fail "the shortcut is still there"
    [ -z "$(values)" ] || fail "the registry key is still there"
    # Only the running uninstall program may wait for the restart.
    left=$(names "$program")
    [ -z "$left" ] || [ "$left" = "./TravorinZkSimulatorUninstall.exe" ] ||
      fail "the program folder still holds $left"
    wine wineboot --restart >/dev/null 2>&1
    WINEPREFIX=$prefix wineserver -w
    [ ! -e "$program" ] || fail "the program folder is still there after the restart"
    ;;
  again)
    record=$(finish_install 1)
    expect "$record" "status 0"
    echo "new" >>"$files/DI-1 Installed.bmp"
    echo R >"$data/RscLoaded"
    record=$(finish_install 1)
    expect "$record" "$finished"
    expect "$record" "status 0"
    check_installed
    ;;
  missing-file)
    rm "$files/ZK Simulator.lnk"
    record=$(finish_install 1)
    expect "$record" "dialog \"ZkSimulatorFinishInstall\" | Error - Could not create shortcut! Code:2"
    expect "$record" "status 1"
    cmp -s "$files/ZK Simulator.exe" "$program/ZK Simulator.exe" ||
      fail "the program files were not copied"
    [ -e "$program/KE Help.rsc" ] || fail "the resources were moved on"
    [ -e "$data/RscLoaded" ] || fail "the import marker was deleted"
    [ -z "$(values)" ] || fail "the registry was written"
    ;;
  blocked)
    rm -rf "$prefix/drive_c/ProgramData/Kelvane Engineering"
    echo "not a folder" >"$prefix/drive_c/ProgramData/Kelvane Engineering"
    record=$(finish_install 1)
    expect "$record" "dialog \"ZkSimulatorFinishInstall\" | Error - Could not create directories!"
    expect "$record" "status 1"
    cmp -s "$files/ZK Simulator.lnk" "$shortcut" || fail "the shortcut placed before is gone"
    [ -e "$program/KE Help.rsc" ] || fail "the resources were moved on"
    [ -z "$(values)" ] || fail "the registry was written"
    ;;
  long-names)
    echo long >"$files/$long.img"
    mkdir -p "$program"
    echo long >"$program/$long.rsc"
    record=$(finish_install 1)
    expect "$record" "$finished"
    expect "$record" "status 0"
    check_installed
    [ ! -e "$data/$long.img" ] || fail "the long name was copied into the data folder"
    [ ! -e "$program/$long.img" ] || fail "the long name was copied into the program folder"
    [ -e "$program/$long.rsc" ] || fail "the long name was taken from the program folder"
    [ ! -e "$data/$long.rsc" ] || fail "the long name was moved"
    echo long >"$data/$long.txt"
    record=$(drive "$program" TravorinZkSimulatorUninstall.exe 1000 1)
    expect "$record" "status 0"
    [ "$(names "$data")" = "./$long.txt" ] || fail "the data folder holds $(names "$data")"
    left=$(names "$program")
    [ "$left" = "./$long.rsc" ] || [ "$left" = "$(printf './%s\n./%s' "$long.rsc" TravorinZkSimulatorUninstall.exe)" ] ||
      fail "the program folder holds $left"
    ;;
  package)
    cpack --config "$shipped/../CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
      fail "cpack: $(cat "$work/cpack.log")"
    mkdir "$work/unpacked"
    (cd "$work/unpacked" && cmake -E tar xf "$work/out/zk-simulator-2.09-windows.zip")
    files=$work/unpacked/zk-simulator-2.09-windows
    [ "$(names "$files")" = "$(names "$shipped")" ] ||
      fail "the package holds $(names "$work/unpacked")"
    record=$(finish_install 1)
    expect "$record" "$finished"
    expect "$record" "status 0"
    check_installed
    ;;
  *)
    fail "no such case"
    ;;
esac
