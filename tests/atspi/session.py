"""Runs AT-SPI test files on a D-Bus session bus of their own
(dbus-run-session), with a runtime folder of their own for the accessibility
bus that the session bus starts, within a time limit. Afterwards it ends every
process that the run left behind: each carries this run's mark in its
environment (ATSPI_TEST_RUN, the run's folder, where the tests keep their
volumes too), the session bus, the accessibility bus and registry it
started, and any program a test forgot.

    session.py SECONDS TEST_FILE [CLASS.METHOD ...]
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

MARK = 'ATSPI_TEST_RUN'


def marked_processes(mark):
    """The ids of the processes whose environment holds this run's mark."""
    needle = ('%s=%s' % (MARK, mark)).encode()
    found = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open('/proc/%s/environ' % entry, 'rb') as f:
                if needle in f.read().split(b'\0'):
                    found.append(int(entry))
        except OSError:
            pass
    return found


def command_of(pid):
    try:
        with open('/proc/%d/cmdline' % pid, 'rb') as f:
            return f.read().split(b'\0')[0].decode(errors='replace')
    except OSError:
        return '?'


def end(pids, sig):
    for pid in pids:
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            pass


def main():
    seconds = float(sys.argv[1])
    test_file = os.path.abspath(sys.argv[2])
    names = sys.argv[3:]
    here = os.path.dirname(test_file)
    module = os.path.splitext(os.path.basename(test_file))[0]

    runtime = tempfile.mkdtemp(prefix='vorn-atspi-run-')
    os.chmod(runtime, 0o700)
    env = {k: v for k, v in os.environ.items() if k not in (
        'DBUS_SESSION_BUS_ADDRESS', 'AT_SPI_BUS_ADDRESS', 'DISPLAY', 'WAYLAND_DISPLAY',
        'NO_AT_BRIDGE', 'GTK_MODULES')}
    env.update({
        MARK: runtime,
        'XDG_RUNTIME_DIR': runtime,
        'PYTHONPATH': here + os.pathsep + env.get('PYTHONPATH', ''),
        'PYTHONDONTWRITEBYTECODE': '1',
        'PYTHONUNBUFFERED': '1',
    })
    targets = ['%s.%s' % (module, name) for name in names] or [module]
    # pyatspi calls Atspi's older names, each of which warns.
    command = ['dbus-run-session', '--', sys.executable, '-W', 'ignore::DeprecationWarning',
               '-m', 'unittest', '-v'] + targets
    child = subprocess.Popen(command, cwd=here, env=env, start_new_session=True)

    def stop(signum, _frame):
        end(marked_processes(runtime), signal.SIGKILL)
        sys.exit(128 + signum)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    try:
        status = child.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        print('atspi: the tests did not end within %g s; where they stand:' % seconds,
              flush=True)
        # The tests' module prints every thread's stack on SIGUSR1.
        for pid in marked_processes(runtime):
            try:
                with open('/proc/%d/cmdline' % pid, 'rb') as f:
                    if b'unittest' in f.read().split(b'\0'):
                        os.kill(pid, signal.SIGUSR1)
            except OSError:
                pass
        time.sleep(1)
        status = 1

    # The bus ends with dbus-run-session's child; what it started should
    # follow it. Whatever is left is ended, politely first.
    left = marked_processes(runtime)
    if left:
        print('atspi: ending what the run left: %s' % ', '.join(
            '%d %s' % (pid, command_of(pid)) for pid in left), flush=True)
        end(left, signal.SIGTERM)
        deadline = time.monotonic() + 3
        while marked_processes(runtime) and time.monotonic() < deadline:
            time.sleep(0.05)
        end(marked_processes(runtime), signal.SIGKILL)
    if child.poll() is None:
        child.wait()
    shutil.rmtree(runtime, ignore_errors=True)
    return status


if __name__ == '__main__':
    sys.exit(main())
