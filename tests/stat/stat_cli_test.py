#!/usr/bin/python3
# qzstat as a program: exit codes, the one error line, the textfile when the
# directory or the library fails, and the check before and after a disk
# fails.
#
#   stat_cli_test.py QZSTAT QZSIM
import os
import stat
import sys

from stat_support import SOURCE, Scenario, run


def main():
    qzstat, qzsim = sys.argv[1:3]
    failures = []
    scenario = Scenario(os.path.join(SOURCE, "sim", "presets", "default.json"), qzsim, [])
    no_library = dict(scenario.env, QZADM_LIBRARY=os.path.join(scenario.work, "missing.so"))
    textfiles = os.path.join(scenario.work, "textfile")
    os.mkdir(textfiles)
    prom = os.path.join(textfiles, "qzadm.prom")

    def expect(name, argv, env, code, stdout=None, stderr_lines=None, stderr_start=None):
        got, out, err = run([qzstat] + argv, env)
        lines = err.decode(errors="replace").splitlines()
        if got != code:
            failures.append("%s: exit %d, not %d (%s)" % (name, got, code, lines))
        if stdout is not None and not out.decode(errors="replace").startswith(stdout):
            failures.append("%s: standard output %r" % (name, out[:200]))
        if stderr_lines is not None and len(lines) != stderr_lines:
            failures.append("%s: %d error lines: %s" % (name, len(lines), lines))
        if stderr_start is not None and not (lines and lines[0].startswith(stderr_start)):
            failures.append("%s: error %s" % (name, lines))

    cases = [
        ("usage", ["--bogus"], scenario.env, 2, "", None, "qzstat: unrecognized option '--bogus'"),
        ("two outputs", ["--json", "--prometheus"], scenario.env, 2, "", None, "qzstat: "),
        ("stray operand", ["now"], scenario.env, 2, "", None, "qzstat: unexpected argument 'now'"),
        ("help", ["--help"], scenario.env, 0, "Usage: qzstat", 0, None),
        ("version", ["-V"], scenario.env, 0, "qzstat ", 0, None),
        ("unknown group", ["-g", "9"], scenario.env, 1, "{", 1,
         "qzstat: controller group 9 is not present"),
        ("missing directory", ["--textfile", os.path.join(scenario.work, "none")], scenario.env,
         1, "", 1, "qzstat: cannot write "),
        ("no library, no JSON", [], no_library, 1, "", 1, "qzstat: "),
        ("no library, UNKNOWN", ["--check"], no_library, 3, "QZADM UNKNOWN - ", 0, None),
        ("no library, up 0", ["--textfile", textfiles], no_library, 1, "", 1, "qzstat: "),
    ]
    for case in cases:
        expect(*case)
    with open(prom) as f:
        if "\nqzadm_up 0\n" not in f.read():
            failures.append("the textfile without a library lacks qzadm_up 0")
    if stat.S_IMODE(os.stat(prom).st_mode) != 0o644:
        failures.append("the textfile's mode is %o" % stat.S_IMODE(os.stat(prom).st_mode))
    if os.listdir(textfiles) != ["qzadm.prom"]:
        failures.append("left in the directory: %s" % os.listdir(textfiles))

    expect("check OK", ["--check"], scenario.env, 0, "QZADM OK - ", 0)
    run([qzsim, "fail-disk", "1"], scenario.env)
    expect("check CRITICAL", ["--check"], scenario.env, 2,
           "QZADM CRITICAL - array 1 RAID1 DEGRADED, disk 1 FAILED", 0)
    expect("textfile", ["-t", textfiles], scenario.env, 0, "", 0)
    with open(prom) as f:
        if 'qzadm_array_state{group="1",array="1",state="DEGRADED"} 1\n' not in f.read():
            failures.append("the textfile does not show array 1 degraded")
    scenario.close()
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
