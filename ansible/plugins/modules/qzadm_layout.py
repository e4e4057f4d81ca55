#!/usr/bin/python3
# Makes a host's RAID arrays and spares match a declared layout with qzlayout.

from __future__ import annotations

DOCUMENTATION = r"""
---
module: qzadm_layout
short_description: Declare the RAID arrays and spares of a qzadm controller group
description:
  - Plans with C(qzlayout plan --json) the steps that make a controller group's
    arrays, dedicated spares, global spares, caches and visibility match
    C(layout), and runs them with C(qzlayout apply --yes --json).
  - Arrays are matched by name. The system array is never changed or deleted;
    an array the layout doesn't name is deleted only with C(prune).
  - A layout that can't be made (a missing or too small disk, a level rule,
    a transformation qzadm doesn't allow) fails with qzlayout's reasons.
version_added: "1.0.0"
options:
  layout:
    description:
      - The layout, as a layout file holds it (see C(qzlayout show) and
        C(/usr/share/doc/qzadm/qzlayout.schema.json)), with the keys
        C(arrays) and C(global_spares).
    type: dict
    required: true
  prune:
    description:
      - Delete every array the layout doesn't name (never the system array,
        never an array whose task runs). Overrides the layout's own C(prune).
    type: bool
  wait:
    description:
      - Wait for the transformations the run starts, as C(qzstat --wait) does.
    type: bool
    default: false
  group:
    description: The controller group; the first when not given.
    type: int
  qzlayout:
    description: The qzlayout program; found on the PATH when not given.
    type: path
attributes:
  check_mode:
    support: full
    description: The plan is made and returned; nothing is changed.
  diff_mode:
    support: full
    description: The layout before and after (expected after, in check mode).
author:
  - qzadm developers
"""

EXAMPLES = r"""
- name: Arrays of a file server
  qzadm.raid.qzadm_layout:
    layout:
      arrays:
        - {name: SYSTEM, level: raid1, disks: [1, 2]}
        - {name: DATA, level: raid5, disks: [3, 4, 5, 6], cache: rw}
      global_spares: [7]

- name: Only see what would change
  qzadm.raid.qzadm_layout:
    layout: "{{ lookup('file', 'layout.json') | from_json }}"
  check_mode: true
  diff: true
"""

RETURN = r"""
changed:
  description: Whether a step was run (in check mode, whether there are steps).
  returned: always
  type: bool
steps:
  description: The steps in the order they run, each with what it did.
  returned: always
  type: list
  elements: dict
  contains:
    action:
      description: create, delete, transform, cache, hide, unhide, add-spare,
        remove-spare, add-global-spare or remove-global-spare.
      type: str
    array:
      description: The array's name; null for a global spare.
      type: str
    disk:
      description: The spare's disk number; null for the other steps.
      type: int
    text:
      description: The step as one line.
      type: str
    outcome:
      description: done, failed or not run (not in check mode).
      type: str
    command:
      description: The step as a qzadm command line (not in check mode).
      type: str
    output:
      description: What qzadm printed (not in check mode).
      type: str
errors:
  description: Why the layout is invalid or impossible, one message each.
  returned: always
  type: list
  elements: dict
result:
  description: qzlayout's whole JSON result.
  returned: always
  type: dict
"""

import json

from ansible.module_utils.basic import AnsibleModule


def error_lines(result):
    lines = []
    for e in result.get("errors", []):
        place = "line %d, column %d: " % (e["line"], e["column"]) if "line" in e else ""
        lines.append(place + e["message"])
    for s in result.get("steps", []):
        if s.get("outcome") == "failed":
            lines.append("%s: %s" % (s["text"], s.get("output", "").strip()))
    return lines


def main():
    module = AnsibleModule(
        argument_spec=dict(
            layout=dict(type="dict", required=True),
            prune=dict(type="bool"),
            wait=dict(type="bool", default=False),
            group=dict(type="int"),
            qzlayout=dict(type="path"),
        ),
        supports_check_mode=True,
    )
    p = module.params
    program = p["qzlayout"] or module.get_bin_path("qzlayout", required=True)
    layout = dict(p["layout"])
    if p["prune"] is not None:
        layout["prune"] = p["prune"]
    argv = [program]
    if p["group"] is not None:
        argv += ["--group", str(p["group"])]
    if module.check_mode:
        argv += ["plan", "--json", "-"]
    else:
        argv += ["apply", "--yes", "--json"] + (["--wait"] if p["wait"] else []) + ["-"]
    code, out, err = module.run_command(argv, data=json.dumps(layout), binary_data=True)
    try:
        result = json.loads(out)
    except ValueError:
        module.fail_json(msg=(err or out).strip() or "qzlayout gave no result", rc=code)
    answer = dict(changed=result["changed"], steps=result["steps"], errors=result["errors"], result=result)
    if module._diff and "before" in result:
        answer["diff"] = dict(before=result["before"], after=result.get("after", result["before"]))
    failed = code == 1 or result.get("failed", False)
    if failed:
        module.fail_json(msg="; ".join(error_lines(result)) or err.strip() or "qzlayout failed", rc=code,
                         **answer)
    module.exit_json(**answer)


if __name__ == "__main__":
    main()
