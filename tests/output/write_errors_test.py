#!/usr/bin/env python3
"""Standard output that can't be written: every program ends with exit code 1
(qzstat's --check and --wait with their UNKNOWN, 3) and one line
"<program>: write error: <reason>" on standard error, the reason being the
first failed write's even when it failed long before the exit. A pipe whose
reader is gone ends the program through SIGPIPE, with nothing said.

    write_errors_test.py QZADM QZSIM QZFW_IMAGE QZSTAT
"""
import os
import signal
import subprocess
import sys
import tempfile

qzadm, qzsim, qzfw_image, qzstat = sys.argv[1:5]
failures = []


def environment(work):
    return {"PATH": "/usr/bin:/bin", "HOME": work, "QZADM_SIM_NOW": "1700000000",
            "QZADM_SIM_STATE": os.path.join(work, "simulator.json")}


def to_full_device(name, command, env, code):
    with open("/dev/full", "wb") as full:
        done = subprocess.run(command, stdout=full, stderr=subprocess.PIPE, env=env, timeout=60)
    want = f"{name}: write error: No space left on device\n".encode()
    if done.returncode != code or done.stderr != want:
        failures.append(f"{name} to /dev/full: exit {done.returncode}, stderr {done.stderr!r}")


def to_closed_pipe(name, command, env):
    reader, writer = os.pipe()
    os.close(reader)
    done = subprocess.run(command, stdout=writer, stderr=subprocess.PIPE, env=env, timeout=60)
    os.close(writer)
    if done.returncode != -signal.SIGPIPE or done.stderr != b"":
        failures.append(f"{name} to a closed pipe: exit {done.returncode}, stderr {done.stderr!r}")


with tempfile.TemporaryDirectory() as work:
    env = environment(work)
    image = os.path.join(work, "fw.qzf")
    # The SMART document is larger than the stream's buffer, so its
    # failure comes mid-run; --watch fails at its first frame and must end.
    cases = [
        ("qzadm", [qzadm, "-M", "-qa"], 1),
        ("qzsim", [qzsim, "events"], 1),
        ("qzfw-image", [qzfw_image, image], 1),
        ("qzfw-image", [qzfw_image, "--help"], 1),
        ("qzstat", [qzstat], 1),
        ("qzstat", [qzstat, "--smart"], 1),
        ("qzstat", [qzstat, "--prometheus"], 1),
        ("qzstat", [qzstat, "--check"], 3),
        ("qzstat", [qzstat, "--watch"], 1),
        ("qzstat", [qzstat, "--wait", "--verbose", "--timeout", "30"], 3),
        ("qzstat", [qzstat, "--help"], 1),
    ]
    for name, command, code in cases:
        to_full_device(name, command, env, code)
        to_closed_pipe(name, command, env)
    # Follow mode flushes after every line, long before its exit.
    follow_env = dict(env, QZADM_TEST_POLL_COUNT="1")
    to_full_device("qzadm", [qzadm, "-F", "-d", "1"], follow_env, 1)
    to_closed_pipe("qzadm", [qzadm, "-F", "-d", "1"], follow_env)

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
