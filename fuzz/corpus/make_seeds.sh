#!/usr/bin/env bash
# Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/.
# Run once from the repository root after a normal build (the layout seeds
# come from the built resource files):
#   fuzz/corpus/make_seeds.sh build
set -euo pipefail
BUILD=$(realpath "${1:-build}")
cd "$(dirname "$0")"
rm -rf file_system layout radio transfer air_hub air_client companion_link
mkdir -p file_system layout radio transfer air_hub air_client companion_link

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
# Only the picture's start; the cut must not fail the script through pipefail.
{ bytes 01; head -c 2048 < <(after_header "$BUILD/bin/resources/RPT.img"); } >layout/picture_head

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

# transfer: 8x starts operation x (0 send, 1 take control, 4 list, 5 run the
# programmer, 6 search, 7 reset query, 9 append), 00..3f runs that many
# passes + 1, 41 and 40 deliver an ACK or a NAK: a length byte, then the data.
ack() { bytes 41 "$(printf %02x $#)" "$@"; }
nak() { bytes 40 01 "$1"; }
pause() { bytes 3f 3f 3f 3f; }  # a little over 500 ms
text() { local t=$1 n=$2 i; for ((i = 0; i < n; ++i)); do
  if ((i < ${#t})); then printf '%02x ' "'${t:i:1}"; else printf '00 '; fi; done; }
# F2 is 715 bytes: a 15-byte header and 700 zeros, so 12 chunks.
{ bytes 80 02 02; ack; bytes 02; ack 00 00 01 00 00 00 01 00; bytes 02; ack; bytes 02; ack
  for ((i = 0; i < 12; ++i)); do bytes 02; ack; done
  bytes 02; ack; pause; ack 00 00; bytes 02; ack cb 02 00 00; bytes 02
  ack 02 46 32 00 00 53 6f 75 6e 64 00 31 00 00 03 $(repeat 00 49 | xxd -p -c1 | tr '\n' ' ')
  bytes 3f; } >transfer/send_file
{ bytes 81; ack 01 00 ab 00 07; bytes 02; ack 00 00; bytes 83; ack; bytes 02; } >transfer/take_control
{ bytes 81; nak 0c; bytes 81; nak 07; bytes 81; nak 0a; pause; } >transfer/take_control_refused
{ bytes 84 00; bytes 02; ack 00 00 01 00 00 00 01 00; bytes 02; ack 03 00; bytes 02; ack 41 00
  bytes 02; ack 42 00; bytes 02; ack 43 00; bytes 02; } >transfer/list_files
{ bytes 85; nak 04; bytes 85; nak 00; bytes 85; ack; } >transfer/programmer
{ bytes 86 02; bytes 02; ack; bytes 3f; ack 02 00 ab 00; bytes 3f 02
  ack 02 00 ab 00 01 $(text VD-3S 32) $(text Engine 32); bytes 02
  ack $(text PIC 32) $(text "" 13) 01; bytes 02; ack 00 00; bytes 02; ack; bytes 02
  ack 20 00 00 00; bytes 02; ack 02 50 49 43 00 00 50 69 63 74 75 72 65 00 31 2e 30 00 00 03 \
    $(repeat 00 12 | xxd -p -c1 | tr '\n' ' '); bytes 02; ack; bytes 3f; } >transfer/search
{ bytes 87; ack 02 00 ab 00 $(text VD-3S 32) $(text Engine 32); bytes 88; ack; bytes 02
  bytes 87; bytes 3f; } >transfer/password_reset
{ bytes 89 00; bytes 3f; bytes 89 01; bytes 3f; bytes 8a 00; bytes 3f; bytes 8b; bytes 3f
  } >transfer/local_jobs

# Air datagrams: [Z A 1 kind] then an attach [address 4][channel], a welcome
# [identity 4], a packet [channel][source 4][destination 4][sequence][length]
# [payload], or a detach.
attach() { bytes 5a 41 01 01 "$@"; }
welcome() { bytes 5a 41 01 02 "$@"; }
packet() { bytes 5a 41 01 03 "$@"; }
detach() { bytes 5a 41 01 04; }

# air_hub: records of [sender][length][datagram][ms to move on]; the sender's
# low bits pick a port, its top bit another machine.
{ bytes 00 09; attach 00 00 00 00 0b; bytes 05
  bytes 00 10; packet 0b 01 00 d1 00 01 00 ab 00 07 01 03; bytes 10
  bytes 01 09; attach 00 00 00 00 0b; bytes 05
  bytes 01 11; packet 0b 02 00 d1 00 ff ff ff ff 08 02 26 00; bytes 20
  bytes 00 04; detach; bytes 3f; } >air_hub/two_dis
{ bytes 00 09; attach 01 00 d1 00 0b; bytes 01
  bytes 00 1b; packet 0b 01 00 d1 00 01 00 ee 00 09 0c 10 00 02 00 ab 00 03 00 00 00 00; bytes 30
  bytes 80 09; attach 00 00 00 00 0b; bytes 01
  bytes 00 0a; bytes 5a 41 01 03 0b 01 00 d1 00 01; bytes 02; } >air_hub/repeater_and_noise

# air_client: records of [sender][length][datagram][choice], an odd choice
# followed by the 64 bytes of a report the controller writes; sender 0 is the
# hub's port.
{ bytes 00 08; welcome 01 00 d1 00; bytes 01 03 01 00 d1 00; repeat 00 59
  bytes 00 08; welcome 01 00 d1 00; bytes 01 02 0b; repeat 00 62
  bytes 00 12; packet 0b 01 00 ab 00 01 00 d1 00 05 03 01 03 00; bytes 00
  bytes 01 12; packet 0b 01 00 ab 00 01 00 d1 00 06 03 01 03 00; bytes 00
  bytes 00 08; welcome 01 00 d1 00; bytes 01 05 02 01 00 ab 00 09 03 00; repeat 00 55; } \
  >air_client/welcome_then_packets

# companion_link: a lookup byte (00: this machine's name is its own, 02:
# another machine's), then 00..3f runs that many passes + 1 and 4x sends a
# datagram: 43 a reply with the receive magic and its checksum, 41 one
# without the checksum, 47 one 256 bytes too long, 40 one without the magic,
# 7b a reply from another machine; a length byte, then the bytes. c0
# refuses the next send, 80 starts the update again once it has ended.
reply() { bytes 43 "$(printf %02x $#)" "$@"; }
wait_reply() { bytes 03; }  # four passes: the state asks and waits
# "Old" of type Update, version 1, with 10 data bytes: 27 bytes in all,
# replacing the file of the same name that the target starts with.
old_file=(02 4f 6c 64 00 00 55 70 64 61 74 65 00 31 00 00 03 $(repeat 00 10 | xxd -p -c1 | tr '\n' ' '))
{ bytes 00; wait_reply; reply 01; wait_reply; reply 01 02 01 00 1b 00 00 00; wait_reply
  reply 01 01 00; wait_reply; reply 01 1b 00 00 00; wait_reply; reply 01 "${old_file[@]}"
  wait_reply; reply 01 1b 00 00 00; wait_reply; reply 01 "${old_file[@]}"; bytes 3f; } \
  >companion_link/one_file
{ bytes 00; wait_reply; reply 01; wait_reply; bytes 43 01 00; wait_reply; reply 01 00; bytes 3f
  bytes 80 00; reply 01; wait_reply; reply 01 01; bytes 3f; } >companion_link/account_refused
# Noise around a reply: another machine, 4 bytes, too long, no magic, then
# bad checksums until the resends are used up, and a refused send.
{ bytes 02; wait_reply; bytes 7b 01 01 41 00 47 01 01 40 04 82 74 23 91; reply 01; wait_reply
  for ((i = 0; i < 4; ++i)); do bytes 41 02 01 00 00; done; bytes 3f c0 80 3f; } >companion_link/noise
