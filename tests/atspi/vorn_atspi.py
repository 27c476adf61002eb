"""The program as an assistive technology meets it: started on a test boot
volume and the headless screen, found on the AT-SPI registry's desktop of the
session bus that session.py gave this process, and driven through a real
AT-SPI client (pyatspi). The program's remote control is used only to read
what the program itself shows, to check what AT-SPI says against it. Every
wait is bounded and names what it waited for when it runs out.
"""

import faulthandler
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

SOURCE_DIR = os.environ['VORN_SOURCE_DIR']
BINARY_DIR = os.environ['VORN_BINARY_DIR']

APPLICATION = 'Vorn Package Manager'
TOOLKIT = 'Vorn'
MAIN_TITLE = 'Vorn Package Manager'

# Seconds: the program's start up to its main window, the registry showing
# the application, and any one change that a test waits for. Changes came
# within 3 s with the layer's tests run three times over at once; the bound
# leaves room for a machine running every layer at once.
START_SECONDS = 30
CHANGE_SECONDS = 20

# A D-Bus call to the program that hangs fails within this many ms.
Atspi.set_timeout(5000, 20000)
# session.py asks where a run that overstays its time stands.
faulthandler.register(signal.SIGUSR1, all_threads=True)


# --- Waiting ---------------------------------------------------------------

def pump():
    """Dispatches what the AT-SPI connection has received: events reach the
    listeners only from here."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_until(condition, what, seconds=CHANGE_SECONDS):
    """Calls condition (pumping events between calls) until it returns a true
    value, and returns that value; fails naming what when seconds pass. An
    exception from condition counts as not yet, and the last one is named."""
    deadline = time.monotonic() + seconds
    last_error = None
    while True:
        pump()
        try:
            value = condition()
            if value:
                return value
        except (GLib.Error, RuntimeError, LookupError, AttributeError) as error:
            last_error = error
        if time.monotonic() > deadline:
            message = 'not within %g s: %s' % (seconds, what)
            if last_error is not None:
                message += ' (last error: %s)' % last_error
            raise AssertionError(message)
        time.sleep(0.02)


# --- The remote control ----------------------------------------------------

def quote(word):
    """A word of a remote control request: in double quotes when it holds a
    space, a quote or a backslash."""
    word = str(word)
    if word and not any(c in word for c in ' "\\'):
        return word
    return '"' + word.replace('\\', '\\\\').replace('"', '\\"') + '"'


class Remote:
    """The program's remote control: one request, one JSON answer."""

    def __init__(self, path):
        self.path = path

    def send(self, *words, seconds=30):
        request = ' '.join(quote(w) for w in words) + '\n'
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
            connection.settimeout(seconds)
            connection.connect(self.path)
            connection.sendall(request.encode())
            answer = b''
            while b'\n' not in answer:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                answer += chunk
        line = answer.split(b'\n', 1)[0]
        if not line:
            raise RuntimeError('no answer from the remote control to %r' % request.strip())
        return json.loads(line)

    def windows(self):
        return self.send('windows')['windows']

    def window_id(self, title):
        """The id of the shown window of that title, or None."""
        for window in self.windows():
            if window['title'] == title and window['shown']:
                return window['id']
        return None

    def idle(self, ms=10000):
        return self.send('idle', ms)['idle']

    def list(self, window):
        return self.send('list', window)

    def views(self, window):
        return self.send('views', window)['views']

    def menus(self, window):
        return self.send('menus', window)['menus']


def walk_views(views):
    """Every view of a views answer, depth first."""
    for view in views:
        yield view
        yield from walk_views(view.get('children', []))


def view_named(views, name):
    for view in walk_views(views):
        if view.get('name') == name:
            return view
    raise LookupError('no view named %r in the remote control\'s views' % name)


# --- Boot volumes ----------------------------------------------------------

def run_tool(what, argv, env=None, cwd=None):
    """Runs a tool of the volume to its end; fails with its output when it
    fails."""
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120,
                            check=False, env=env, cwd=cwd)
    if result.returncode != 0:
        raise AssertionError('%s failed:\n%s' % (what, result.stdout.decode(errors='replace')))


class Volume:
    """A boot volume in a temporary folder: a fresh one laid out by
    tools/install-volume, for a package tree written by hand, or the demo
    volume (tools/demo-volume) after its first install and a CVS Get, as a
    user's first session leaves it."""

    def __init__(self, scratch, demo=False):
        self.root = os.path.join(scratch, 'boot')
        if not demo:
            run_tool('tools/install-volume',
                     [os.path.join(SOURCE_DIR, 'tools', 'install-volume'), self.root])
            return
        run_tool('tools/demo-volume', [os.path.join(SOURCE_DIR, 'tools', 'demo-volume'), self.root])
        env = dict(os.environ, VORN_BOOT_VOLUME=self.root)
        run_tool('the first install', ['perl', 'vorn/scripts/firstinstall.pl', 'CLOSE'], env,
                 self.root)
        run_tool('CVS Get', ['sh', 'vorn/servers/0/get.sh', 'anoncvs', 'CLOSE'], env, self.root)

    def host(self, path):
        """The host path of a /boot/... path."""
        assert path.startswith('/boot/')
        return os.path.join(self.root, path[len('/boot/'):])

    def write(self, path, text=''):
        host = self.host(path)
        os.makedirs(os.path.dirname(host), exist_ok=True)
        with open(host, 'w', encoding='utf-8') as f:
            f.write(text)

    def add_checkout(self):
        """The CVS bookkeeping folders the start-up looks for."""
        for module in ('packages', 'scripts', 'servers'):
            os.makedirs(self.host('/boot/vorn/%s/CVS' % module), exist_ok=True)

    def add_version(self, category, sub_category, app, version, fields, notes=None):
        """A version folder with a description file of those fields, in
        their order, and, when given, its notes."""
        folder = '/boot/vorn/packages/%s/%s/%s/%s' % (category, sub_category, app, version)
        info = 'PARSER_VERSION = 1.0\n' + ''.join('%s = %s\n' % kv for kv in fields)
        self.write(folder + '/info', info)
        if notes is not None:
            self.write(folder + '/notes', notes)


# The notes of Webby 1.0: more lines than its notes view shows, so that
# their scroll bar has a range.
NOTES = 'Webby 1.0\n\n' + ''.join('Line %d of the notes.\n' % n for n in range(1, 41))


def small_tree(volume):
    """The tree most tests use: two categories, one application with two
    versions (the first with notes, people and a binary on disk), one more
    with one version."""
    volume.add_checkout()
    url = 'http://example.com/pub/'
    volume.add_version('net', 'web', 'webby', '1.0', [
        ('PACKAGE_DISPLAY_NAME', 'Webby'),
        ('PACKAGE_LICENSE', 'FREE'),
        ('AUTHOR_NAME', 'Ann Author'),
        ('AUTHOR_EMAIL', 'ann@example.com'),
        ('AUTHOR_URL', 'http://example.com/~ann/'),
        ('X86_BIN_URL', url + 'webby-1.0.zip'),
    ], notes=NOTES)
    volume.write('/boot/vorn/distfiles/net/web/webby/webby-1.0.zip', 'zip')
    volume.add_version('net', 'web', 'webby', '1.1', [
        ('PACKAGE_DISPLAY_NAME', 'Webby'),
        ('X86_SRC_URL', url + 'webby-1.1-src.zip'),
    ])
    volume.add_version('graphics', 'viewers', 'glance', '2.0', [
        ('PACKAGE_DISPLAY_NAME', 'Glance'),
        ('PACKAGE_LICENSE', 'SHARE'),
    ])


# --- The program -----------------------------------------------------------

class Program:
    """The real program (the build's VornManager) on the headless screen with
    its remote control, in a process group of its own that stop() ends."""

    def __init__(self, scratch, volume, display=None):
        self.folder = os.path.join(scratch, 'program')
        os.makedirs(self.folder, mode=0o700)
        self.socket_path = os.path.join(self.folder, 'control.sock')
        self.log_path = os.path.join(self.folder, 'stdout')
        self.error_path = os.path.join(self.folder, 'stderr')
        # A desktop of its own: no preferred programs for mail, web or FTP,
        # and the single-launch registration beside the socket.
        desktop = os.path.join(scratch, 'desktop')
        for sub in ('home', 'config', 'data', 'cache'):
            os.makedirs(os.path.join(desktop, sub), exist_ok=True)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith('VORN_') and k not in (
                   'DISPLAY', 'WAYLAND_DISPLAY', 'NO_AT_BRIDGE', 'GTK_MODULES')}
        env.update({
            'VORN_BOOT_VOLUME': volume.root,
            'VORN_DISPLAY': 'headless',
            'VORN_DISPLAY_CONTROL': self.socket_path,
            'FONTCONFIG_FILE': os.path.join(SOURCE_DIR, 'tests', 'fonts.conf'),
            'XDG_RUNTIME_DIR': self.folder,
            'HOME': os.path.join(desktop, 'home'),
            'XDG_CONFIG_HOME': os.path.join(desktop, 'config'),
            'XDG_CONFIG_DIRS': os.path.join(desktop, 'config'),
            'XDG_DATA_HOME': os.path.join(desktop, 'data'),
            'XDG_DATA_DIRS': os.path.join(desktop, 'data'),
            'XDG_CACHE_HOME': os.path.join(desktop, 'cache'),
        })
        if display:
            # The real screen on that X server instead of the headless one.
            del env['VORN_DISPLAY']
            env['DISPLAY'] = display
        executable = os.path.join(BINARY_DIR, 'VornManager')
        with open(self.log_path, 'wb') as out, open(self.error_path, 'wb') as err:
            self.process = subprocess.Popen([executable], stdin=subprocess.DEVNULL, stdout=out,
                                            stderr=err, env=env, start_new_session=True)
        self.remote = Remote(self.socket_path)

    @property
    def pid(self):
        return self.process.pid

    def running(self):
        return self.process.poll() is None

    def wait_for_window(self, title, seconds=START_SECONDS):
        """The remote control's id of the shown window of that title."""
        def shown():
            if not self.running():
                raise AssertionError('the program ended (status %s) before a window %r showed'
                                     % (self.process.returncode, title))
            if not os.path.exists(self.socket_path):
                return None
            try:
                return self.remote.window_id(title)
            except OSError:
                return None
        return wait_until(shown, 'the program shows a window titled %r' % title, seconds)

    def stop(self):
        """Ends the program and everything it started in its group, which
        may outlive it."""
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait(timeout=10)

    def output(self):
        def read(path):
            try:
                with open(path, encoding='utf-8', errors='replace') as f:
                    return f.read()
            except OSError:
                return ''
        return read(self.log_path), read(self.error_path)


# --- Reading AT-SPI --------------------------------------------------------

def states(accessible):
    """The names of the accessible's states ('focused', 'sensitive', ...),
    as the program gives them now."""
    accessible.clearCache()
    return {state.value_nick for state in accessible.getState().getStates()}


def children(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def descendants(accessible, into_tables=False):
    """Every accessible below this one, depth first; the cells of tables
    only when into_tables (a list has many)."""
    for child in children(accessible):
        if child is None:
            continue
        yield child
        if into_tables or child.getRoleName() not in ('table', 'tree table'):
            yield from descendants(child, into_tables)


def describe(accessible, depth=0, limit=4):
    """The accessible's tree as indented 'role "name"' lines, for messages."""
    try:
        line = '  ' * depth + '%s "%s"' % (accessible.getRoleName(), accessible.name)
    except GLib.Error as error:
        return '  ' * depth + '(gone: %s)' % error
    lines = [line]
    if depth < limit and accessible.getRoleName() not in ('table', 'tree table'):
        for child in children(accessible):
            if child is not None:
                lines.append(describe(child, depth + 1, limit))
    return '\n'.join(lines)


def find(accessible, role, name=None, into_tables=False):
    """The first accessible below this one of that role (and name, when
    given), or None."""
    for child in descendants(accessible, into_tables):
        if child.getRoleName() == role and (name is None or child.name == name):
            return child
    return None


def find_all(accessible, role, into_tables=False):
    return [child for child in descendants(accessible, into_tables)
            if child.getRoleName() == role]


def action_names(accessible):
    action = accessible.queryAction()
    return [action.getName(i) for i in range(action.nActions)]


def do_action(accessible, name):
    """Does the accessible's action of that name; fails naming the actions
    it has when it has no such one."""
    try:
        action = accessible.queryAction()
    except NotImplementedError:
        raise AssertionError('%s "%s" has no Action interface'
                             % (accessible.getRoleName(), accessible.name))
    names = [action.getName(i) for i in range(action.nActions)]
    if name not in names:
        raise AssertionError('%s "%s" has no action %r, only %r'
                             % (accessible.getRoleName(), accessible.name, name, names))
    if not action.doAction(names.index(name)):
        raise AssertionError('%s "%s": doAction(%r) answered false'
                             % (accessible.getRoleName(), accessible.name, name))


def shortcut_of(binding):
    """The command-key character of an action's key binding, '' for none.
    A binding is 'mnemonic;sequence;shortcut' or the shortcut alone, the
    shortcut as '<Control>q' (or 'Ctrl+Q')."""
    if not binding:
        return ''
    shortcut = binding.split(';')[-1]
    for prefix in ('<Control>', '<Primary>', 'Ctrl+', 'Control+'):
        if shortcut.startswith(prefix) and len(shortcut) == len(prefix) + 1:
            return shortcut[-1].upper()
    raise AssertionError('a key binding that is not a command-key shortcut: %r' % binding)


class Heard:
    """One event as it arrived: its type, its source and its details. The
    source's role and name are asked for when first wanted, since each is a
    call to the program, which a busy window answers slowly."""

    def __init__(self, event):
        self.type = event.type
        self.source = event.source
        self.detail1 = event.detail1
        self.detail2 = event.detail2
        # The accessible an event names besides its source (the new
        # active descendant, the child added), or None.
        self.any_data = event.any_data if isinstance(event.any_data, Atspi.Accessible) else None
        self._described = None

    def _describe(self):
        if self._described is None:
            try:
                self._described = (self.source.getRoleName(), self.source.name)
            except GLib.Error:
                self._described = ('?', '?')
        return self._described

    @property
    def role(self):
        return self._describe()[0]

    @property
    def name(self):
        return self._describe()[1]

    def __repr__(self):
        return '%s(%s "%s", %d, %d)' % (self.type, self.role, self.name, self.detail1,
                                        self.detail2)


class Events:
    """The events of the given kinds that arrive while it listens."""

    def __init__(self, app, *kinds):
        self.kinds = kinds
        self.heard = []
        pyatspi.Registry.registerEventListener(self._hear, *kinds)
        # The program sends only the events someone listens for. The
        # registry tells it of this listener before it answers the
        # registration, so a call to the program made now reaches it after
        # the registry's word, and its answer says it has heard that.
        app.get_name()

    def _hear(self, event):
        self.heard.append(Heard(event))

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._hear, *self.kinds)

    def clear(self):
        pump()
        self.heard = []

    def wait_for(self, what, match, seconds=CHANGE_SECONDS):
        """The first event heard that match(Heard) accepts; fails listing
        every event heard when none comes."""
        def found():
            for event in self.heard:
                if match(event):
                    return event
            return None
        try:
            return wait_until(found, what, seconds)
        except AssertionError as error:
            raise AssertionError('%s; heard: %s' % (error, self.heard or 'nothing')) from None


def find_application(pid, seconds=START_SECONDS):
    """The program's application on the registry's desktop, found by its
    name and process id."""
    seen = []
    # libatspi reads the states of an object whose children it caches from
    # inside its dispatch of an event that changes them (the desktop's,
    # when an application comes or goes), and a read from there while a
    # call of ours waits for its answer never returns. Read once, the
    # desktop's states stay in its cache (see below).
    pyatspi.Registry.getDesktop(0).getState()

    def application():
        desktop = pyatspi.Registry.getDesktop(0)
        seen.clear()
        for app in children(desktop):
            if app is None:
                continue
            seen.append('%s (pid %s)' % (app.name, app.get_process_id()))
            if app.name == APPLICATION and app.get_process_id() == pid:
                return app
        return None
    try:
        app = wait_until(application, 'the application %r (pid %d) on the AT-SPI desktop'
                         % (APPLICATION, pid), seconds)
    except AssertionError as error:
        raise AssertionError('%s; the desktop holds: %s' % (error, seen or 'no application')) \
            from None
    # What the tests check is what the program says now, whether or not an
    # event told libatspi's cache: names, children and the rest are asked
    # for at each read. States alone stay in the cache, because libatspi
    # reads an object's states itself whenever the program announces the
    # object: call by call when they are not cached (each a tenth of a
    # second while the object's window is busy), and when that happens
    # from inside its dispatch while a call of ours waits, the read never
    # returns. states() reads them afresh all the same.
    app.setCacheMask(pyatspi.cache.STATES)
    return app


class ProgramTest(unittest.TestCase):
    """A test of the program through AT-SPI: a volume (tree() writes its
    packages, or the demo's are checked out), the program on it, its
    application on the desktop and its main window's frame. Everything ends
    with the test."""

    # The demo volume instead of a fresh one.
    demo = False

    def tree(self, volume):
        if not self.demo:
            small_tree(volume)

    def display(self):
        """The X display of the program's real screen; None for the
        headless screen."""
        return None

    def setUp(self):
        # Inside the run's own folder, which session.py removes even when
        # the run is ended before its cleanups.
        self.scratch = tempfile.mkdtemp(prefix='test-', dir=os.environ.get('ATSPI_TEST_RUN'))
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.volume = Volume(self.scratch, self.demo)
        self.tree(self.volume)
        self.program = Program(self.scratch, self.volume, self.display())
        self.addCleanup(self._stop)
        self.addCleanup(self._check_health)
        self.remote = self.program.remote
        self.main_id = self.program.wait_for_window(MAIN_TITLE)
        self.assertTrue(self.remote.idle(), 'the program did not come to rest after its start')
        self.app = find_application(self.program.pid)
        self.main = self.frame(MAIN_TITLE)

    def _check_health(self):
        """A program that died during the test, or whose sanitizers
        reported an error, fails it, whatever the test saw before."""
        if not self.program.running():
            raise AssertionError('the program ended during the test (status %s)'
                                 % self.program.process.returncode)
        _, errors = self.program.output()
        for report in ('ERROR: AddressSanitizer', 'runtime error:', 'WARNING: ThreadSanitizer'):
            if report in errors:
                raise AssertionError('the program\'s errors hold a sanitizer report:\n' + errors)

    def _stop(self):
        self.program.stop()
        app = getattr(self, 'app', None)
        if app is not None:
            wait_until(lambda: app not in children(pyatspi.Registry.getDesktop(0)),
                       'the ended program gone from the AT-SPI desktop')
        outcome = getattr(self, '_outcome', None)
        if outcome is not None and not getattr(outcome, 'success', True):
            out, err = self.program.output()
            print('--- output of the program ---\n%s--- its errors ---\n%s---' % (out, err))

    def frame(self, title, role='frame', seconds=CHANGE_SECONDS):
        """The shown top-level accessible of the application with that name
        (a window's title)."""
        def found():
            for child in children(self.app):
                if child is not None and child.getRoleName() == role and child.name == title:
                    return child
            return None
        try:
            return wait_until(found, 'a %s named %r' % (role, title), seconds)
        except AssertionError as error:
            raise AssertionError('%s; the application holds:\n%s'
                                 % (error, describe(self.app, limit=1))) from None

    def find(self, within, role, name=None, into_tables=False):
        """Like find(), but fails naming what it looked for and what there is."""
        found = find(within, role, name, into_tables)
        if found is None:
            raise AssertionError('no %s%s below %s "%s"; there is:\n%s' % (
                role, ' named %r' % name if name is not None else '', within.getRoleName(),
                within.name, describe(within)))
        return found

    def table(self):
        return self.find(self.main, 'tree table')

    def idle(self):
        self.assertTrue(self.remote.idle(), 'the program did not come to rest')
