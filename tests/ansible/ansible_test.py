#!/usr/bin/python3
"""The quorel.cleanup collection driven by ansible-playbook, as a fleet admin
drives it: four hosts on this machine, each with a home of its own holding
prefixes of different managers, and a Windows 9x drive. Three are reached
by the local connection, the fourth by SSH through an sshd of our own on
127.0.0.1 (its host key, configuration and authorized key in the test's
folder), stopped at the end.

The role runs in check mode (the test run: what would be removed, nothing
changed), then for real (undo records kept), then again (nothing changed);
then one host's runs are put back and the check mode finds on it what it
found at first. Everything lives in one temporary folder, removed at the end.

Usage: ansible_test.py QUOREL_CLEAN CREG_ADD_TRACES
Exits with 77 (skipped) where ansible-playbook or sshd is missing.
"""

import hashlib
import json
import os
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HERE = os.path.join(SOURCE, 'tests', 'ansible')
COLLECTIONS = os.path.join(SOURCE, 'ansible')
SSHD = '/usr/sbin/sshd'
PRIVILEGE_SEPARATION = '/run/sshd'

# Each host: its Wine prefixes (folder in its home, and the bottle's or
# prefix's own files where a manager needs them), whether they and its drive
# hold traces, and its connection.
HOSTS = {
    'wine-and-bottles': dict(prefixes=['.wine', '.local/share/bottles/bottles/Office'], traces=True),
    'lutris-and-winetricks': dict(prefixes=['Games/quorel-phone', '.local/share/wineprefixes/phone'], traces=True),
    'clean': dict(prefixes=['.PlayOnLinux/wineprefix/Clean'], traces=False),
    'heroic-over-ssh': dict(prefixes=['Games/Heroic/Prefixes/Quorel'], traces=True, ssh=True),
}
KINDS = {'.wine': 'wine', '.local/share/bottles/bottles/Office': 'bottles', 'Games/quorel-phone': 'lutris',
         '.local/share/wineprefixes/phone': 'winetricks', '.PlayOnLinux/wineprefix/Clean': 'playonlinux',
         'Games/Heroic/Prefixes/Quorel': 'heroic'}
PUT_BACK = 'wine-and-bottles'

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAILED: ' + what, flush=True)


def run(argv, **kwargs):
    return subprocess.run(argv, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kwargs)


class Machines:
    """The homes and drives of the hosts, in the test's folder."""

    def __init__(self, folder, creg_add_traces):
        self.folder = folder
        self.creg_add_traces = creg_add_traces

    def home(self, host):
        return os.path.join(self.folder, host, 'home')

    def drive(self, host):
        return os.path.join(self.folder, host, 'drive')

    def make(self, host, layout):
        home = self.home(host)
        os.makedirs(home)
        # The demo prefix puts its menu entries in the home it is given.
        environment = {k: v for k, v in os.environ.items() if k not in ('XDG_DATA_HOME', 'XDG_CONFIG_HOME')}
        environment.update(HOME=home, CREG_ADD_TRACES=self.creg_add_traces)
        for prefix in layout['prefixes']:
            folder = os.path.join(home, prefix)
            if layout['traces']:
                run([os.path.join(SOURCE, 'scripts', 'make-demo-prefix'), folder], env=environment)
            else:
                os.makedirs(os.path.join(folder, 'drive_c'))
                for name in ('system.reg', 'user.reg'):
                    shutil.copy(os.path.join(SOURCE, 'tests', 'data', 'wine-prefix', name), folder)
        if layout['prefixes'][0].startswith('.local/share/bottles'):
            with open(os.path.join(home, layout['prefixes'][0], 'bottle.yml'), 'w') as bottle:
                bottle.write('Name: Office\nRunner: wine\n')
        if layout['traces']:
            run([os.path.join(SOURCE, 'scripts', 'make-demo-drive'), self.drive(host)], env=environment)
        else:
            windows = os.path.join(self.drive(host), 'WINDOWS')
            os.makedirs(windows)
            for name in ('SYSTEM.DAT', 'USER.DAT'):
                shutil.copy(os.path.join(SOURCE, 'tests', 'data', 'win9x', name), windows)

    def snapshot(self, host):
        """Every file and folder of the host's home and drive with its bytes' hash."""
        found = {}
        for top in (self.home(host), self.drive(host)):
            for folder, subfolders, files in os.walk(top):
                for name in subfolders:
                    found[os.path.join(folder, name)] = 'folder'
                for name in files:
                    path = os.path.join(folder, name)
                    with open(path, 'rb') as content:
                        found[path] = hashlib.sha256(content.read()).hexdigest()
        return found

    def records(self, host):
        folder = os.path.join(self.home(host), '.local', 'state', 'quorel-cleanup')
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


class Sshd:
    """An sshd of our own on 127.0.0.1 and a free port, for the user running
    the test, with a key pair made for the occasion."""

    def __init__(self, folder):
        self.folder = os.path.join(folder, 'ssh')
        os.makedirs(self.folder, mode=0o700)
        self.process = None
        self.made_privilege_separation = False
        self.port = None

    def path(self, name):
        return os.path.join(self.folder, name)

    def start(self):
        for key in ('host_key', 'client_key'):
            run(['ssh-keygen', '-q', '-t', 'ed25519', '-N', '', '-C', key, '-f', self.path(key)])
        shutil.copy(self.path('client_key.pub'), self.path('authorized_keys'))
        with socket.socket() as probe:
            probe.bind(('127.0.0.1', 0))
            self.port = probe.getsockname()[1]
        with open(self.path('host_key.pub')) as host_key, open(self.path('known_hosts'), 'w') as known:
            known.write('[127.0.0.1]:%d %s' % (self.port, host_key.read()))
        with open(self.path('sshd_config'), 'w') as config:
            config.write('\n'.join([
                'ListenAddress 127.0.0.1', 'Port %d' % self.port, 'HostKey ' + self.path('host_key'),
                'AuthorizedKeysFile ' + self.path('authorized_keys'), 'PidFile ' + self.path('sshd.pid'),
                'PasswordAuthentication no', 'KbdInteractiveAuthentication no', 'UsePAM no',
                'PermitRootLogin prohibit-password', 'AllowUsers ' + pwd.getpwuid(os.geteuid()).pw_name,
                # The key lies in this test's private folder, below /tmp.
                'StrictModes no', 'Subsystem sftp internal-sftp', 'LogLevel ERROR',
                # Sessions without a terminal leave no login records (wtmp, lastlog).
                'PermitTTY no', 'PrintMotd no', 'PrintLastLog no', '']))
        # sshd started by root needs its empty privilege separation folder,
        # which Debian's service makes at boot; where no service ran, it is
        # made here, and removed at the end.
        if os.geteuid() == 0 and not os.path.isdir(PRIVILEGE_SEPARATION):
            os.mkdir(PRIVILEGE_SEPARATION, 0o755)
            self.made_privilege_separation = True
        self.process = subprocess.Popen([SSHD, '-D', '-e', '-f', self.path('sshd_config')],
                                        stderr=open(self.path('sshd.log'), 'w'))
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and self.process.poll() is None:
            try:
                socket.create_connection(('127.0.0.1', self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.1)
        raise RuntimeError('sshd did not start: ' + open(self.path('sshd.log')).read())

    def host_variables(self):
        return dict(
            ansible_connection='ssh', ansible_host='127.0.0.1', ansible_port=self.port,
            ansible_user=pwd.getpwuid(os.geteuid()).pw_name,
            ansible_ssh_private_key_file=self.path('client_key'),
            ansible_ssh_args='-F /dev/null -o ControlMaster=no -o IdentitiesOnly=yes -o BatchMode=yes '
                             '-o StrictHostKeyChecking=yes -o UserKnownHostsFile=' + self.path('known_hosts'))

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=20)
        if self.made_privilege_separation:
            os.rmdir(PRIVILEGE_SEPARATION)


class Playbooks:
    """ansible-playbook on the inventory, with its JSON report."""

    def __init__(self, folder, inventory):
        self.inventory = inventory
        state = os.path.join(folder, 'ansible')
        self.environment = {k: v for k, v in os.environ.items()
                            if k not in ('XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_STATE_HOME', 'WINEPREFIX')
                            and not k.startswith('ANSIBLE_')}
        self.environment.update(
            ANSIBLE_COLLECTIONS_PATH=COLLECTIONS, ANSIBLE_HOME=state, ANSIBLE_LOCAL_TEMP=state + '/tmp',
            ANSIBLE_REMOTE_TEMP=state + '/remote-tmp', ANSIBLE_SSH_CONTROL_PATH_DIR=state + '/cp',
            ANSIBLE_STDOUT_CALLBACK='results_json',
            ANSIBLE_CALLBACK_PLUGINS=os.path.join(HERE, 'callback_plugins'),
            ANSIBLE_NOCOLOR='1', ANSIBLE_RETRY_FILES_ENABLED='0', ANSIBLE_PIPELINING='1',
            ANSIBLE_CONFIG=os.path.join(folder, 'ansible.cfg'))
        # No configuration file of the machine's or the user's.
        open(self.environment['ANSIBLE_CONFIG'], 'w', encoding='utf-8').close()

    def run(self, playbook, *options):
        started = time.monotonic()
        argv = ['ansible-playbook', '-i', self.inventory, os.path.join(HERE, playbook)] + list(options)
        finished = subprocess.run(argv, env=self.environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  check=False, text=True, cwd=os.path.dirname(self.inventory), timeout=600)
        try:
            report = json.loads(finished.stdout)
        except ValueError as error:
            raise RuntimeError('%s printed no JSON:\n%s\n%s'
                               % (' '.join(argv), finished.stdout, finished.stderr)) from error
        print('%s: %.1f s' % (' '.join([playbook] + list(options)), time.monotonic() - started), flush=True)
        return Report(report, ' '.join([playbook] + list(options)))


class Report:
    """One ansible-playbook run: each task's result by host."""

    def __init__(self, report, name):
        self.report = report
        self.name = name

    def result(self, task, host):
        for play in self.report['plays']:
            for entry in play['tasks']:
                # A role's tasks are named "ROLE : NAME".
                if entry['task']['name'].split(' : ')[-1] == task and host in entry['hosts']:
                    return entry['hosts'][host]
        raise KeyError('%s: no task "%s" on %s' % (self.name, task, host))

    def no_failures(self):
        for host, stats in self.report['stats'].items():
            check(stats['failures'] == 0 and stats['unreachable'] == 0,
                  '%s: %s failed: %s' % (self.name, host, json.dumps(self.report)[:4000]))


def role_runs(report, host):
    """The runs the role made on the host: every installation found, and the drives named."""
    return (report.result('Clean every installation found with traces', host)['runs']
            + report.result('Clean the Windows 9x drives named', host)['results'])


def cleaned(report, host):
    """Whether the role's runs removed something on the host, or would."""
    return any(run['changed'] for run in role_runs(report, host))


def items_by_machine(report, host):
    """What each run of the role names, by machine folder: (kind, path) pairs."""
    return {run['run']['machine']['folder']: sorted((i['kind'], i['path']) for i in run['run']['items'])
            for run in role_runs(report, host)}


def nobody_runs(program):
    """Whether the module, as root, can run the program as the user nobody
    (a build below a private folder is out of nobody's reach)."""
    return os.geteuid() == 0 and subprocess.run(
        ['setpriv', '--reuid=nobody', '--regid=nogroup', '--clear-groups', '--', 'test', '-x', program],
        check=False).returncode == 0


def main():
    quorel_clean, creg_add_traces = sys.argv[1], sys.argv[2]
    if shutil.which('ansible-playbook') is None or not os.access(SSHD, os.X_OK):
        print('ansible-playbook or sshd is not installed (scripts/install-deps installs them)')
        return 77
    folder = tempfile.mkdtemp(prefix='quorel-ansible-')
    sshd = Sshd(folder)
    try:
        machines = Machines(folder, creg_add_traces)
        hosts = {}
        for host, layout in HOSTS.items():
            machines.make(host, layout)
            hosts[host] = dict(quorel_home=machines.home(host),
                               quorel_cleanup_drives=[dict(drive=machines.drive(host))])
            if not layout.get('ssh'):
                hosts[host]['ansible_connection'] = 'local'
        sshd.start()
        for host, layout in HOSTS.items():
            if layout.get('ssh'):
                hosts[host].update(sshd.host_variables())
        inventory = os.path.join(folder, 'inventory.json')
        with open(inventory, 'w', encoding='utf-8') as out:
            json.dump({'all': {'hosts': hosts, 'vars': dict(
                ansible_python_interpreter='/usr/bin/python3', quorel_cleanup_executable=quorel_clean,
                quorel_cleanup_users=[pwd.getpwuid(os.geteuid()).pw_name])}}, out)
        playbooks = Playbooks(folder, inventory)
        before = {host: machines.snapshot(host) for host in HOSTS}

        # Check mode: the test run, changed where traces are, nothing touched.
        first = playbooks.run('clean.yml', '--check', '--diff')
        first.no_failures()
        for host, layout in HOSTS.items():
            check(cleaned(first, host) == layout['traces'], 'check mode: changed on %s' % host)
            check(machines.snapshot(host) == before[host], 'check mode changed nothing on ' + host)
            found = first.result('Keep the installations found as facts', host)['ansible_facts']['quorel_installations']
            check(sorted(i['kind'] for i in found) == sorted(KINDS[p] for p in layout['prefixes']),
                  'the installations of %s are facts: %s' % (host, found))
            # Each prefix with traces is run, and the drive named whatever it holds.
            items = items_by_machine(first, host)
            runs = (len(layout['prefixes']) if layout['traces'] else 0) + 1
            check(all(items.values()) == layout['traces'] and len(items) == runs,
                  'check mode on %s names what would be removed: %s' % (host, list(items)))
        diff = first.result('Clean every installation found with traces', PUT_BACK)['diff']['prepared']
        check('key: HKEY_CURRENT_USER\\Software\\Quorel\n' in diff, 'the diff shows the report: ' + diff[:300])

        # The real run: removed, each run's undo record kept.
        real = playbooks.run('clean.yml')
        real.no_failures()
        for host, layout in HOSTS.items():
            check(cleaned(real, host) == layout['traces'], 'real run: changed on %s' % host)
            runs = real.result('Keep the runs and their undo records as facts', host)['ansible_facts']
            runs = [r for r in runs['quorel_cleanup_runs'] if r['changed']]
            check(len(runs) == (1 + len(layout['prefixes']) if layout['traces'] else 0)
                  and all(r['run']['mode'] == 'real' and os.path.isdir(r['undo_record']) for r in runs),
                  'the real runs on %s keep undo records' % host)
            check(len(machines.records(host)) == len(runs), 'one undo record a run on ' + host)
        records = {host: machines.records(host) for host in HOSTS}

        # Again: nothing left to remove, no new record.
        again = playbooks.run('clean.yml')
        again.no_failures()
        for host in HOSTS:
            check(not cleaned(again, host), 'a second real run changes nothing on ' + host)
            check(machines.records(host) == records[host], 'a second real run keeps no record on ' + host)

        # One host put back (twice: the second changes nothing); then check
        # mode finds on it what it found at first, and nothing elsewhere; and
        # failures carry the program's message.
        fail_on = ['clean']
        last = playbooks.run('undo.yml', '--diff', '-e', 'put_back=' + PUT_BACK, '-e', 'fail_on=' + ':'.join(fail_on),
                             '-e', 'as_root=%s' % nobody_runs(quorel_clean))
        last.no_failures()
        put_back = last.result('Put back what each run removed', PUT_BACK)
        check(put_back['changed'] and len(put_back['results']) == len(records[PUT_BACK]), 'undo puts back each run')
        check(not last.result('Put them back again', PUT_BACK)['changed'], 'a second undo changes nothing')
        for host in HOSTS:
            check(cleaned(last, host) == (host == PUT_BACK), 'after the undo: changed on ' + host)
        check(items_by_machine(last, PUT_BACK) == items_by_machine(first, PUT_BACK),
              'the undo brought back what the check mode named at first')
        for host in fail_on:
            if nobody_runs(quorel_clean):
                result = last.result('List the installations of another user', host)
                check(result['installations'] == [], 'run as nobody, the list has none of the task\'s home: %s'
                      % result['installations'])
            result = last.result('Clean a folder that holds no Windows 9x drive', host)
            check(result.get('failed') and 'is not a Windows 9x installation' in result['msg'],
                  'a refused run fails with its message: %s' % result.get('msg'))
            result = last.result('Clean with a program that is not there', host)
            check(result.get('failed') and result['msg'].startswith('quorel-clean is not installed on this host'),
                  'a host without the program fails clearly: %s' % result.get('msg'))
            result = last.result('Put back a record that is not there', host)
            check(result.get('failed') and result['msg'].startswith('quorel-clean: '),
                  'a missing record fails with the message of quorel-clean --undo: %s' % result.get('msg'))
    finally:
        sshd.stop()
        shutil.rmtree(folder)
    if failures:
        print('%d checks failed' % len(failures))
        return 1
    print('all checks passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
