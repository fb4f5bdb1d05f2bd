# -*- coding: utf-8 -*-
# What the modules' documentation shares: the program they run, and the Linux
# users whose installations they look at.

from __future__ import absolute_import, division, print_function
__metaclass__ = type


class ModuleDocFragment(object):

    DOCUMENTATION = r'''
author:
  - Quorel Dev (@quorel)
requirements:
  - quorel-clean (the quorel-cleanup Debian package) on the host
  - setpriv (util-linux) when running as root for other users
options:
  users:
    description:
      - The Linux users whose installations to look at (in M(quorel.cleanup.quorel_clean), with I(all)).
        The module's own user runs the program with
        the task's environment (C(HOME), C(WINEPREFIX), C(XDG_STATE_HOME)...); any other user, only
        when the module runs as root, runs it as that user with the user's own home and environment,
        so that its undo records are the user's own.
      - Without it, the module's own user and, when it runs as root, every person's home (user ids
        1000 to 59999 with a home folder).
    type: list
    elements: str
  executable:
    description:
      - The program to run, a name looked for on C(PATH) or a path.
    type: path
    default: quorel-clean
'''
