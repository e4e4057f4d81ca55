#!/usr/bin/python3
# qzstat's outputs on every scenario of stat_support.scenarios(), checked by
# the tools that read them:
#
#   schema    --json and --json --smart validate against docs/qzstat.schema.json
#             (python3-jsonschema)
#   metrics   --prometheus passes `promtool check metrics`
#   readonly  every output mode makes only reading library calls (call log)
#   stats     the default scenario's statistics as counters and in the JSON,
#             and a failed statistics call (scripted) without them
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
                 "KX_FindControllerSerialNumber", "KX_BufferPrintApiGetStats"}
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


# The default scenario's statistics text as counters and as JSON.
DEFAULT_COUNTERS = [
    'qzadm_controller_stat_total{group="1",stat="commands",kind="read"} 48211967',
    'qzadm_controller_stat_total{group="1",stat="commands",kind="write"} 21730455',
    'qzadm_controller_stat_total{group="1",stat="sectors",kind="read"} 3851109328',
    'qzadm_controller_stat_total{group="1",stat="sectors",kind="write"} 1530772904',
    'qzadm_controller_stat_total{group="1",stat="errors",kind="parity"} 0',
    'qzadm_controller_stat_total{group="1",stat="errors",kind="media"} 0',
    'qzadm_controller_stat_total{group="1",stat="errors",kind="retried"} 2',
]
DEFAULT_STATS = {"commands": {"read": 48211967, "write": 21730455},
                 "sectors": {"read": 3851109328, "write": 1530772904},
                 "errors": {"parity": 0, "media": 0, "retried": 2}}


def stats_outputs(qzstat, env):
    """(exit code, series lines of the counter, metric lines, JSON document,
    statistics calls logged) of --prometheus and --json."""
    code, out, _ = run([qzstat, "--prometheus"], env)
    metrics = out.decode().splitlines()
    counters = [l for l in metrics if l.startswith("qzadm_controller_stat_total")]
    json_code, out, _ = run([qzstat, "--json"], env)
    return max(code, json_code), counters, metrics, json.loads(out)


def check_stats(qzstat, qzsim):
    """The statistics read once per group by the outputs that show them;
    a failed call leaves the group and qzadm_up as they were."""
    problems = []
    cases = [
        # name, scripted results of the statistics call, counters, JSON
        ("default", None, DEFAULT_COUNTERS, DEFAULT_STATS),
        ("statistics call fails", [{"result": 0}, {"result": 0}], [], None),
    ]
    for name, results, counters, document in cases:
        scenario = Scenario(os.path.join(SOURCE, "sim", "presets", "default.json"), qzsim, [])
        path = scenario.env["QZADM_SIM_STATE"]
        if results is not None:
            with open(path) as f:
                state = json.load(f)
            state["groups"][0]["results"] = {"KX_BufferPrintApiGetStats": results}
            with open(path, "w") as f:
                json.dump(state, f)
        log = os.path.join(scenario.work, "calls.jsonl")
        env = dict(scenario.env, QZADM_SIM_CALL_LOG=log)
        try:
            code, got, metrics, doc = stats_outputs(qzstat, env)
            run([qzstat, "--check"], env)
            with open(log) as f:
                calls = [json.loads(line) for line in f]
        finally:
            scenario.close()
        stats_calls = [(c["group"], c["args"]) for c in calls if c["fn"] == "KX_BufferPrintApiGetStats"]
        checks = [
            ("exit code", code, 0),
            ("qzadm_up", "qzadm_up 1" in metrics, True),
            ("qzadm_group_up", 'qzadm_group_up{group="1"} 1' in metrics, True),
            ("counters", got, counters),
            ("counter type", "# TYPE qzadm_controller_stat_total counter" in metrics, True),
            ("JSON complete", doc["complete"], True),
            ("JSON controller_stats", doc["groups"][0]["controller_stats"], document),
            # one call per output that shows them, none for --check
            ("calls", stats_calls, [(1, [None, 4, 0, 1])] * 2),
        ]
        problems += ["%s: %s is %r, not %r" % (name, what, value, want)
                     for what, value, want in checks if value != want]
    return problems


CHECKS = {
    "schema": (check_schema, lambda: __import__("importlib.util").util.find_spec("jsonschema")),
    "metrics": (check_metrics, lambda: shutil.which("promtool")),
    "readonly": (check_readonly, lambda: True),
}


def main():
    mode, qzstat, qzsim = sys.argv[1:4]
    if mode == "stats":
        problems = check_stats(qzstat, qzsim)
        for problem in problems:
            print("FAILED", problem)
        print("stats: %d problems" % len(problems))
        return 1 if problems else 0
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
