"""The package list through AT-SPI (a tree table) and through the remote
control's list answer, side by side."""

from vorn_atspi import do_action, states, wait_until

# The first column with a title holds the rows' names; a row's cell there
# stands for the row: it says whether the row can be opened and is open, and
# it is the table's active descendant while the row is selected.
NAME_COLUMN = 2


def shown_rows(remote, window):
    """The rows the list shows, as the remote control gives them, each with
    its index in the whole list and whether it has children."""
    rows = remote.list(window)['rows']
    shown = []
    for index, row in enumerate(rows):
        if row['shown']:
            has_children = index + 1 < len(rows) and rows[index + 1]['level'] > row['level']
            shown.append(dict(row, index=index, has_children=has_children))
    return shown


def row_of(table, path):
    """The table row of a path of names, top down ('net', 'web', 'Webby',
    '1.0'): each name is looked for below the row of the one before it."""
    rows = table.queryTable()
    start = 0
    found = -1
    for name in path:
        found = -1
        for row in range(start, rows.nRows):
            if rows.getAccessibleAt(row, NAME_COLUMN).name == name:
                found = row
                break
        if found < 0:
            names = [rows.getAccessibleAt(r, NAME_COLUMN).name for r in range(rows.nRows)]
            raise AssertionError('no row %r below %r in the tree table; its rows: %r'
                                 % (name, path[:path.index(name)], names))
        start = found + 1
    return found


def expand(test, table, path):
    """Opens each row of the path by its name cell's "expand or contract"
    action, as a person opens them one by one."""
    rows = table.queryTable()
    for depth in range(1, len(path) + 1):
        row = row_of(table, path[:depth])
        cell = rows.getAccessibleAt(row, NAME_COLUMN)
        if 'expanded' in states(cell):
            continue
        before = rows.nRows
        do_action(cell, 'expand or contract')
        wait_until(lambda: rows.nRows > before,
                   'more rows once %r is expanded (%d before)' % (path[depth - 1], before))
        test.idle()


def open_by_activate(test, path, title):
    """Opens the rows above a version and activates its name cell, as a
    double click does; the package window's frame and its window id."""
    table = test.table()
    expand(test, table, path[:-1])
    do_action(table.queryTable().getAccessibleAt(row_of(table, path), NAME_COLUMN), 'activate')
    frame = test.frame(title)
    return frame, test.program.wait_for_window(title)


def select_for_information(test, path):
    """Selects a version's row through the table and waits until the menu
    item Package Information ... is enabled for it; the item."""
    table = test.table()
    expand(test, table, path[:-1])
    test.assertTrue(table.queryTable().addRowSelection(row_of(table, path)))
    item = test.find(test.main, 'menu item', 'Package Information ...')
    wait_until(lambda: 'enabled' in states(item), 'Package Information ... enabled')
    return item
