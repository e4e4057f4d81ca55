#!/usr/bin/python3
# The Ansible collection end to end: ansible-playbook against localhost on
# the simulated controller, with the collection taken from ansible/.
#
#   ansible_test.py BINDIR   (the folder of qzlayout, qzstat and qzsim)
#
# The first run creates the declared arrays and spares; the second changes
# nothing and makes no library call that changes anything; --check changes
# nothing and tells what it would do; a conflicting layout fails with
# qzlayout's reason; after a disk fails, the layout plans no destructive step.
import json
import os
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.environ.get("QZADM_TEST_SOURCE") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))

# Calls that only read the controller; anything else in the call log is a change.
READING_CALLS = {"KX_APIGetCoreInstances", "KX_ApiGetCoreConfigString", "KX_ApiArrayToOsDevice",
                 "KX_ApiGetCreateInfo", "KX_ApiGetTransformInfo", "KX_BufferPrintApiGetStats"}

LAYOUT = {
    "arrays": [
        {"name": "SYSTEM", "level": "raid1", "disks": [1, 2]},
        {"name": "DATA", "level": "raid5", "disks": [3, 4, 5], "cache": "rw", "spares": []},
        {"name": "LOGS", "level": "raid1", "disks": [3, 4], "size_mb": 20000, "cache": "w", "spares": [6]},
        {"name": "SCRATCH", "state": "absent"},
    ],
    "global_spares": [7],
}

PLAYBOOK = """
- hosts: localhost
  connection: local
  gather_facts: false
  tasks:
    - name: layout
      qzadm.raid.qzadm_layout:
        layout: "{{ layout }}"
      register: layout_result
      ignore_errors: true
    - name: facts
      qzadm.raid.qzadm_facts:
      register: facts_result
    - name: results
      ansible.builtin.copy:
        content: "{{ {'layout': layout_result, 'facts': facts_result} | to_json }}"
        dest: "{{ results_file }}"
      check_mode: false
"""


class Run:
    def __init__(self, bindir):
        self.work = tempfile.mkdtemp(prefix="qzadm-ansible-")
        self.bindir = bindir
        collections = os.path.join(self.work, "collections", "ansible_collections", "qzadm")
        os.makedirs(collections)
        os.symlink(os.path.join(SOURCE, "ansible"), os.path.join(collections, "raid"))
        self.state = os.path.join(self.work, "state.json")
        shutil.copy(os.path.join(SOURCE, "sim", "presets", "default.json"), self.state)
        self.log = os.path.join(self.work, "calls.log")
        self.playbook = os.path.join(self.work, "site.yml")
        with open(self.playbook, "w") as f:
            f.write(PLAYBOOK)
        self.env = dict(os.environ, QZADM_SIM_STATE=self.state, QZADM_SIM_CALL_LOG=self.log,
                        PATH=bindir + os.pathsep + os.environ.get("PATH", ""),
                        ANSIBLE_COLLECTIONS_PATH=os.path.join(self.work, "collections"),
                        ANSIBLE_LOCALHOST_WARNING="false",
                        ANSIBLE_INVENTORY_UNPARSED_WARNING="false", ANSIBLE_NOCOLOR="1",
                        HOME=self.work, QZADM_SIM_NOW="1900000000")
        self.env.pop("QZADM_LIBRARY", None)
        # The preset's check task counts from the first reading; later runs
        # come when it has ended.
        self.tool("qzlayout", "show")
        self.env["QZADM_SIM_NOW"] = "1900010000"

    def tool(self, name, *args):
        p = subprocess.run([os.path.join(self.bindir, name)] + list(args), env=self.env,
                           capture_output=True, timeout=60)
        return p.returncode, p.stdout.decode(errors="replace")

    def playbook_run(self, layout, *options):
        if os.path.exists(self.log):
            os.remove(self.log)
        extra = os.path.join(self.work, "vars.json")
        results = os.path.join(self.work, "results.json")
        if os.path.exists(results):
            os.remove(results)
        with open(extra, "w") as f:
            json.dump({"layout": layout, "results_file": results}, f)
        p = subprocess.run(["ansible-playbook", "-i", "localhost,", "-e", "@" + extra, self.playbook] + list(options),
                           env=self.env, capture_output=True, timeout=300)
        text = p.stdout.decode(errors="replace") + p.stderr.decode(errors="replace")
        if not os.path.exists(results):
            return p.returncode, None, text
        with open(results) as f:
            return p.returncode, json.load(f), text

    def changing_calls(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            calls = [json.loads(line)["fn"] for line in f if line.strip()]
        return [c for c in calls if c not in READING_CALLS]


def main():
    bindir = os.path.abspath(sys.argv[1])
    if shutil.which("ansible-playbook") is None:
        print("ansible-playbook is not installed")
        return 77
    run = Run(bindir)
    failures = []

    def check(what, ok, detail=""):
        if not ok:
            failures.append("%s %s" % (what, detail))

    # --check before anything: the plan, nothing changed.
    code, tasks, text = run.playbook_run(LAYOUT, "--check", "--diff")
    check("check mode runs", code == 0 and tasks, text)
    if tasks:
        result = tasks["layout"]
        check("check mode reports the change", result.get("changed") is True, result)
        check("check mode tells the steps", [s["action"] for s in result["steps"]] ==
              ["delete", "remove-spare", "create"], result["steps"])
        check("check mode diff", "diff" in result, result.keys())
    check("check mode changes nothing", run.changing_calls() == [], run.changing_calls())

    code, tasks, text = run.playbook_run(LAYOUT)
    check("first run", code == 0 and tasks, text)
    if tasks:
        check("first run changed", tasks["layout"].get("changed") is True, tasks["layout"])
        facts = tasks["facts"].get("ansible_facts", {}).get("qzadm", {})
        names = [a.get("name") for g in facts.get("groups", []) for a in g.get("arrays", [])]
        check("facts show the new array", "LOGS" in names, names)
    shown = json.loads(run.tool("qzlayout", "show")[1])
    logs = [a for a in shown["arrays"] if a["name"] == "LOGS"]
    check("the array and its spare were created", logs and logs[0]["spares"] == [6], shown)

    code, tasks, text = run.playbook_run(LAYOUT)
    check("second run", code == 0 and tasks, text)
    if tasks:
        check("second run unchanged", tasks["layout"].get("changed") is False, tasks["layout"])
    check("second run changes nothing", run.changing_calls() == [], run.changing_calls())

    conflicting = json.loads(json.dumps(LAYOUT))
    conflicting["arrays"].append({"name": "MORE", "level": "raid1", "disks": [3, 9]})
    code, tasks, text = run.playbook_run(conflicting)
    check("conflicting layout fails", tasks and tasks["layout"].get("failed") is True, text)
    if tasks:
        msg = tasks["layout"].get("msg", "")
        check("with qzlayout's reason", "disk 9 is not present" in msg, msg)
    check("the conflict changes nothing", run.changing_calls() == [], run.changing_calls())

    run.tool("qzsim", "fail-disk", "4")
    code, tasks, text = run.playbook_run(LAYOUT, "--check")
    if tasks:
        steps = tasks["layout"].get("steps", [])
        destructive = [s for s in steps if s["action"] in ("delete", "transform", "remove-spare")]
        check("no destructive step after a disk failed", destructive == [], steps)
    else:
        check("check after a disk failed runs", False, text)
    check("the check after the failure changes nothing", run.changing_calls() == [], run.changing_calls())

    shutil.rmtree(run.work, ignore_errors=True)
    for f in failures:
        print("FAIL:", f)
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
