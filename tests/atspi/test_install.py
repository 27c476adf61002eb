"""A component installed and removed through AT-SPI on the demo volume: the
package window's button, pressed by its action, runs the real install and
remove scripts; the button's name, the component's state and the list's cell
follow, each as the program shows it."""

import unittest

from listing import NAME_COLUMN, expand, row_of
from vorn_atspi import ProgramTest, do_action, find, states, view_named, wait_until

TITLE = 'Vorn Package: Brushwork 3.1'
BINARY_COLUMN = 3


class Install(ProgramTest):
    demo = True

    def test_the_binary_is_installed_and_removed_by_the_buttons_action(self):
        table = self.table()
        path = ('graphics', 'editors', 'Brushwork', '3.1')
        expand(self, table, path[:3])
        rows = table.queryTable()
        do_action(rows.getAccessibleAt(row_of(table, path), NAME_COLUMN), 'activate')
        frame = self.frame(TITLE)
        window = self.program.wait_for_window(TITLE)
        self.idle()

        # Each press as (the button's name, its name after, the binary's state
        # after).
        presses = [('Install Binary', 'Remove Binary', 'installed'),
                   ('Remove Binary', 'Install Binary', 'present')]
        for name, after, state in presses:
            with self.subTest(press=name):
                button = self.find(frame, 'push button', name)
                self.assertLessEqual({'enabled', 'sensitive'}, states(button))
                do_action(button, 'click')
                # The script runs in a Terminal; the window hears of its end
                # and reads the disk again some time after the press.

                def ended():
                    views = self.remote.views(window)
                    return (view_named(views, 'InstallBin')['label'] == after
                            and view_named(views, 'BinInstalled')['text'] == state)
                wait_until(ended, 'the %s session ended: the button %r and the binary %r'
                           % (name, after, state), seconds=60)
                self.assertTrue(self.remote.idle(60000), 'the program did not come to rest')
                wait_until(lambda: find(frame, 'push button', after) is not None,
                           'a push button named %r' % after)
                self.assertIsNone(find(frame, 'push button', name))
                self.assertIsNotNone(find(frame, 'label', state))
                # The list's row says so too, in the program and on AT-SPI;
                # the list was read again after the session, its rows closed.
                expand(self, table, path[:3])
                row = row_of(table, path)
                full = self.remote.list(self.main_id)
                index = [i for i, r in enumerate(full['rows']) if r['shown']][row]
                self.assertEqual(full['rows'][index]['cells'][BINARY_COLUMN], state)
                self.assertEqual(rows.getAccessibleAt(row, BINARY_COLUMN).name, state)


if __name__ == '__main__':
    unittest.main()
