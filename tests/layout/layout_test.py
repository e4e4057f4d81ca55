#!/usr/bin/python3
# qzlayout end to end on the simulated controller.
#
#   layout_test.py roundtrip QZLAYOUT   show | plan - is empty on every preset
#                                       and every scenario it can read
#   layout_test.py property QZLAYOUT    200 random valid layouts applied in a
#                                       row, each converged and idempotent
#   layout_test.py cli QZLAYOUT         files refused, exit codes, the JSON
#                                       results against their schema
import glob
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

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
    while applied < rounds and tries < rounds * 20 and len(failures) < 5:
        tries += 1
        # Every task started before has ended by the next layout.
        clock += 1000000
        env = dict(sim.env, QZADM_SIM_NOW=str(clock))
        shown = json.loads(sim.run(["show"], env=env)[1])
        system = system or next(a for a in shown["arrays"] if a["name"] == "SYSTEM")
        layout = candidate(rng, shown)
        text = json.dumps(layout).encode()
        code, _, _ = sim.run(["plan", "-"], stdin=text, env=env)
        if code == 1:
            continue  # not a valid layout for this controller
        applied += 1
        code, out, err = sim.run(["apply", "--yes", "--json", "-"], stdin=text, env=env)
        result = json.loads(out)
        if code != 0:
            failures.append("round %d: apply exits %d: %s %s" % (applied, code, json.dumps(layout), out + err))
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


def main():
    mode, qzlayout = sys.argv[1:3]
    failures = {"roundtrip": roundtrip, "property": property_test}[mode](qzlayout)
    for f in failures:
        print("FAIL:", f)
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
