"""The application and its main window's frame, and the menu bar: every menu
and item with its state and key binding, as the program's menus answer lists
them, before and after a row selected through AT-SPI changes the Package
menu."""

import unittest

from listing import expand, row_of
from vorn_atspi import (MAIN_TITLE, TOOLKIT, ProgramTest, action_names, children, shortcut_of,
                        states, wait_until)


def remote_menus(remote, window):
    """The window's menus as the remote control lists them: per menu its
    label, enabled state and items, each (label, enabled, shortcut, actions)
    or 'separator'."""
    menus = []
    for menu in remote.menus(window):
        items = []
        for item in menu['items']:
            if item.get('separator'):
                items.append('separator')
            else:
                items.append((item['label'], item['enabled'], item.get('shortcut', ''), ['click']))
        menus.append((menu['label'], menu['enabled'], items))
    return menus


def atspi_menus(test, frame):
    """The same, read from the frame's menu bar through AT-SPI: an item is
    enabled when it has the states enabled and sensitive, and its shortcut
    is the key binding of its one action."""
    bar = test.find(frame, 'menu bar')
    menus = []
    for menu in children(bar):
        test.assertEqual(menu.getRoleName(), 'menu', 'a child of the menu bar')
        menu_states = states(menu)
        items = []
        for item in children(menu):
            role = item.getRoleName()
            if role == 'separator':
                items.append('separator')
                continue
            test.assertEqual(role, 'menu item', 'a child of the menu %r' % menu.name)
            item_states = states(item)
            enabled = 'enabled' in item_states and 'sensitive' in item_states
            test.assertEqual('enabled' in item_states, 'sensitive' in item_states,
                             'enabled and sensitive of %r' % item.name)
            action = item.queryAction()
            items.append((item.name, enabled, shortcut_of(action.getKeyBinding(0)),
                          action_names(item)))
        menus.append((menu.name, 'enabled' in menu_states and 'sensitive' in menu_states, items))
    return menus


class MainWindowMenus(ProgramTest):

    def test_the_application_holds_a_frame_per_shown_window(self):
        self.assertEqual(self.app.getRoleName(), 'application')
        self.assertEqual(self.app.get_toolkit_name(), TOOLKIT)
        shown = [w['title'] for w in self.remote.windows() if w['shown']]
        self.assertEqual(shown, [MAIN_TITLE])
        self.assertEqual([(c.getRoleName(), c.name) for c in children(self.app)],
                         [('frame', MAIN_TITLE)])
        self.assertIn('active', states(self.main))
        self.assertIn('showing', states(self.main))

    def test_every_menu_and_item_is_the_programs(self):
        expected = remote_menus(self.remote, self.main_id)
        self.assertEqual([m[0] for m in expected], ['File', 'System', 'Package', 'About'])
        self.assertEqual(atspi_menus(self, self.main), expected)
        # Nothing is selected yet: the information item is off, and keeps
        # its shortcut.
        package = dict((m[0], m[2]) for m in expected)['Package']
        self.assertIn(('Package Information ...', False, 'I', ['click']), package)

    def test_the_package_menu_follows_a_row_selected_through_atspi(self):
        table = self.table()
        expand(self, table, ('net', 'web', 'Webby'))
        row = row_of(table, ('net', 'web', 'Webby', '1.0'))
        self.assertTrue(table.queryTable().addRowSelection(row))
        wait_until(lambda: 'enabled' in states(self.find(self.main, 'menu item',
                                                         'Package Information ...')),
                   'Package Information ... enabled once a version row is selected')
        self.idle()
        expected = remote_menus(self.remote, self.main_id)
        package = dict((m[0], m[2]) for m in expected)['Package']
        # The binary is on disk: it can be installed, by Ctrl+B.
        self.assertIn(('Install Binary ...', True, 'B', ['click']), package)
        self.assertIn(('Package Information ...', True, 'I', ['click']), package)
        self.assertEqual(atspi_menus(self, self.main), expected)


if __name__ == '__main__':
    unittest.main()
