#!/usr/bin/env bash
# Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/.
# Run once from the repository root after a normal build (the layout seeds
# come from the built resource files):
#   fuzz/corpus/make_seeds.sh build
set -euo pipefail
BUILD=$(realpath "${1:-build}")
cd "$(dirname "$0")"
rm -rf file_system layout radio
mkdir -p file_system layout radio

# Bytes from hex pairs, e.g. bytes 00 ff 3a.
bytes() { printf '%b' "$(printf '\\x%s' "$@")"; }
# n copies of one hex byte.
repeat() { local i; for ((i = 0; i < $2; ++i)); do bytes "$1"; done; }

# file_system: one operation byte each, then its arguments, in the order
# fuzz/file_system_fuzz.cpp reads them; numbers are little-endian.
# create SIZE_LO SIZE_HI CHUNK SEED KIND [RAW HEADER BYTES]: an odd KIND takes
# KIND/2 raw bytes for the file's start.
create() { bytes 00 "$@" 00; }
# read INDEX+1 (16 bits), offset 0, seven field buffers of 32 bytes.
read_file() { bytes 06 "$1" 00 00 00 00 00; repeat 20 7; }
{ create 40 01 ff 11 04; create 00 20 80 22 06; bytes 07; } >file_system/create_remount
{ create 10 02 40 01 02; create 00 10 10 02 04; create 20 00 ff 03 06
  bytes 01 01 07; read_file 02; } >file_system/delete_middle
# A 12,288-byte create cut after its fifth chunk, three service steps in.
{ bytes 02 00 30 00 00 ff 05 04 04 00 03 07; } >file_system/cut_create
{ create 00 10 40 01 02; create 00 30 40 02 04; bytes 03 00 05 00 07; } >file_system/cut_delete
# The first entry's length cleared, then superblock A's file count set to 5.
{ create 00 04 40 01 02; bytes 04 01 01 04 00 00 00 06 05; read_file 01; bytes 07; } \
  >file_system/damage_table
{ create 80 00 00 01 1b 02 41 42 43 00 44 00 45 46 00 31 00 03; read_file 01
  bytes 04 00 02 00 01 00 58; read_file 01; } >file_system/raw_header

# layout: a selector byte (0 layout, 1 picture), then a file's data without
# its header, which the target puts back.
after_header() {
  local at
  at=$(grep -obUaP -m1 '\x03' "$1" | head -1 | cut -d: -f1)
  tail -c +$((at + 2)) "$1"
}
for name in "KE PageHelp" "KE PageSoftwareUpdate1"; do
  { bytes 00; after_header "$BUILD/bin/resources/$name.rsc"; } >"layout/$(echo "$name" | tr ' ' _)"
done
{ bytes 01; after_header "$BUILD/bin/resources/RPT.img" | head -c 2048; } >layout/picture_head

# radio: the first byte picks the virtual DI-1 (odd) or the RF engine (even).
# DI-1 reports: a length byte, the report type, its payload, then three bytes
# for a packet queued to be received.
report() {  # type payload...
  local type=$1
  shift
  bytes 40 "$type" "$@"
  repeat 00 $((63 - $#))
  bytes 01 02 10
}
{ bytes 01; report 02 05; report 03 04 03 02 01; report 05 08 05 06 07 08 01 41 42 43 44 45 46 47 48
  report 06 00; report 06 10; report 10 20 00; } >radio/virtual_di1
# RF engine: queued commands and a ping, against reports of zeros from the device.
{ bytes 00 00 01 02 00 00 03 00 01 01; repeat 00 130; bytes 01 02; repeat 00 260; } >radio/engine_queue
{ bytes 00 03 00; repeat 00 130; bytes 04 05 00 01 00 00; repeat 00 130; } >radio/engine_direct
