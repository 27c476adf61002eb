"""The program on the real screen through AT-SPI: on an X server of the
test's own (Xvfb), with and without a window manager, the main window is a
frame where the X server shows it, and the package window opens and closes
by actions as on the headless screen."""

import os
import shutil
import subprocess
import unittest

from listing import open_by_activate
from vorn_atspi import ProgramTest, do_action, wait_until

TITLE = 'Vorn Package: Webby 1.0'


class XServer:
    """Xvfb on a display number it picks itself, and a window manager on it
    when asked for; both end with stop()."""

    def __init__(self, window_manager):
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write), '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            number = numbers.readline().strip()
        if not number:
            self.server.kill()
            raise AssertionError('Xvfb named no display')
        self.display = ':' + number
        self.manager = None
        if window_manager:
            self.manager = subprocess.Popen(
                [window_manager], env=dict(os.environ, DISPLAY=self.display),
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        for process in (self.manager, self.server):
            if process and process.poll() is None:
                process.kill()
                process.wait(timeout=10)


class RealScreen:
    """What each desktop's test does; the classes below give the desktop."""

    window_manager = None

    def display(self):
        if not shutil.which('Xvfb') or (self.window_manager and
                                        not shutil.which(self.window_manager)):
            raise unittest.SkipTest('Xvfb or %s is not installed (tools/deps installs them)'
                                    % self.window_manager)
        self.x_server = XServer(self.window_manager)
        self.addCleanup(self.x_server.stop)
        return self.x_server.display

    def check_windows_and_actions(self):
        self.assertNotIn('using headless', self.program.output()[1],
                         'the program fell back to the headless screen')
        # The frame's extents are the window's frame on the screen.
        def placed():
            window = next(w for w in self.remote.windows() if w['id'] == self.main_id)
            left, top, right, bottom = window['frame']
            extents = self.main.queryComponent().getExtents(0)
            return (extents.x, extents.y, extents.width, extents.height) == (
                int(left), int(top), int(right - left + 1), int(bottom - top + 1))
        wait_until(placed, 'the main frame\'s extents where the screen has its window')

        frame, _ = open_by_activate(self, ('net', 'web', 'Webby', '1.0'), TITLE)
        do_action(self.find(frame, 'push button', 'Close'), 'click')
        wait_until(lambda: TITLE not in [w['title'] for w in self.remote.windows() if w['shown']],
                   'the package window closed by its Close button\'s action')


class BareXScreen(RealScreen, ProgramTest):

    def test_windows_are_where_the_screen_shows_them_and_act(self):
        self.check_windows_and_actions()


class Openbox(RealScreen, ProgramTest):
    window_manager = 'openbox'

    def test_windows_are_where_the_screen_shows_them_and_act(self):
        self.check_windows_and_actions()


if __name__ == '__main__':
    unittest.main()
