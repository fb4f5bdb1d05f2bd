#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: quorel_clean
short_description: Remove the Quorel application's traces from Wine prefixes and Windows 9x drives
description:
  - Runs C(quorel-clean) on the host to remove every installed trace of the Quorel phone messaging
    application and its drivers from a Wine prefix, a Windows 95/98/Me drive C:, or every
    installation C(quorel-clean --list) finds.
  - Check mode is the program's test run; it reports what a real run would remove and changes
    nothing. Without check mode the module makes the test run first and a real run only when the
    test run found something, so a clean installation is left alone and gets no empty undo record.
  - Each real run keeps an undo record; the result names its folder, and I(undo) puts back what
    the run removed.
  - With diff mode (C(--diff)) the result shows the report, the lines naming what is (or would
    be) removed.
version_added: 1.0.0
extends_documentation_fragment:
  - quorel.cleanup.quorel_clean
options:
  prefix:
    description:
      - The Wine prefix to clean.
      - Without I(prefix), I(drive), I(image), I(all) and I(undo) the program cleans its default,
        C($WINEPREFIX), else C(~/.wine) of the user the module runs as.
    type: path
  drive:
    description:
      - "The Windows 95/98/Me drive C: to clean, mounted or copied at this folder."
    type: path
  image:
    description:
      - A disk image holding a Windows 95/98/Me drive C:, passed as C(--image); needs a
        C(quorel-clean) that takes C(--image).
    type: path
  partition:
    description:
      - The partition of I(image) that holds drive C:, passed as C(--partition).
    type: int
  user:
    description:
      - The Windows 9x user whose profile to clean on I(drive) or I(image), passed as C(--user).
      - A drive with user profiles needs one.
    type: str
  all:
    description:
      - Clean every installation that C(quorel-clean --list) finds with traces, for each of I(users).
      - A drive with user profiles is listed, and cleaned, once for each profile.
      - An installation that cannot be cleaned (a damaged registry file) is left alone with a warning.
    type: bool
    default: false
  state:
    description:
      - C(absent) removes the traces.
    type: str
    choices: [absent]
    default: absent
  undo:
    description:
      - An undo record's folder (as a real run's result names it). Puts back what that run removed,
        instead of cleaning. The module must run as the user who made the run.
      - A record that was put back already is left as it is (C(changed=false)). Check mode says
        whether it would be put back and changes nothing.
    type: path
attributes:
  check_mode:
    support: full
    description: Check mode is the program's test run.
  diff_mode:
    support: full
    description: The diff shows what is (or would be) removed, as the report names it.
notes:
  - Exit status 1 of the program (an error ended the run) and 2 (nothing could be done) are
    failures carrying the program's message; what a run removed before an error stays removed and
    its undo record is named in the result.
seealso:
  - module: quorel.cleanup.quorel_clean_info
'''

EXAMPLES = r'''
- name: See what would be removed from the default Wine prefix
  quorel.cleanup.quorel_clean:
  check_mode: true
  diff: true

- name: Clean a Bottles prefix
  quorel.cleanup.quorel_clean:
    prefix: /home/ann/.local/share/bottles/bottles/Office
  become: true
  become_user: ann

- name: Clean the profile of Bob on a mounted Windows 98 drive
  quorel.cleanup.quorel_clean:
    drive: /media/lab/WIN98
    user: Bob

- name: Clean every installation of every user (as root)
  quorel.cleanup.quorel_clean:
    all: true
  become: true
  register: cleanup

- name: Put back what the first of those runs removed
  quorel.cleanup.quorel_clean:
    undo: "{{ cleanup.runs[0].undo_record }}"
  become: true
  become_user: "{{ cleanup.runs[0].linux_user }}"
'''

RETURN = r'''
command:
  description: The command that made the (last) run, as an argument list.
  returned: when a run was made
  type: list
  elements: str
  sample: [/usr/bin/quorel-clean, --real, --prefix, /home/ann/.wine, --json]
run:
  description:
    - The run as C(quorel-clean --json) prints it, C(format) "quorel-clean run" version 1; the
      real run's where one was made, else the test run's. Its C(items) are what was (or would be)
      removed, each with C(section), C(kind), C(path) and C(done).
  returned: with a machine (prefix, drive, image or the default prefix)
  type: dict
  sample: {"format": "quorel-clean run", "version": 1, "mode": "real", "exit_status": 0, "changed": true,
           "machine": {"kind": "wine-prefix", "folder": "/home/ann/.wine", "user": ""}, "errors": [],
           "items": [{"section": "Uninstalling Quorel", "kind": "key", "done": true,
                      "path": "HKEY_CURRENT_USER\\Software\\Ostrel Blue Pike\\Wavecrest"}]}
undo_record:
  description: The folder of the real run's undo record; null when no real run was made.
  returned: with a machine
  type: str
  sample: /home/ann/.local/state/quorel-cleanup/2025-01-31_21-48-31_wine_ann.wine
undo_command:
  description: The command that puts back what the real run removed, as the program says it.
  returned: with a machine
  type: str
  sample: quorel-clean --undo /home/ann/.local/state/quorel-cleanup/2025-01-31_21-48-31_wine_ann.wine
installations:
  description: With I(all), what C(quorel-clean --list --json) found, each installation with
    C(linux_user), the Linux user it was found for.
  returned: with all
  type: list
  elements: dict
runs:
  description: With I(all), one result for each installation with traces, with C(command), C(run),
    C(undo_record), C(undo_command), C(changed) and C(linux_user).
  returned: with all
  type: list
  elements: dict
put_back:
  description: With I(undo), the lines C(quorel-clean --undo) printed.
  returned: with undo
  type: list
  elements: str
'''

import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.quorel.cleanup.plugins.module_utils.quorel_clean import (
    UNDO_COMMAND, UNDO_RECORD, Account, QuorelClean, accounts, failure_message)


def machine_arguments(params):
    """The arguments that name the machine the task names."""
    if params['prefix']:
        return ['--prefix', params['prefix']]
    arguments = []
    if params['drive']:
        arguments = ['--drive', params['drive']]
    elif params['image']:
        arguments = ['--image', params['image']]
        if params['partition'] is not None:
            arguments += ['--partition', str(params['partition'])]
    if params['user']:
        arguments += ['--user', params['user']]
    return arguments


def installation_arguments(installation):
    """The arguments that name an installation --list found."""
    if installation['machine'] == 'win9x-drive':
        arguments = ['--drive', installation['folder']]
        return arguments + (['--user', installation['user']] if installation['user'] else [])
    return ['--prefix', installation['folder']]


def report(run):
    """What the run removed, or would remove, as the report's lines."""
    lines = []
    section = None
    for item in run['items']:
        if item['section'] != section:
            section = item['section']
            lines.append(section)
        left = ' (left in place)' if run['mode'] == 'real' and not item['done'] else ''
        lines.append('    %s: %s%s' % (item['kind'], item['path'], left))
    return '\n'.join(lines) + '\n' if lines else ''


class Cleanup:
    def __init__(self, module):
        self.module = module
        self.program = QuorelClean(module)

    def fail(self, message, **result):
        self.module.fail_json(msg=message, **result)

    def clean(self, arguments, account):
        """The test run, then in real mode the real run where it found
        anything; returns the result."""
        argv, rc, run, err = self.program.run_json(arguments, account)
        if rc != 0:
            self.fail(failure_message(err, 'The test run failed (exit status %d).' % rc), command=argv, run=run)
        result = dict(changed=bool(run['items']), command=argv, run=run, undo_record=None, undo_command=None,
                      linux_user=account.name)
        if self.module.check_mode or not run['items']:
            return result
        argv, rc, run, err = self.program.run_json(['--real'] + arguments, account)
        for line in err.splitlines():
            if line.startswith(UNDO_RECORD):
                result['undo_record'] = line[len(UNDO_RECORD):]
            elif line.startswith(UNDO_COMMAND):
                result['undo_command'] = line[len(UNDO_COMMAND):]
        result.update(changed=run['changed'], command=argv, run=run)
        if rc != 0:
            self.fail(failure_message(err, 'The real run failed (exit status %d).' % rc), **result)
        return result

    def clean_all(self):
        found, runs = [], []
        for account in accounts(self.module, self.module.params['users']):
            for installation in self.program.installations(account):
                found.append(installation)
                if installation['problem']:
                    self.module.warn('%s (%s) cannot be cleaned: %s'
                                     % (installation['folder'], account.name, installation['problem']))
                elif installation['traces']:
                    run = self.clean(installation_arguments(installation), account)
                    runs.append(run)
        return dict(changed=any(run['changed'] for run in runs), installations=found, runs=runs)

    def undo(self, record):
        """Puts back what the record's run removed, unless it was put back."""
        own = Account(None)
        if self.put_back_already(record, own):
            return dict(changed=False, put_back=[])
        if self.module.check_mode:
            if not os.path.isdir(record):
                self.fail('There is no undo record in %s.' % record)
            return dict(changed=True, put_back=[])
        argv, rc, out, err = self.program.run(['--undo', record], own)
        if rc != 0:
            self.fail(failure_message(err, 'quorel-clean --undo failed (exit status %d).' % rc), command=argv,
                      rc=rc, changed=rc == 1)
        return dict(changed=True, command=argv, put_back=out.splitlines())

    def put_back_already(self, record, account):
        """Whether --list-undo lists the record as put back."""
        argv, rc, out, err = self.program.run(['--list-undo'], account)
        if rc != 0:
            self.fail(failure_message(err, 'quorel-clean --list-undo failed'), command=argv, rc=rc)
        wanted = os.path.realpath(record)
        listed = None
        for line in out.splitlines():
            if not line.startswith(' '):
                listed = os.path.realpath(line)
            elif listed == wanted and line.endswith('; put back'):
                return True
        return False


def main():
    module = AnsibleModule(
        argument_spec=dict(
            prefix=dict(type='path'),
            drive=dict(type='path'),
            image=dict(type='path'),
            partition=dict(type='int'),
            user=dict(type='str'),
            all=dict(type='bool', default=False),
            users=dict(type='list', elements='str'),
            state=dict(type='str', choices=['absent'], default='absent'),
            undo=dict(type='path'),
            executable=dict(type='path', default='quorel-clean'),
        ),
        mutually_exclusive=[('prefix', 'drive', 'image', 'all', 'undo')],
        required_by=dict(partition='image'),
        supports_check_mode=True,
    )
    params = module.params
    if params['user'] and not (params['drive'] or params['image']):
        module.fail_json(msg='user names a profile of a Windows 9x drive; give drive or image too.')
    if params['users'] and not params['all']:
        module.fail_json(msg='users is for all: true.')

    cleanup = Cleanup(module)
    if params['undo']:
        result = cleanup.undo(params['undo'])
    elif params['all']:
        result = cleanup.clean_all()
        if module._diff:
            result['diff'] = dict(prepared=''.join(
                '%s (%s)\n%s' % (run['run']['machine']['folder'], run['linux_user'], report(run['run']))
                for run in result['runs']))
    else:
        result = cleanup.clean(machine_arguments(params), Account(None))
        del result['linux_user']
        if module._diff:
            result['diff'] = dict(prepared=report(result['run']))
    module.exit_json(**result)


if __name__ == '__main__':
    main()
