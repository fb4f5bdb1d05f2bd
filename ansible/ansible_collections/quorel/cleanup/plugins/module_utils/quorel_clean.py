# -*- coding: utf-8 -*-
# What the modules of this collection share: quorel-clean found on the host,
# run as a Linux user with an argument list (never a shell), its JSON read,
# and the Linux users whose installations a module looks at.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os
import pwd

# The people of a Debian system: the user ids adduser gives them
# (UID_MIN and UID_MAX of /etc/login.defs).
FIRST_PERSON_UID = 1000
LAST_PERSON_UID = 59999

UNDO_RECORD = 'Undo record: '
UNDO_COMMAND = 'To put back what this run removed: '


class Account:
    """A Linux user a run is made for. The module's own user runs the program
    with the module's environment (HOME, XDG_STATE_HOME... as the task set
    them); another user runs it as that user, with the environment a login
    gives (its own home)."""

    def __init__(self, name, switch_to=None):
        self.name = name
        self.switch_to = switch_to  # a pwd entry, or None for the module's own user


def accounts(module, names):
    """The users named; without names, every person's home and root's when the
    module runs as root, else the module's own user."""
    own = pwd.getpwuid(os.geteuid()).pw_name
    if not names:
        found = [Account(own)]
        if os.geteuid() == 0:
            for entry in sorted(pwd.getpwall(), key=lambda e: e.pw_uid):
                if (FIRST_PERSON_UID <= entry.pw_uid <= LAST_PERSON_UID and entry.pw_name != own
                        and os.path.isdir(entry.pw_dir)):
                    found.append(Account(entry.pw_name, entry))
        return found
    found = []
    for name in names:
        try:
            entry = pwd.getpwnam(name)
        except KeyError:
            module.fail_json(msg='There is no user %s on this host.' % name)
        if entry.pw_uid == os.geteuid():
            found.append(Account(name))
        elif os.geteuid() != 0:
            module.fail_json(msg='Only root runs quorel-clean for another user (%s); run the task as root '
                                 '(become: true) or as that user.' % name)
        else:
            found.append(Account(name, entry))
    return found


class QuorelClean:
    """quorel-clean on this host."""

    def __init__(self, module):
        self.module = module
        executable = module.params['executable']
        self.program = module.get_bin_path(executable)
        if self.program is None:
            module.fail_json(msg='quorel-clean is not installed on this host: %s was not found. Install the '
                                 'quorel-cleanup package, or name the program with the executable option.'
                                 % executable)
        self.setpriv = None

    def command(self, arguments, account):
        """The argument list that runs the program with the arguments for the account."""
        if account.switch_to is None:
            return [self.program] + arguments
        if self.setpriv is None:
            self.setpriv = self.module.get_bin_path('setpriv', required=True)
        entry = account.switch_to
        return [self.setpriv, '--reuid=%d' % entry.pw_uid, '--regid=%d' % entry.pw_gid, '--init-groups',
                '--reset-env', '--', self.program] + arguments

    def run(self, arguments, account):
        """Runs it; returns (argv, exit status, stdout, stderr)."""
        argv = self.command(arguments, account)
        # A folder's name is passed as it is: no "~" or "$" in it is expanded.
        # The other user may not enter the module's working folder.
        rc, out, err = self.module.run_command(argv, expand_user_and_vars=False, cwd='/')
        return argv, rc, out, err

    def run_json(self, arguments, account):
        """Runs it with --json; returns (argv, exit status, document, stderr).
        Fails the module when no document came (the program refused its
        arguments)."""
        argv, rc, out, err = self.run(arguments + ['--json'], account)
        try:
            document = json.loads(out)
        except ValueError:
            self.module.fail_json(msg=failure_message(err, 'quorel-clean printed no JSON'), cmd=argv, rc=rc,
                                  stdout=out, stderr=err)
        return argv, rc, document, err

    def installations(self, account):
        """What --list finds for the account, each with the user's name."""
        argv, rc, document, err = self.run_json(['--list'], account)
        if rc != 0:
            self.module.fail_json(msg=failure_message(err, 'quorel-clean --list failed'), cmd=argv, rc=rc,
                                  stderr=err)
        found = document['installations']
        for installation in found:
            installation['linux_user'] = account.name
        return found


def failure_message(stderr, fallback):
    """The program's own words: its error lines without the usage text that
    follows a refused argument, else the fallback."""
    lines = []
    for line in stderr.splitlines():
        if line.startswith('Usage: '):
            break
        if line.strip():
            lines.append(line)
    return '\n'.join(lines) if lines else fallback
