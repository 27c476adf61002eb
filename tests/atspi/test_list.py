"""The package list as a tree table: its rows and cells as the program shows
them, a version row selected and a category row expanded through AT-SPI."""

import unittest

from listing import NAME_COLUMN, expand, row_of, shown_rows
from vorn_atspi import ProgramTest, do_action, states, wait_until


class PackageList(ProgramTest):

    def check_rows(self, table):
        """Every shown row and cell of the remote control's list in the
        table; a row's name cell expandable when the row has children, and
        expanded when it is open, and no other cell saying either."""
        answer = self.remote.list(self.main_id)
        titled = [c for c, column in enumerate(answer['columns']) if column['label']]
        self.assertEqual(titled[0], NAME_COLUMN, 'the first column with a title')
        shown = shown_rows(self.remote, self.main_id)
        rows = table.queryTable()
        self.assertEqual(rows.nRows, len(shown), 'rows shown')
        self.assertEqual(rows.nColumns, len(answer['columns']), 'columns')
        seen, expected = [], []
        for r, row in enumerate(shown):
            cells = [rows.getAccessibleAt(r, c) for c in range(rows.nColumns)]
            self.assertEqual({cell.getRoleName() for cell in cells}, {'table cell'}, 'row %d' % r)
            name = states(cells[NAME_COLUMN])
            others = set().union(*(states(cell) for c, cell in enumerate(cells)
                                   if c != NAME_COLUMN))
            seen.append(([cell.name for cell in cells], 'expandable' in name, 'expanded' in name,
                         sorted(others & {'expandable', 'expanded'})))
            expected.append((row['cells'], row['has_children'],
                             row['has_children'] and row['expanded'], []))
        self.assertEqual(seen, expected,
                         'each row as (cells, expandable, expanded, what other cells say)')
        return shown

    def test_rows_and_cells_are_the_lists(self):
        table = self.table()
        shown = self.check_rows(table)
        self.assertTrue(shown, 'the list shows no row')
        # Opened down to the versions, the table holds every row.
        expand(self, table, ('net', 'web', 'Webby'))
        expand(self, table, ('graphics', 'viewers', 'Glance'))
        shown = self.check_rows(table)
        self.assertEqual(len(shown), len(self.remote.list(self.main_id)['rows']))

    def test_columns_have_the_lists_titles(self):
        rows = self.table().queryTable()
        labels = [c['label'] or '' for c in self.remote.list(self.main_id)['columns']]
        self.assertEqual(labels[2:], ['Name', 'Binary', 'Source', 'Documentation', 'License'])
        self.assertEqual([rows.getColumnDescription(c) or '' for c in range(rows.nColumns)],
                         labels, 'column descriptions')
        # A column without a title (the expander's, the icon's) may have no
        # header; every other column's header is named by its title.
        headers = [rows.getColumnHeader(c) for c in range(rows.nColumns)]
        self.assertEqual([h.name if h is not None else '' for h in headers], labels,
                         'column headers')
        for c, header in enumerate(headers):
            if labels[c]:
                self.assertEqual(header.getRoleName(), 'table column header')

    def test_a_category_row_expands_and_contracts_by_its_action(self):
        table = self.table()
        rows = table.queryTable()
        row = row_of(table, ('net',))
        cell = rows.getAccessibleAt(row, NAME_COLUMN)
        self.assertIn('expandable', states(cell))
        self.assertNotIn('expanded', states(cell))
        self.assertIn('expand or contract', [cell.queryAction().getName(i)
                                             for i in range(cell.queryAction().nActions)])
        before = rows.nRows
        index = shown_rows(self.remote, self.main_id)[row]['index']

        do_action(cell, 'expand or contract')
        wait_until(lambda: 'expanded' in states(rows.getAccessibleAt(row, NAME_COLUMN)),
                   'the row "net" expanded')
        self.idle()
        self.assertTrue(self.remote.list(self.main_id)['rows'][index]['expanded'])
        # One more row: the sub-category "web".
        self.assertEqual(rows.nRows, before + 1)
        self.assertEqual(rows.getAccessibleAt(row + 1, NAME_COLUMN).name, 'web')
        self.check_rows(table)

        do_action(rows.getAccessibleAt(row, NAME_COLUMN), 'expand or contract')
        wait_until(lambda: 'expanded' not in states(rows.getAccessibleAt(row, NAME_COLUMN)),
                   'the row "net" contracted')
        self.idle()
        self.assertFalse(self.remote.list(self.main_id)['rows'][index]['expanded'])
        self.assertEqual(rows.nRows, before)
        self.check_rows(table)

    def test_a_version_row_is_selected_through_atspi(self):
        table = self.table()
        expand(self, table, ('net', 'web', 'Webby'))
        expand(self, table, ('graphics', 'viewers', 'Glance'))
        rows = table.queryTable()

        def by_table(row, _cell):
            return rows.addRowSelection(row)

        def by_selection(_row, cell):
            return table.querySelection().selectChild(cell.getIndexInParent())

        # Each way selects another version row; the one before lets go.
        cases = [
            ('Table.addRowSelection', ('net', 'web', 'Webby', '1.1'), by_table),
            ('Selection.selectChild', ('graphics', 'viewers', 'Glance', '2.0'), by_selection),
            ('Table.addRowSelection', ('net', 'web', 'Webby', '1.0'), by_table),
        ]
        previous = None
        for way, path, select in cases:
            with self.subTest(way=way, row=path):
                row = row_of(table, path)
                index = shown_rows(self.remote, self.main_id)[row]['index']
                cell = rows.getAccessibleAt(row, NAME_COLUMN)
                self.assertTrue(select(row, cell), '%s answered false' % way)
                wait_until(lambda: self.remote.list(self.main_id)['selection'] == index,
                           'the program selects row %d %r' % (index, path))
                self.idle()
                self.assertEqual([c for c in range(rows.nColumns)
                                  if 'selected' in states(rows.getAccessibleAt(row, c))],
                                 list(range(rows.nColumns)), 'cells with state selected')
                self.assertTrue(rows.isRowSelected(row))
                self.assertEqual(list(rows.getSelectedRows()), [row])
                # The Selection interface's selected children are the row's
                # cells.
                selection = table.querySelection()
                cells = [rows.getAccessibleAt(row, c) for c in range(rows.nColumns)]
                self.assertEqual([selection.getSelectedChild(i)
                                  for i in range(selection.nSelectedChildren)], cells)
                if previous is not None:
                    self.assertFalse(rows.isRowSelected(previous))
                    self.assertNotIn('selected',
                                     states(rows.getAccessibleAt(previous, NAME_COLUMN)))
                previous = row

    def test_a_version_cell_opens_its_package_window_by_activate(self):
        table = self.table()
        expand(self, table, ('graphics', 'viewers', 'Glance'))
        rows = table.queryTable()
        row = row_of(table, ('graphics', 'viewers', 'Glance', '2.0'))
        do_action(rows.getAccessibleAt(row, NAME_COLUMN), 'activate')
        title = 'Vorn Package: Glance 2.0'
        self.frame(title)
        self.assertIsNotNone(self.program.wait_for_window(title))
        # A category row opens nothing.
        do_action(rows.getAccessibleAt(row_of(table, ('net',)), NAME_COLUMN), 'activate')
        self.idle()
        self.assertEqual(sorted(w['title'] for w in self.remote.windows() if w['shown']),
                         sorted([self.main.name, title]))


if __name__ == '__main__':
    unittest.main()
