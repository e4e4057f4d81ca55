#!/usr/bin/env python3
"""Standard output that can't be written: every program ends with exit code 1
and one line "<program>: write error: <reason>" on standard error. A pipe
whose reader is gone ends the program through SIGPIPE, with nothing said.

    write_errors_test.py QZADM QZSIM QZFW_IMAGE
"""
import os
import signal
import subprocess
import sys
import tempfile

qzadm, qzsim, qzfw_image = sys.argv[1:4]
failures = []


def environment(work):
    return {"PATH": "/usr/bin:/bin", "HOME": work, "QZADM_SIM_NOW": "1700000000",
            "QZADM_SIM_STATE": os.path.join(work, "simulator.json")}


def to_full_device(name, command, env):
    with open("/dev/full", "wb") as full:
        done = subprocess.run(command, stdout=full, stderr=subprocess.PIPE, env=env)
    want = f"{name}: write error: No space left on device\n".encode()
    if done.returncode != 1 or done.stderr != want:
        failures.append(f"{name} to /dev/full: exit {done.returncode}, stderr {done.stderr!r}")


def to_closed_pipe(name, command, env):
    reader, writer = os.pipe()
    os.close(reader)
    done = subprocess.run(command, stdout=writer, stderr=subprocess.PIPE, env=env)
    os.close(writer)
    if done.returncode != -signal.SIGPIPE or done.stderr != b"":
        failures.append(f"{name} to a closed pipe: exit {done.returncode}, stderr {done.stderr!r}")


with tempfile.TemporaryDirectory() as work:
    env = environment(work)
    image = os.path.join(work, "fw.qzf")
    cases = [
        ("qzadm", [qzadm, "-M", "-qa"]),
        ("qzsim", [qzsim, "events"]),
        ("qzfw-image", [qzfw_image, image]),
        ("qzfw-image", [qzfw_image, "--help"]),
    ]
    for name, command in cases:
        to_full_device(name, command, env)
        to_closed_pipe(name, command, env)

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
