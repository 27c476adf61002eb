"""The package window through AT-SPI: opened by the menu item's action with a
version row selected, its views as the program's views answer gives them, its
check box and buttons pressed by their actions, its notes read and selected
through the Text interface and scrolled through the Value interface, and a
link's menu opened and chosen from."""

import unittest

from listing import select_for_information
from vorn_atspi import (NOTES, ProgramTest, action_names, children, do_action, find_all, states,
                        view_named, walk_views, wait_until)

TITLE = 'Vorn Package: Webby 1.0'
CHECK_BOX = 'InstallLoc'


class PackageWindow(ProgramTest):

    def open_window(self):
        """Selects Webby 1.0 in the table and chooses Package Information ...
        by the menu item's action; the new frame, and the window's id."""
        item = select_for_information(self, ('net', 'web', 'Webby', '1.0'))
        do_action(item, 'click')
        frame = self.frame(TITLE)
        window = self.program.wait_for_window(TITLE)
        self.idle()
        return frame, window

    def test_its_views_are_the_programs(self):
        frame, window = self.open_window()
        views = self.remote.views(window)
        self.assertEqual(sorted(w['title'] for w in self.remote.windows() if w['shown']),
                         sorted([self.main.name, TITLE]))

        def of_class(*classes):
            return [v for v in walk_views(views) if v['class'] in classes and v['shown']]

        # Buttons: label and enabled state, each with the one action "click".
        buttons = [(b.name, 'sensitive' in states(b) and 'enabled' in states(b),
                    action_names(b)) for b in find_all(frame, 'push button')]
        self.assertEqual(sorted(buttons),
                         sorted((v['label'], v['enabled'], ['click'])
                                for v in of_class('BButton')))
        # The binary is on disk, the sources have no address.
        self.assertIn(('Install Binary', True, ['click']), buttons)
        self.assertIn(('Source', False, ['click']), buttons)
        # The default button is focusable.
        close = self.find(frame, 'push button', 'Close')
        self.assertIn('focusable', states(close))

        # The texts and values shown, each a label named by its text.
        labels = sorted(label.name for label in find_all(frame, 'label'))
        self.assertEqual(labels, sorted(v['text'] for v in of_class('BStringView')))
        for text in ('Author Name:', 'Free Software', 'present'):
            self.assertIn(text, labels)

        # The links, named by their text.
        links = sorted(link.name for link in find_all(frame, 'link'))
        self.assertEqual(links, sorted(v['label'] if 'label' in v else v['text']
                                       for v in of_class('URLView')))
        self.assertIn('ann@example.com', links)

        # The check box: its label, checked as the value says.
        box = self.find(frame, 'check box')
        view = view_named(views, CHECK_BOX)
        self.assertEqual(box.name, view['label'])
        self.assertEqual('checked' in states(box), view['value'] == 1)

        # The notes: a read-only text whose text, caret and selection are
        # the text view's.
        notes = self.find(frame, 'text')
        view = view_named(views, 'NotesView')
        self.assertFalse(view['editable'])
        self.assertNotIn('editable', states(notes))
        text = notes.queryText()
        self.assertEqual(text.getText(0, -1), NOTES)
        self.assertEqual(view['text'], NOTES)
        self.assertEqual(text.characterCount, len(NOTES))
        # Nothing is selected yet.
        self.assertEqual(view['selection'], [0, 0])
        self.assertEqual(text.caretOffset, 0)
        self.assertEqual(text.getNSelections(), 0)

        # The notes scroll in a scroll pane with a vertical bar whose value
        # and range are the bar's: the notes are longer than the view.
        pane = self.find(frame, 'scroll pane')
        bar = self.find(pane, 'scroll bar')
        self.assertIn('vertical', states(bar))
        value = bar.queryValue()
        bar_view = next(v for v in walk_views(views) if v['class'] == 'BScrollBar')
        self.assertGreater(bar_view['range'][1], bar_view['range'][0])
        self.assertEqual((value.minimumValue, value.maximumValue, value.currentValue),
                         (bar_view['range'][0], bar_view['range'][1], bar_view['value']))

    def test_the_notes_are_selected_and_scrolled_through_atspi(self):
        frame, window = self.open_window()
        text = self.find(frame, 'text').queryText()
        # "Line 1 of the notes." as a reader selects it.
        start = NOTES.index('Line 1 ')
        end = start + len('Line 1 of the notes.')
        self.assertTrue(text.addSelection(start, end))
        wait_until(lambda: view_named(self.remote.views(window), 'NotesView')['selection']
                   == [start, end], 'the notes view selects %d to %d' % (start, end))
        self.assertEqual(text.getNSelections(), 1)
        self.assertEqual(text.getSelection(0), (start, end))
        self.assertEqual(text.getText(start, end), 'Line 1 of the notes.')

        # The bar moved to its end by the Value interface.
        bar = self.find(self.find(frame, 'scroll pane'), 'scroll bar').queryValue()
        self.assertEqual(bar.currentValue, 0)
        bar.currentValue = bar.maximumValue
        wait_until(lambda: next(v for v in walk_views(self.remote.views(window))
                                if v['class'] == 'BScrollBar')['value'] == bar.maximumValue,
                   'the notes\' bar at its end (%g)' % bar.maximumValue)
        self.assertEqual(bar.currentValue, bar.maximumValue)

    def test_check_box_and_close_button_by_their_actions(self):
        frame, window = self.open_window()
        box = self.find(frame, 'check box')
        checked = 'checked' in states(box)
        self.assertEqual(view_named(self.remote.views(window), CHECK_BOX)['value'],
                         1 if checked else 0)
        for turn in (1, 2):
            with self.subTest(turn=turn):
                do_action(box, 'click')
                checked = not checked
                wait_until(lambda: ('checked' in states(box)) == checked,
                           'the check box %s' % ('checked' if checked else 'unchecked'))
                self.idle()
                self.assertEqual(view_named(self.remote.views(window), CHECK_BOX)['value'],
                                 1 if checked else 0)

        do_action(self.find(frame, 'push button', 'Close'), 'click')
        wait_until(lambda: TITLE not in [c.name for c in children(self.app)],
                   'the package window\'s frame gone after Close')
        self.idle()
        self.assertEqual([w['title'] for w in self.remote.windows() if w['shown']],
                         [self.main.name])

    def test_a_link_menu_opens_and_its_copy_item_is_chosen(self):
        frame, _ = self.open_window()
        url = 'http://example.com/~ann/'
        link = self.find(frame, 'link', url)
        self.assertEqual(action_names(link), ['click', 'menu'])
        do_action(link, 'menu')

        def menu():
            for top in children(self.app):
                if top is None or top.name in (self.main.name, TITLE):
                    continue
                for role in ('popup menu', 'menu'):
                    found = [a for a in find_all(top, role)] + (
                        [top] if top.getRoleName() == role else [])
                    if found:
                        return found[0]
            return None
        popup = wait_until(menu, 'a window holding the link\'s menu')
        items = [(item.getRoleName(), item.name) for item in children(popup)]
        # No web browser is set up, so copying is all the menu offers.
        self.assertEqual(items, [('menu item', 'Copy this link to the clipboard')])
        self.assertIsNotNone(self.program.wait_for_window('URLView Popup'))

        do_action(popup.getChildAtIndex(0), 'click')
        wait_until(lambda: self.remote.send('clipboard')['clipboard'] == url,
                   'the link on the clipboard')
        wait_until(lambda: self.remote.window_id('URLView Popup') is None,
                   'the pop-up menu closed')


if __name__ == '__main__':
    unittest.main()
