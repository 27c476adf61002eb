"""An alert through AT-SPI: a mail link clicked by its action on a desktop
without a mail program shows a warning, whose text is read, whose button has
the focus and is pressed by its action."""

import unittest

from listing import open_by_activate
from vorn_atspi import Events, ProgramTest, children, do_action, find_all, states, wait_until

TITLE = 'Vorn Package: Webby 1.0'
ALERT = 'E-mail Warning'


class Alert(ProgramTest):

    def test_a_warning_is_read_and_its_button_pressed(self):
        frame, _ = open_by_activate(self, ('net', 'web', 'Webby', '1.0'), TITLE)
        self.idle()

        events = Events(self.app, 'object:state-changed:focused', 'window:activate')
        self.addCleanup(events.close)
        do_action(self.find(frame, 'link', 'ann@example.com'), 'click')
        alert = self.frame(ALERT, role='alert')
        window = self.program.wait_for_window(ALERT)
        view = next(v for v in self.remote.views(window) if v['class'] == 'AlertView')

        # Its text, as the name of a label, and its buttons.
        labels = find_all(alert, 'label')
        self.assertEqual([label.name for label in labels], [view['text']])
        self.assertIn('no e-mail program', view['text'])
        buttons = [c for c in view['children'] if c['class'] == 'BButton']
        found = find_all(alert, 'push button')
        self.assertEqual([b.name for b in found], [b['label'] for b in buttons])
        self.assertEqual([b.name for b in found], ['Ok'])
        ok = found[0]
        self.assertTrue(buttons[0]['focus'])
        self.assertLessEqual({'focusable', 'focused', 'enabled', 'sensitive'}, states(ok))
        self.assertIn('active', states(alert))

        events.wait_for('window:activate from the alert',
                        lambda e: e.type == 'window:activate' and e.role == 'alert'
                        and e.name == ALERT)
        events.wait_for('focused (1) from its Ok button',
                        lambda e: e.type == 'object:state-changed:focused' and e.source == ok
                        and e.detail1 == 1)

        do_action(ok, 'click')
        wait_until(lambda: ALERT not in [c.name for c in children(self.app)],
                   'the alert gone from the application after Ok')
        wait_until(lambda: self.remote.window_id(ALERT) is None,
                   'the program closed the alert')
        self.idle()
        self.assertEqual(sorted(w['title'] for w in self.remote.windows() if w['shown']),
                         sorted([self.main.name, TITLE]))
        self.assertIn(TITLE, [c.name for c in children(self.app)])


if __name__ == '__main__':
    unittest.main()
