#!/usr/bin/env bash
# The benchmarks' full controller group, sourced by them.

# write_full_group FILE: a scenario whose one group is a raw configuration
# string: one controller, 32 disks, 8 RAID5 arrays of 4 disks each, every
# array with a running check.
write_full_group() {
  local config os_devices d a e disk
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
  cat > "$1" <<JSON
{"format": 1, "system_array": 1,
 "drivers": {"qzraid.sys": "5.2.0.17", "tdraid.sys": "3.1.0.2"},
 "groups": [{"group_id": 1, "config_text": "$config", "os_devices": {${os_devices%,}}}]}
JSON
}
