#!/usr/bin/python3
# qzstat's error contract, whatever the scenario or the library does: every
# error goes to standard error and never into an output a program parses;
# --check and --wait exit 3 (UNKNOWN) on any failure to read, and on a
# usage error; --textfile writes qzadm_up 0 with the reason as a label of
# qzadm_read_error_info. Each broken state is tried with every output.
#
#   stat_errors_test.py QZSTAT QZSIM [read-only-lock]
#
# With read-only-lock, instead: a user who may only read the scenario (its
# lock read-only, or absent in a directory that user can't write) reads
# the state (run as root, which reads as nobody; else 77).
import json
import os
import pwd
import shutil
import subprocess
import sys

from stat_support import SOURCE, Scenario, run

DEFAULT = os.path.join(SOURCE, "sim", "presets", "default.json")


def corrupt(path):
    with open(path, "w") as f:
        f.write("{\n")


def empty(path):
    open(path, "w").close()


def truncated(path):
    with open(DEFAULT, "rb") as f:
        text = f.read()
    with open(path, "wb") as f:
        f.write(text[: len(text) // 2])


def lock_not_a_file(path):
    shutil.copy(DEFAULT, path)
    os.mkdir(path + ".lock")


def missing(path):
    # The scenario's directory can't be made: a file holds its name.
    os.rmdir(os.path.dirname(path))
    open(os.path.dirname(path), "w").close()


def cut_configuration_text(path):
    """A controller whose configuration text ends in the middle of a
    record: the parser's message must not reach the JSON."""
    with open(os.path.join(SOURCE, "tests", "e2e", "scenarios", "create_fails.json")) as f:
        document = json.load(f)
    text = document["groups"][0]["config_text"]
    document["groups"][0]["config_text"] = text[: text.index(" PD: 2") + 4]
    with open(path, "w") as f:
        json.dump(document, f)


# name, how the scenario is broken, what standard error must name.
BROKEN = [
    ("corrupt", corrupt, "simulator scenario"),
    ("empty", empty, "simulator scenario"),
    ("truncated", truncated, "simulator scenario"),
    ("lock not a file", lock_not_a_file, "simulator scenario"),
    ("missing, can't be made", missing, "simulator scenario"),
    ("configuration text cut", cut_configuration_text, "parse_error"),
]


def check_textfile(directory, failures, name):
    try:
        with open(os.path.join(directory, "qzadm.prom")) as f:
            text = f.read()
    except OSError as e:
        failures.append("%s --textfile: no file (%s)" % (name, e))
        return
    if "\nqzadm_up 0\n" not in text:
        failures.append("%s --textfile: no qzadm_up 0" % name)
    if "qzadm_read_error_info{reason=\"" not in text:
        failures.append("%s --textfile: no reason" % name)
    if shutil.which("promtool"):
        done = subprocess.run(["promtool", "check", "metrics"], input=text.encode(),
                              capture_output=True)
        if done.returncode != 0:
            failures.append("%s --textfile: promtool: %s" % (name, done.stdout + done.stderr))


def try_outputs(qzstat, name, env, work, reason, failures):
    textfiles = os.path.join(work, "textfile")
    os.makedirs(textfiles, exist_ok=True)
    with open(os.path.join(textfiles, "qzadm.prom"), "w") as f:
        f.write("qzadm_up 1\n")  # what a run before the fault left
    # argv, exit code, what standard output may hold
    outputs = [
        (["--check"], 3, "check"),
        (["--wait", "--timeout", "1"], 3, "nothing"),
        (["--textfile", textfiles], 1, "nothing"),
        (["--json"], 1, "json"),
        (["--prometheus"], 1, "metrics"),
    ]
    for argv, code, shape in outputs:
        label = "%s %s" % (name, argv[0])
        got, out, err = run([qzstat] + argv, env)
        out, err = out.decode(errors="replace"), err.decode(errors="replace")
        if got != code:
            failures.append("%s: exit %d, not %d" % (label, got, code))
        if shape == "check" and not (out.startswith("QZADM UNKNOWN - ") and out.count("\n") == 1):
            failures.append("%s: output %r" % (label, out))
        if shape == "nothing" and out:
            failures.append("%s: output %r" % (label, out))
        if shape == "json" and out:
            try:
                json.loads(out)
            except ValueError:
                failures.append("%s: output is no JSON: %r" % (label, out[:120]))
        stray = [line for line in out.splitlines() if not line.startswith(("#", "qzadm_"))]
        if shape == "metrics" and ("\nqzadm_up 0\n" not in out or stray):
            failures.append("%s: metrics %r" % (label, stray or out[:200]))
        where = out if shape == "check" else err
        if reason not in where:
            failures.append("%s: the reason is not told: %r" % (label, where))
    check_textfile(textfiles, failures, name)


def usage_errors(qzstat, env, failures):
    # argv, exit code: a usage error of --check or --wait is UNKNOWN.
    cases = [
        (["--check", "--bogus"], 3),
        (["--bogus", "--check"], 3),
        (["-c", "-g"], 3),
        (["--wait", "--interval", "x"], 3),
        (["-vc", "--json"], 3),
        (["--json", "--bogus"], 2),
        (["-g", "--check"], 2),  # "--check" is -g's value: no check asked
    ]
    for argv, code in cases:
        got, out, err = run([qzstat] + argv, env)
        if got != code or out or not err.startswith(b"qzstat: "):
            failures.append("usage %s: exit %d, output %r, error %r" % (argv, got, out, err))


def remove_lock(path):
    os.remove(path + ".lock")


# A reader needs read access only. Each case leaves the scenario's
# directory to a user who may read it and write nothing there: the lock is
# there and read-only, or it is absent and can't be made.
READ_ONLY_CASES = [
    ("lock read-only", None),
    ("no lock, directory read-only", remove_lock),
]


def read_only_lock(qzstat, failures):
    """As nobody, qzstat reads what root reads."""
    nobody = pwd.getpwnam("nobody")
    for name, prepare in READ_ONLY_CASES:
        scenario = Scenario(DEFAULT, None, [])
        try:
            path = scenario.env["QZADM_SIM_STATE"]
            expected = run([qzstat, "--check"], scenario.env)  # settles the tasks, makes the lock
            if prepare:
                prepare(path)
            os.chmod(scenario.work, 0o555)
            for entry in os.listdir(scenario.work):
                os.chmod(os.path.join(scenario.work, entry), 0o444)
            env = dict(scenario.env, HOME="/nonexistent")
            done = subprocess.run([qzstat, "--check"], env=env, capture_output=True, timeout=60,
                                  user=nobody.pw_uid, group=nobody.pw_gid, extra_groups=[])
            got = (done.returncode, done.stdout, done.stderr)
            if got != expected:
                failures.append("%s: got %r, root got %r" % (name, got, expected))
        finally:
            os.chmod(scenario.work, 0o700)
            scenario.close()


def main():
    qzstat, qzsim = sys.argv[1:3]
    failures = []
    if sys.argv[3:] == ["read-only-lock"]:
        if os.getuid() != 0:
            print("not root: no other user to read as: skipped")
            return 77
        read_only_lock(qzstat, failures)
        for f in failures:
            print("FAILED:", f)
        return 1 if failures else 0
    for name, breaks, reason in BROKEN:
        scenario = Scenario(None, qzsim, [])
        try:
            state = os.path.join(scenario.work, "state")
            os.mkdir(state)
            scenario.env["QZADM_SIM_STATE"] = os.path.join(state, "simulator.json")
            breaks(scenario.env["QZADM_SIM_STATE"])
            try_outputs(qzstat, name, scenario.env, scenario.work, reason, failures)
        finally:
            scenario.close()
    scenario = Scenario(DEFAULT, qzsim, [])
    usage_errors(qzstat, scenario.env, failures)
    scenario.close()
    for f in failures:
        print("FAILED:", f)
    print("%d failed" % len(failures) if failures else "every broken state reported")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
