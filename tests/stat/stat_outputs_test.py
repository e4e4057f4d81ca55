#!/usr/bin/python3
# qzstat's outputs on every scenario of stat_support.scenarios(), checked by
# the tools that read them:
#
#   schema    --json and --json --smart validate against docs/qzstat.schema.json
#             (python3-jsonschema)
#   metrics   --prometheus passes `promtool check metrics`
#   readonly  every output mode makes only reading library calls (call log)
#
#   stat_outputs_test.py MODE QZSTAT QZSIM
# Exits 77 (skipped) when the mode's tool is not installed.
import json
import os
import shutil
import subprocess
import sys

from stat_support import SOURCE, Scenario, run, scenarios

# The library's reading calls; KX_ApiManagePhysicalDeviceBuf only with the
# data-reading operation codes (SMART logs 0x400e..0x4014, acoustic and
# power management state 0x4019, 0x401a).
READING_CALLS = {"KX_APIGetCoreInstances", "KX_ApiGetCoreConfigString", "KX_ApiArrayToOsDevice",
                 "KX_FindControllerSerialNumber"}
READING_CODES = set(range(0x400E, 0x4015)) | {0x4019, 0x401A}


def check_schema(qzstat, scenario):
    import jsonschema
    with open(os.path.join(SOURCE, "docs", "qzstat.schema.json")) as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    problems = []
    for args in ([], ["--smart"]):
        code, out, err = run([qzstat] + args, scenario.env)
        if code == 1 and not out and err.startswith(b"qzstat: "):
            return []  # no controllers: the error line instead of a document
        if code not in (0, 1):
            return ["exit %d: %s" % (code, err.decode(errors="replace"))]
        try:
            document = json.loads(out.decode("utf-8"))  # strict: valid UTF-8 only
        except ValueError as e:
            return ["%s: not JSON: %s" % (args, e)]
        problems += ["%s: %s at %s" % (args, e.message, list(e.absolute_path))
                     for e in validator.iter_errors(document)]
    return problems


def check_metrics(qzstat, scenario):
    code, out, err = run([qzstat, "--prometheus"], scenario.env)
    if b"\nqzadm_up " not in out:
        return ["exit %d, no qzadm_up: %s" % (code, err.decode(errors="replace"))]
    lint = subprocess.run(["promtool", "check", "metrics"], input=out, capture_output=True,
                          timeout=60)
    if lint.returncode != 0:
        return ["promtool: " + (lint.stdout + lint.stderr).decode(errors="replace")]
    return []


def changing_calls(log):
    found = []
    for line in log.splitlines():
        call = json.loads(line)
        name = call["fn"]
        if name == "KX_ApiManagePhysicalDeviceBuf" and call["args"][3] in READING_CODES:
            continue
        if name not in READING_CALLS:
            found.append(line)
    return found


def check_readonly(qzstat, scenario):
    log = os.path.join(scenario.work, "calls.jsonl")
    env = dict(scenario.env, QZADM_SIM_CALL_LOG=log)
    textfile = os.path.join(scenario.work, "textfile")
    os.mkdir(textfile)
    for args in ([], ["--smart"], ["--prometheus"], ["--check"], ["--textfile", textfile]):
        run([qzstat] + args, env)
    if not os.path.exists(log):
        return []  # a scenario without groups makes no logged call
    with open(log) as f:
        return ["changing call: " + line for line in changing_calls(f.read())]


CHECKS = {
    "schema": (check_schema, lambda: __import__("importlib.util").util.find_spec("jsonschema")),
    "metrics": (check_metrics, lambda: shutil.which("promtool")),
    "readonly": (check_readonly, lambda: True),
}


def main():
    mode, qzstat, qzsim = sys.argv[1:4]
    check, available = CHECKS[mode]
    if not available():
        print("the tool for %s is not installed: skipped" % mode)
        return 77
    failures = 0
    for name, preset, commands in scenarios():
        scenario = Scenario(preset, qzsim, commands)
        try:
            problems = check(qzstat, scenario)
        finally:
            scenario.close()
        for problem in problems:
            print("FAILED %s: %s" % (name, problem))
        failures += bool(problems)
    print("%s: %d of %d scenarios failed" % (mode, failures, len(scenarios())))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
