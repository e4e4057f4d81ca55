#!/usr/bin/env python3
"""Texts from the controller reach the terminal only as printable characters.
Each text field of the configuration string (controller, disk, array layout,
member, spare and path records) gets a control character in place of its
second character, one field and one character at a time; the listing
(-M -qa), the detailed array view (-M -q -a 1 -v) and a message that quotes
the array's task must then print exactly what they print for the plain text,
with "?" in that place, and nothing the tool writes (standard output and
error) may hold a byte below 0x20 or 0x7f other than its own line ends.

    controller_texts_test.py QZADM
"""
import json
import os
import subprocess
import sys
import tempfile

qzadm = sys.argv[1]

# (name, plain value); each stands in the text below as {name}. The values
# are unique in the output, so their every place there can be found.
FIELDS = [
    ("bus_name", "BusNameQ"),          # CO: BN:
    ("controller_name", "CoNameQ"),    # CO: NM:
    ("controller_model", "CtlModelQ"),
    ("bios", "BiosQ2.1"),
    ("disk_type", "Disk"),             # a type word: another word skips the record
    ("disk_state", "DkStateQ"),
    ("disk_device", "DkDeviceQ"),
    ("disk_model", "DkModelQ"),
    ("disk_serial", "DkSerialQ"),
    ("disk_firmware", "DkFwQ"),
    ("array_state", "ArStateQ"),
    ("array_device", "ArDeviceQ"),
    ("array_os_name", "ArOsnQ"),
    ("cache", "CQ"),
    ("raid_type", "RaidQ"),
    ("task_state", "TpstQ"),
    ("task_substate", "TpsiQ"),
    ("task_type", "TaskTyQ"),
    ("task_status", "TaskStQ"),
    ("display_name", "ArNameQ"),
    ("element_error", "ElErrQ"),
    ("spare_value", "SpValQ"),
    ("path_value", "PaValQ"),
]

TEXT = (
    "CO: 0 GE: 0x0 NM: ^{controller_name}^ BN: ^{bus_name}^ "
    "CD: 0 CN: ^{controller_model}^ CSN: 0x1A2B3C BB: ^{bios}^ MX: 0x0 NP: 16 VI: 0x1b4b DI: 0x9230 "
    "PD: 1 TY: ^{disk_type}^ ST: ^{disk_state}^ ID: 0x101 NM: ^{disk_device}^ CD: 0 CH: 1 RT: 0 HD: 1 "
    "FE: 0x3 GS: N SI: 0x3A386030 LS: 0x3a386030 TS: 0x3a386030 MO: ^{disk_model}^ "
    "SN: ^{disk_serial}^ FW: ^{disk_firmware}^ PT: 0x102 "
    "PD: 2 TY: Disk ST: NORMAL ID: 0x102 NM: DISK_2 CD: 0 CH: 2 RT: 0 HD: 2 FE: 0x3 GS: N "
    "SI: 0x3A386030 LS: 0x3a386030 TS: 0x3a386030 MO: M2 SN: S2 FW: F2 PT: 0x102 "
    "PD: 3 TY: Disk ST: NORMAL ID: 0x103 NM: DISK_3 CD: 0 CH: 3 RT: 0 HD: 3 FE: 0x3 GS: N "
    "SI: 0x3A386030 LS: 0x3a386030 TS: 0x3a386030 MO: M3 SN: S3 FW: F3 PT: 0x102 "
    "LD: 0 ST: ^{array_state}^ ID: 0xabcdef0123456789 NM: ^{array_device}^ OSN: ^{array_os_name}^ "
    "RT: 0 HD: 1 SI: 0x1000000 1ST: 1 2ND: 2 CA: ^{cache}^ TY: ^{raid_type}^ GE: 0x0 "
    "TPST: ^{task_state}^ TPSI: ^{task_substate}^ TPC: 12.5 TP: 30 TTY: ^{task_type}^ "
    "TST: ^{task_status}^ DS: 0 PRE: 0 AT: 0x0 RC: 0 CF: 0x0 CT: 0x0 DP: ^{display_name}^ "
    "LE: 0 RT: 0 HD: 1 ID: 0x101 SO: 0x0 SS: 0x800000 DO: 0x0 DS: 0x0 ER: ^{element_error}^ "
    "LE: 1 RT: 0 HD: 2 ID: 0x102 SO: 0x0 SS: 0x800000 DO: 0x0 DS: 0x0 "
    "SP: ^{spare_value}^ RT: 0 HD: 3 ID: 0x103 "
    "PA: ^{path_value}^ RT: 0 HD: 0 ID: 0x0 "
    "Done:"
)

RUNS = [["-M", "-qa"], ["-M", "-q", "-a", "1", "-v"], ["-M", "-as", "-a", "1", "-d", "3"]]
CONTROLS = ["\x01", "\x1b", "\x7f", "\n", "\r", "\t"]
failures = []


def run_all(work, values):
    """What each run prints (its standard output and error) over the text."""
    scenario = {"format": 1, "groups": [{"group_id": 1, "config_text": TEXT.format(**values)}]}
    path = os.path.join(work, "simulator.json")
    with open(path, "w") as f:
        json.dump(scenario, f)
    env = {"PATH": "/usr/bin:/bin", "HOME": work, "QZADM_SIM_NOW": "1700000000", "QZADM_SIM_STATE": path}
    printed = []
    for args in RUNS:
        done = subprocess.run([qzadm] + args, capture_output=True, env=env, timeout=60)
        printed.append(done.stdout + done.stderr)
    return printed


def leaked(text):
    return [b for b in text if (b < 0x20 and b != 0x0a) or b == 0x7f]


with tempfile.TemporaryDirectory() as work:
    plain_values = dict(FIELDS)
    plain = run_all(work, plain_values)
    for args, out in zip(RUNS, plain):
        if leaked(out):
            failures.append(f"plain text, {' '.join(args)}: control bytes {leaked(out)}")
    shown_somewhere = set()
    for name, value in FIELDS:
        for control in CONTROLS:
            values = dict(plain_values)
            values[name] = value[0] + control + value[2:]
            shown = (value[0] + "?" + value[2:]).encode()
            printed = run_all(work, values)
            for args, out, before in zip(RUNS, printed, plain):
                where = f"{name} with {control!r}, {' '.join(args)}"
                if leaked(out):
                    failures.append(f"{where}: control bytes {leaked(out)} in\n{out!r}")
                if name == "disk_type":
                    continue  # the disk's record is skipped: only nothing may leak
                if out != before.replace(value.encode(), shown):
                    failures.append(f"{where}: printed\n{out!r}\nwhere the plain text printed\n{before!r}")
                if shown in out:
                    shown_somewhere.add(name)
    # The fields the listings and the message show, every one of them.
    expected_shown = {"controller_model", "bios", "disk_state", "disk_model", "disk_serial", "disk_firmware",
                      "array_state", "cache", "raid_type", "task_type", "task_status", "display_name",
                      "element_error"}
    if shown_somewhere != expected_shown:
        failures.append(f"fields shown: {sorted(shown_somewhere)}, expected {sorted(expected_shown)}")

for failure in failures[:20]:
    print("FAIL:", failure)
print(f"{'FAIL' if failures else 'ok'}: {len(failures)} failures")
sys.exit(1 if failures else 0)
