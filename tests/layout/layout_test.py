#!/usr/bin/python3
# qzlayout end to end on the simulated controller.
#
#   layout_test.py roundtrip QZLAYOUT   show | plan - is empty on every preset
#                                       and every scenario it can read
#   layout_test.py property QZLAYOUT    200 random valid layouts applied in a
#                                       row, each converged and idempotent
#   layout_test.py cli QZLAYOUT         files refused, exit codes, the JSON
#                                       results against their schema
#   layout_test.py wait QZLAYOUT        apply --wait follows a transformation
#                                       to its end (qzsim beside qzlayout)
import glob
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE = os.environ.get("QZADM_TEST_SOURCE") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))


class Sim:
    def __init__(self, scenario, qzlayout):
        self.work = tempfile.mkdtemp(prefix="qzlayout-test-")
        self.state = os.path.join(self.work, "state.json")
        shutil.copy(scenario, self.state)
        self.qzlayout = qzlayout
        self.env = dict(os.environ, QZADM_SIM_STATE=self.state)
        self.env.pop("QZADM_LIBRARY", None)

    def run(self, args, stdin=None, env=None):
        p = subprocess.run([self.qzlayout] + args, input=stdin, capture_output=True,
                           env=env or self.env, timeout=60)
        return p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)


def roundtrip(qzlayout):
    failures, read = [], 0
    scenarios = sorted(glob.glob(os.path.join(SOURCE, "sim", "presets", "*.json")) +
                       glob.glob(os.path.join(SOURCE, "tests", "e2e", "scenarios", "*.json")))
    for scenario in scenarios:
        sim = Sim(scenario, qzlayout)
        code, shown, _ = sim.run(["show"])
        if code == 0:
            read += 1
            code, out, err = sim.run(["plan", "-"], stdin=shown.encode())
            if code != 0 or out:
                failures.append("%s: plan of show exits %d: %s%s" % (os.path.basename(scenario), code, out, err))
        sim.close()
    if read < 2:
        failures.append("only %d scenarios could be shown" % read)
    return failures


# The default preset: SYSTEM (RAID1 on 1 2) holds the system; disks 3 to 7
# are usable, 8 is not initialised.
USABLE = [3, 4, 5, 6, 7]
NAMES = ["DATA", "SCRATCH", "A", "B", "C"]
LEVELS = {"volume": (1, 2), "raid0": (2, 3), "raid1": (2, 2), "raid1n": (3, 3), "raid5": (3, 4), "raid10": (4, 4)}
REDUNDANT = {"raid1", "raid1n", "raid5", "raid10"}


def candidate(rng, shown):
    current = {a["name"]: a for a in shown["arrays"]}
    arrays = [current["SYSTEM"]]
    used = set()
    for name in rng.sample(NAMES, rng.randint(0, 3)):
        if name in current:  # kept as it is: a transformation would still run
            a = dict(current[name])
            a.pop("spares", None)
            if rng.random() < 0.5:
                a["cache"] = rng.choice(["rw", "r", "w", "nc"])
            if rng.random() < 0.3:
                a["hidden"] = rng.random() < 0.5
        else:
            level = rng.choice(sorted(LEVELS))
            low, high = LEVELS[level]
            a = {"name": name, "level": level, "disks": sorted(rng.sample(USABLE, rng.randint(low, high))),
                 "size_mb": rng.randint(1, 20) * 1000}
            if rng.random() < 0.5:
                a["cache"] = rng.choice(["rw", "r", "w", "nc"])
            if level not in REDUNDANT and rng.random() < 0.3:
                a["hidden"] = rng.random() < 0.5
        used.update(a["disks"])
        arrays.append(a)
    free = [d for d in USABLE if d not in used]
    rng.shuffle(free)
    for a in arrays[1:]:
        if a["level"] in REDUNDANT and free and rng.random() < 0.4:
            a["spares"] = [free.pop()]
        elif rng.random() < 0.3:
            a["spares"] = []
    layout = {"arrays": arrays}
    if rng.random() < 0.7:
        layout["global_spares"] = [d for d in free if rng.random() < 0.5]
    if rng.random() < 0.5:
        layout["prune"] = True
    return layout


def converged(layout, shown):
    """What of the file the group does not have, as lines."""
    wrong = []
    have = {a["name"]: a for a in shown["arrays"]}
    for a in layout["arrays"]:
        got = have.get(a["name"])
        if got is None:
            wrong.append("%s missing" % a["name"])
            continue
        for key in ("level", "size_mb", "cache", "hidden"):
            if key in a and got.get(key) != a[key]:
                wrong.append("%s %s %r, not %r" % (a["name"], key, got.get(key), a[key]))
        for key in ("disks", "spares"):
            if key in a and sorted(got.get(key, [])) != sorted(a[key]):
                wrong.append("%s %s %r, not %r" % (a["name"], key, got.get(key), a[key]))
    if layout.get("prune") and sorted(have) != sorted(a["name"] for a in layout["arrays"]):
        wrong.append("arrays %s after prune" % sorted(have))
    if "global_spares" in layout and sorted(shown["global_spares"]) != sorted(layout["global_spares"]):
        wrong.append("global spares %r" % shown["global_spares"])
    return wrong


def property_test(qzlayout, rounds=200, seed=20261214):
    rng = random.Random(seed)
    sim = Sim(os.path.join(SOURCE, "sim", "presets", "default.json"), qzlayout)
    failures = []
    clock = 1800000000
    system = None
    applied = tries = 0
    shown = None
    while applied < rounds and tries < rounds * 20 and len(failures) < 5:
        tries += 1
        # Every task started before has ended by the next layout.
        clock += 1000000
        env = dict(sim.env, QZADM_SIM_NOW=str(clock))
        if shown is None:
            shown = json.loads(sim.run(["show"], env=env)[1])
        system = system or next(a for a in shown["arrays"] if a["name"] == "SYSTEM")
        layout = candidate(rng, shown)
        text = json.dumps(layout).encode()
        code, out, err = sim.run(["apply", "--yes", "--json", "-"], stdin=text, env=env)
        result = json.loads(out)
        if not result["valid"]:
            continue  # not a valid layout for this controller: refused before any step
        applied += 1
        if code != 0:
            failures.append("round %d: apply exits %d: %s %s" % (applied, code, json.dumps(layout), out + err))
            shown = None
            continue
        touched = [s["text"] for s in result["steps"] if s["array"] == "SYSTEM"]
        if touched:
            failures.append("round %d: steps on the system array: %s" % (applied, touched))
        shown = json.loads(sim.run(["show"], env=env)[1])
        wrong = converged(layout, shown)
        if wrong:
            failures.append("round %d: %s after %s" % (applied, wrong, json.dumps(layout)))
        if next(a for a in shown["arrays"] if a["name"] == "SYSTEM") != system:
            failures.append("round %d: the system array changed" % applied)
        code, out, err = sim.run(["plan", "-"], stdin=text, env=env)
        if code != 0 or out:
            failures.append("round %d: second plan exits %d: %s%s" % (applied, code, out, err))
    if applied < rounds:
        failures.append("only %d valid layouts in %d tries" % (applied, tries))
    sim.close()
    return failures


def validator(name):
    import jsonschema
    schemas = {}
    for file in ("qzlayout.schema.json", "qzlayout-result.schema.json"):
        with open(os.path.join(SOURCE, "docs", file)) as f:
            schemas[file] = json.load(f)
        jsonschema.Draft202012Validator.check_schema(schemas[file])
    try:
        import referencing
    except ImportError:  # Debian 12's jsonschema resolves through a store
        store = {s["$id"]: s for s in schemas.values()}
        resolver = jsonschema.RefResolver.from_schema(schemas[name], store=store)
        return jsonschema.Draft202012Validator(schemas[name], resolver=resolver)
    registry = referencing.Registry()
    for schema in schemas.values():
        registry = registry.with_resource(schema["$id"], referencing.Resource.from_contents(schema))
    return jsonschema.Draft202012Validator(schemas[name], registry=registry)


def cli(qzlayout):
    """Exit codes, refused files and the JSON documents against their schemas."""
    try:
        layout_schema, result_schema = validator("qzlayout.schema.json"), validator("qzlayout-result.schema.json")
    except ImportError:
        print("python3-jsonschema is not installed")
        sys.exit(77)
    failures = []
    sim = Sim(os.path.join(SOURCE, "sim", "presets", "default.json"), qzlayout)
    example = os.path.join(SOURCE, "docs", "examples", "layout.json")
    big = os.path.join(sim.work, "big.json")
    with open(big, "w") as f:
        f.write("{\"arrays\": [" + " " * (1024 * 1024) + "]}")
    fifo = os.path.join(sim.work, "fifo")
    os.mkfifo(fifo)
    log = os.path.join(sim.work, "calls.log")
    logged = dict(sim.env, QZADM_SIM_CALL_LOG=log)

    def schema_errors(schema, text):
        try:
            return [e.message for e in schema.iter_errors(json.loads(text))]
        except ValueError as e:
            return [str(e)]

    cases = [
        # name, arguments, standard input, exit code, start of standard error
        ("no command", [], None, 64, "qzlayout: missing command"),
        ("unknown command", ["fix"], None, 64, "qzlayout: unknown command 'fix'"),
        ("plan without a file", ["plan"], None, 64, "qzlayout: plan needs a layout file"),
        ("two files", ["plan", "a", "b"], None, 64, "qzlayout: unexpected argument 'b'"),
        ("show takes no --json", ["show", "--json"], None, 64, "qzlayout: show always writes JSON"),
        ("--yes is for apply", ["plan", "--yes", example], None, 64, "qzlayout: --yes and --wait are for apply"),
        ("unknown option", ["plan", "--force", example], None, 64, "qzlayout: unrecognized option '--force'"),
        ("no such group", ["--group", "9", "show"], None, 1, "qzlayout: controller group 9 is not present"),
        ("help", ["--help"], None, 0, ""),
        ("missing file", ["plan", os.path.join(sim.work, "none.json")], None, 1, "qzlayout: "),
        ("directory", ["plan", sim.work], None, 1, "qzlayout: %s: not a regular file (a directory)" % sim.work),
        ("FIFO", ["plan", fifo], None, 1, "qzlayout: %s: not a regular file (a FIFO)" % fifo),
        ("over 1 MB", ["plan", big], None, 1, "qzlayout: %s: larger than 1024 KB" % big),
        ("over 1 MB on standard input", ["plan", "-"], b" " * (1024 * 1024 + 1), 1,
         "qzlayout: standard input: larger than 1024 KB"),
        ("invalid JSON", ["plan", "-"], b"{\n  \"arrays\": [}", 1, "qzlayout: <stdin>:2:14: syntax error"),
        ("plan with steps", ["plan", example], None, 2, ""),
        ("apply asks, no terminal", ["apply", example], b"", 1, "qzlayout: standard input is no terminal"),
    ]
    for name, args, stdin, code, err_start in cases:
        got, out, err = sim.run(args, stdin=stdin, env=logged)
        if got != code or not err.startswith(err_start):
            failures.append("%s: exit %d, %r" % (name, got, err))
    if os.path.exists(log) and any(json.loads(line)["fn"] not in ("KX_APIGetCoreInstances", "KX_ApiGetCoreConfigString")
                                   for line in open(log)):
        failures.append("a refused run called the library to change something")

    documents = [("show", layout_schema, ["show"], None), ("example", layout_schema, None, example),
                 ("plan --json", result_schema, ["plan", "--json", example], None),
                 ("plan --json of an invalid file", result_schema, ["plan", "--json", "-"], b"{\"arrays\": 1}"),
                 ("plan --json of an impossible layout", result_schema, ["plan", "--json", "-"],
                  b'{"arrays": [{"name": "X", "level": "raid1", "disks": [1, 9]}]}'),
                 ("apply --json", result_schema, ["apply", "--yes", "--json", example], None),
                 ("apply --json with nothing to do", result_schema, ["apply", "--yes", "--json", example], None)]
    for name, schema, args, extra in documents:
        if args is None:
            with open(extra) as f:
                text = f.read()
        else:
            text = sim.run(args, stdin=extra)[1]
        wrong = schema_errors(schema, text)
        if wrong:
            failures.append("%s: %s" % (name, wrong[:3]))
    code, out, _ = sim.run(["plan", example])
    if code != 0 or out:
        failures.append("the example is not applied: plan exits %d: %s" % (code, out))
    sim.close()
    return failures


def wait_test(qzlayout):
    """apply --wait: a transformation started, waited for with progress."""
    qzsim = os.path.join(os.path.dirname(qzlayout), "qzsim")
    sim = Sim(os.path.join(SOURCE, "sim", "presets", "default.json"), qzlayout)
    fifo = os.path.join(sim.work, "steps")
    os.mkfifo(fifo)
    layout = b'{"arrays": [{"name": "SCRATCH", "level": "raid0", "disks": [3, 4, 5]}]}'
    process = subprocess.Popen([qzlayout, "apply", "--yes", "--wait", "-"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, env=dict(sim.env, QZADM_TEST_WATCH_STEP=fifo))
    process.stdin.write(layout)
    process.stdin.close()
    # The wait reads a line of the FIFO for each of its pauses; the
    # simulated controller's tasks move on between them.
    steps = None
    while steps is None and process.poll() is None:  # the wait opens it once the steps are done
        try:
            steps = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        except OSError:
            time.sleep(0.05)
    for _ in range(100 if steps is not None else 0):
        if process.poll() is not None:
            break
        subprocess.run([qzsim, "advance", "600"], env=sim.env, capture_output=True, timeout=30)
        try:
            os.write(steps, b"\n")
        except BrokenPipeError:
            break
    if steps is not None:
        os.close(steps)
    out = process.stdout.read().decode(errors="replace")
    code = process.wait(timeout=60)
    failures = []
    lines = out.splitlines()
    if code != 0 or not lines or lines[-1] != "qzstat --wait: the tasks ended with the arrays NORMAL":
        failures.append("apply --wait exits %d: %s" % (code, out))
    if not any("TRANSFORM" in line for line in lines):
        failures.append("no progress of the transformation shown: %s" % out)
    code, out, err = sim.run(["plan", "-"], stdin=layout)
    if code != 0 or out:
        failures.append("after the wait, plan exits %d: %s%s" % (code, out, err))
    sim.close()
    return failures


def main():
    mode, qzlayout = sys.argv[1:3]
    failures = {"roundtrip": roundtrip, "property": property_test, "cli": cli, "wait": wait_test}[mode](qzlayout)
    for f in failures:
        print("FAIL:", f)
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
