"""The events an assistive technology hears while it expands and selects rows,
the menu follows the selection, a package window opens, activates, has its
check box toggled and its focus moved and closes, each from the object that
changed."""

import unittest

from listing import NAME_COLUMN, expand, row_of, select_for_information
from vorn_atspi import Events, ProgramTest, children, do_action, states, view_named, wait_until

TITLE = 'Vorn Package: Webby 1.0'


class ProgramEvents(ProgramTest):

    def listen(self):
        events = Events(self.app, 'object:state-changed', 'object:selection-changed',
                        'object:active-descendant-changed', 'object:children-changed',
                        'window:activate')
        self.addCleanup(events.close)
        return events

    def test_expanding_and_selecting_rows(self):
        events = self.listen()
        table = self.table()
        rows = table.queryTable()

        cell = rows.getAccessibleAt(row_of(table, ('net',)), NAME_COLUMN)
        events.clear()
        do_action(cell, 'expand or contract')
        events.wait_for('expanded (1) from the name cell of "net"',
                        lambda e: e.type == 'object:state-changed:expanded' and e.source == cell
                        and e.detail1 == 1)
        do_action(cell, 'expand or contract')
        events.wait_for('expanded (0) from the name cell of "net"',
                        lambda e: e.type == 'object:state-changed:expanded' and e.source == cell
                        and e.detail1 == 0)

        expand(self, table, ('net', 'web', 'Webby'))
        events.clear()
        row = row_of(table, ('net', 'web', 'Webby', '1.0'))
        self.assertTrue(rows.addRowSelection(row))
        events.wait_for('selection-changed from the tree table',
                        lambda e: e.type == 'object:selection-changed' and e.source == table)
        # The new active descendant is a cell of the selected row.
        cells = [rows.getAccessibleAt(row, c) for c in range(rows.nColumns)]
        events.wait_for('active-descendant-changed from the tree table to a cell of row %d' % row,
                        lambda e: e.type == 'object:active-descendant-changed'
                        and e.source == table and e.any_data in cells)
        events.wait_for('selected (1) from the name cell of the row',
                        lambda e: e.type == 'object:state-changed:selected'
                        and e.source == rows.getAccessibleAt(row, NAME_COLUMN)
                        and e.detail1 == 1)

    def test_the_package_menu_tells_its_items_are_enabled(self):
        events = self.listen()
        table = self.table()
        expand(self, table, ('net', 'web', 'Webby'))
        # The items as a reader has met them: off while no version is
        # selected.
        labels = ('Install Binary ...', 'Package Information ...')
        items = [self.find(self.main, 'menu item', label) for label in labels]
        self.assertEqual([('enabled' in states(item)) for item in items], [False, False])
        events.clear()
        self.assertTrue(table.queryTable().addRowSelection(
            row_of(table, ('net', 'web', 'Webby', '1.0'))))
        # The binary is on disk and the row is a version: both items are
        # enabled now, and tell so.
        for item in items:
            with self.subTest(item=item.name):
                events.wait_for('enabled (1) from the menu item %r' % item.name,
                                lambda e, item=item: e.type == 'object:state-changed:enabled'
                                and e.source == item and e.detail1 == 1)

    def test_a_package_window_opens_activates_toggles_focuses_and_closes(self):
        events = self.listen()
        item = select_for_information(self, ('net', 'web', 'Webby', '1.0'))
        events.clear()
        do_action(item, 'click')
        frame = self.frame(TITLE)
        events.wait_for('children-changed:add of the frame %r to the application' % TITLE,
                        lambda e: e.type == 'object:children-changed:add' and e.source == self.app
                        and e.any_data == frame)
        events.wait_for('window:activate from the frame %r' % TITLE,
                        lambda e: e.type == 'window:activate' and e.source == frame)
        self.assertIn('active', states(frame))

        box = self.find(frame, 'check box')
        checked = 'checked' in states(box)
        for turn in (1, 2):
            with self.subTest(turn=turn):
                events.clear()
                do_action(box, 'click')
                checked = not checked
                events.wait_for('checked (%d) from the check box' % checked,
                                lambda e: e.type == 'object:state-changed:checked'
                                and e.source == box and e.detail1 == int(checked))

        # The keyboard's focus moved to the Close button by the Component
        # interface.
        close = self.find(frame, 'push button', 'Close')
        self.assertNotIn('focused', states(close))
        events.clear()
        self.assertTrue(close.queryComponent().grabFocus())
        events.wait_for('focused (1) from the Close button',
                        lambda e: e.type == 'object:state-changed:focused' and e.source == close
                        and e.detail1 == 1)
        self.assertIn('focused', states(close))
        self.idle()
        self.assertTrue(view_named(self.remote.views(self.program.wait_for_window(TITLE)),
                                   'Close')['focus'])

        events.clear()
        do_action(close, 'click')
        events.wait_for('children-changed:remove from the application',
                        lambda e: e.type == 'object:children-changed:remove'
                        and e.source == self.app)
        wait_until(lambda: TITLE not in [c.name for c in children(self.app)],
                   'the frame %r gone' % TITLE)


if __name__ == '__main__':
    unittest.main()
