# What the qzstat tests share: a scratch scenario per case, the scenarios
# every output is checked on, and running the programs time-bounded.
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
E2E_SCENARIOS = os.path.join(SOURCE, "tests", "e2e", "scenarios")


def scenarios():
    """(name, preset file or None, qzsim commands) of every checked state:
    each preset, a few rich raw ones, a degraded, a rebuilding, an off-line
    and a hostile-text scenario."""
    cases = []
    presets = os.path.join(SOURCE, "sim", "presets")
    for name in sorted(os.listdir(presets)):
        cases.append(("preset " + name, os.path.join(presets, name), []))
    default = os.path.join(presets, "default.json")
    cases += [
        ("degraded", default, [["fail-disk", "1"]]),
        ("rebuilding", default, [["fail-disk", "3"], ["advance", "300"]]),
        ("off-line and SMART", default, [["fail-disk", "4"], ["smart-error", "2"]]),
        ("hostile texts", os.path.join(HERE, "scenarios", "hostile_texts.json"), []),
    ]
    for name in ("query_mix.json", "two_groups.json", "smart_disks.json", "no_groups.json"):
        cases.append((name, os.path.join(E2E_SCENARIOS, name), []))
    return cases


class Scenario:
    """A scratch copy of a scenario, with the environment that points the
    simulator at it."""

    def __init__(self, preset, qzsim, commands):
        self.work = tempfile.mkdtemp(prefix="qzstat_test_")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("QZADM_")}
        self.env.update(QZADM_SIM_STATE=os.path.join(self.work, "simulator.json"),
                        QZADM_SIM_NOW="1700000000", HOME=self.work, TZ="UTC")
        if preset:
            shutil.copy(preset, self.env["QZADM_SIM_STATE"])
        for command in commands:
            run([qzsim] + command, self.env)

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)


def run(argv, env, timeout=60):
    done = subprocess.run(argv, env=env, capture_output=True, timeout=timeout)
    return done.returncode, done.stdout, done.stderr
