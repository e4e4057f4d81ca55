#!/usr/bin/python3
# qzstat's document as Ansible facts.

from __future__ import annotations

DOCUMENTATION = r"""
---
module: qzadm_facts
short_description: The state of a host's qzadm controllers as facts
description:
  - Runs C(qzstat --json) and returns its document (controllers, disks,
    arrays, tasks; schema in C(/usr/share/doc/qzadm/qzstat.schema.json)) as
    the fact C(qzadm). Changes nothing.
version_added: "1.0.0"
options:
  group:
    description: Read this controller group only; every group when not given.
    type: int
  qzstat:
    description: The qzstat program; found on the PATH when not given.
    type: path
attributes:
  check_mode:
    support: full
    description: It only reads.
  facts:
    support: full
author:
  - qzadm developers
"""

EXAMPLES = r"""
- name: Read the controllers
  qzadm.raid.qzadm_facts:

- name: Degraded arrays
  ansible.builtin.debug:
    msg: "{{ ansible_facts.qzadm.groups | map(attribute='arrays') | flatten
             | rejectattr('state', 'equalto', 'NORMAL') | list }}"
"""

RETURN = r"""
ansible_facts:
  description: The facts.
  returned: success
  type: dict
  contains:
    qzadm:
      description: qzstat's JSON document.
      type: dict
      returned: success
"""

import json

from ansible.module_utils.basic import AnsibleModule


def main():
    module = AnsibleModule(
        argument_spec=dict(group=dict(type="int"), qzstat=dict(type="path")),
        supports_check_mode=True,
    )
    program = module.params["qzstat"] or module.get_bin_path("qzstat", required=True)
    argv = [program, "--json"]
    if module.params["group"] is not None:
        argv += ["--group", str(module.params["group"])]
    code, out, err = module.run_command(argv)
    if code != 0:
        module.fail_json(msg=err.strip() or "qzstat failed", rc=code)
    module.exit_json(changed=False, ansible_facts=dict(qzadm=json.loads(out)))


if __name__ == "__main__":
    main()
