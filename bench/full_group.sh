#!/usr/bin/env bash
# The benchmarks' full controller groups, sourced by them: raw_group and
# model_group print one group, scenario a file of several, write_full_group
# a file of one raw group.

# A full group as a raw configuration string: one controller, 32 disks,
# 8 RAID5 arrays of 4 disks each, every array with a running check.
config="CO: 0 GE: 0 NM: ^Bus0^ BN: ^PCI Bus 3^ "
config+="CD: 0 CN: QZ-8P CSN: 0x1a2b3c4d5e BB: ^2.1.0.12^ MX: 0x0 NP: 8 VI: 0x1af4 DI: 0x0208 "
config+="PD: 0 TY: Core ST: NORMAL ID: 0x100 NM: ^CORE^ "
for d in $(seq 1 32); do
  config+="PD: $d TY: Disk ST: NORMAL ID: 0x$((0x1000 + d)) NM: ^PD$d^ CD: 0 CH: $(( (d - 1) % 8 )) RT: 0 HD: $d "
  config+="FE: 0x7 GS: N SI: 0x3a386030 LS: 0x1d1c3018 TS: 0x1d1c3018 "
  config+="MO: ^QZ Disk 1TB^ SN: ^SN$((100000 + d))^ FW: ^FW1.0^ PT: 0x202 "
done
for a in $(seq 1 8); do
  config+="LD: $((a - 1)) ST: NORMAL ID: 0x$((0xabc000 + a)) NM: ^LD$a^ OSN: x RT: 0 HD: $a "
  config+="SI: 0xae9e90000 1ST: 4 2ND: 1 CA: RW TY: RAID5 GE: 0x0 TPST: RUN TPSI: 0 TPC: 42.5 TP: 50 "
  config+="TTY: CHECK TST: ^Running^ DS: 0 PRE: 0 AT: 0x400 RC: 0 CF: 0x0 CT: 0x0 DP: ^Volume $a^ "
  for e in 0 1 2 3; do
    disk=$(( (a - 1) * 4 + e + 1 ))
    config+="LE: $e RT: 0 HD: $disk ID: 0x$((0x1000 + disk)) SO: 0x0 SS: 0x1d1c3018 DO: 0x0 DS: 0x0 "
  done
done
config+="Done:"
os_devices=""
for a in $(seq 1 8); do os_devices+="\"$a\": \"Disk$((a + 1))\","; done

raw_group() {
  printf '{"group_id": %d, "config_text": "%s", "os_devices": {%s}}' "$1" "$config" "${os_devices%,}"
}

# The same full group in model mode: the simulator renders its
# configuration string. The checks started in 2023 and take far longer
# than any benchmark, so their progress text stays the same.
model_disks=""
for d in $(seq 1 32); do
  model_disks+="{\"number\": $d, \"size_sectors\": 976773168, \"model\": \"QZ Disk 1TB\", "
  model_disks+="\"serial\": \"SN$((100000 + d))\", \"firmware\": \"FW1.0\"},"
done
model_arrays=""
for a in $(seq 1 8); do
  members=""
  for e in 0 1 2 3; do
    members+="{\"disk\": $(( (a - 1) * 4 + e + 1 )), \"offset\": 0, \"size\": 488386584},"
  done
  model_arrays+="{\"number\": $a, \"display_name\": \"Volume $a\", \"layouts\": [{\"raid_type\": \"RAID5\", "
  model_arrays+="\"first_count\": 1, \"second_count\": 4, \"members\": [${members%,}]}], "
  model_arrays+="\"task\": {\"type\": \"CHECK\", \"start\": 1700000000, \"duration\": 100000000000}},"
done

model_group() {
  printf '{"group_id": %d, "controllers": [{"number": 0}], "disks": [%s], "arrays": [%s]}' \
    "$1" "${model_disks%,}" "${model_arrays%,}"
}

# scenario MODE COUNT: COUNT full groups of MODE (raw_group or model_group).
scenario() {
  local groups="" g
  for g in $(seq 1 "$2"); do groups+="$($1 "$g"),"; done
  printf '{"format": 1, "system_array": 1,\n "drivers": {"qzraid.sys": "5.2.0.17", "tdraid.sys": "3.1.0.2"},\n "groups": [%s]}\n' \
    "${groups%,}"
}

# write_full_group FILE: a scenario of one full raw group.
write_full_group() {
  scenario raw_group 1 > "$1"
}
