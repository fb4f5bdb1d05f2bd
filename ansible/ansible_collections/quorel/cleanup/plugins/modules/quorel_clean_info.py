#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: quorel_clean_info
short_description: List the Wine prefixes and Windows 9x drives that hold the Quorel application's traces
description:
  - Runs C(quorel-clean --list --json) on the host for each of I(users) and returns the Windows
    installations found (Wine prefixes of every prefix manager, mounted Windows 95/98/Me drives),
    each with the number of items a test run would remove. It changes nothing.
version_added: 1.0.0
extends_documentation_fragment:
  - quorel.cleanup.quorel_clean
attributes:
  check_mode:
    support: full
    description: It only looks, in check mode as without it.
seealso:
  - module: quorel.cleanup.quorel_clean
'''

EXAMPLES = r'''
- name: List every user's installations
  quorel.cleanup.quorel_clean_info:
  become: true
  register: found

- name: Keep those with traces as a fact
  ansible.builtin.set_fact:
    quorel_installations: "{{ found.installations | selectattr('traces') | list }}"
'''

RETURN = r'''
installations:
  description:
    - The installations found, as C(quorel-clean --list --json) lists them, each with
      C(linux_user), the Linux user it was found for.
    - C(machine) is C(wine-prefix) (cleaned with C(prefix)) or C(win9x-drive) (C(drive) and C(user));
      C(traces) is null where C(problem) says why it cannot be cleaned.
  returned: always
  type: list
  elements: dict
  sample: [{"name": "Office", "kind": "bottles", "machine": "wine-prefix", "user": "", "traces": 51,
            "folder": "/home/ann/.local/share/bottles/bottles/Office", "problem": null, "linux_user": "ann"}]
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.quorel.cleanup.plugins.module_utils.quorel_clean import QuorelClean, accounts


def main():
    module = AnsibleModule(
        argument_spec=dict(
            users=dict(type='list', elements='str'),
            executable=dict(type='path', default='quorel-clean'),
        ),
        supports_check_mode=True,
    )
    program = QuorelClean(module)
    found = []
    for account in accounts(module, module.params['users']):
        found.extend(program.installations(account))
    module.exit_json(changed=False, installations=found)


if __name__ == '__main__':
    main()
