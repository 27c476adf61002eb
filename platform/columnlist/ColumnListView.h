// A hierarchical list with columns. The list keeps the full list of rows
// (collapsed ones included) in the order they were added; a row's parent
// is the nearest earlier row of a lower outline level. Its BListView part
// holds the rows shown, those whose ancestors are all expanded, in the
// same order.
//
// Costs: adding a row at the end takes the depth of the hierarchy; removing
// the last row takes constant time (a row in the middle costs the rows
// behind it); expanding or collapsing costs the rows shown or hidden plus a
// binary search; drawing touches only the rows in the update area; sorting
// is n log n on the list's own tables (with sort keys), and visits the rows
// that move; a type-ahead key reads a table of twelve bytes per row (the
// start of each row's text and the characters its later words begin with,
// kept as rows come, go and change) and looks only at the rows that fit.
//
// Type-ahead find: while the list has the focus, printable keys typed less
// than a second apart form a search text (Backspace takes its last
// character back; Escape or a pause of a second ends it). After each key
// the first row of the full list, from the selected one on and round past
// the end, whose text begins with the search text (ignoring case) is
// selected, its collapsed parents expanded and the row scrolled into view;
// when no row matches, the selection stays and the bell rings. A row's
// text is that of its first non-empty cell from the left. Keys with the
// command or control key go on as before.
#pragma once

#include <string>
#include <vector>

#include <CLVColumn.h>
#include <CLVListItem.h>
#include <Font.h>
#include <ListView.h>

class CLVContainerView;
class CLVColumnLabelView;

// A sort function: negative puts a before b, positive after it, 0 keeps
// their order. sortKey is the index of the column sorted by.
typedef int (*CLVCompareFuncPtr)(const CLVListItem* a, const CLVListItem* b, int32 sortKey);
// A row's sort key, for a sort function that orders rows as these order
// them: its upper 32 bits compare as the function compares the row (lower
// first), its lower 32 bits are a tag of the caller's own.
typedef uint64 (*CLVSortKeyFuncPtr)(const CLVListItem* row);
// Told the comparisons a sort by keys made, in their order, each as the
// tags of the two rows the sort function would have been given (the first
// row's in the upper half), so that it can do what the function does
// besides comparing.
typedef void (*CLVComparedFuncPtr)(std::vector<uint64>&& pairs);

// How much work the list has done, for tests and benchmarks that check
// that the cost follows the rows involved.
struct CLVCounters
{
    // Rows visited to add, remove, expand, collapse or sort.
    int64 rowsVisited = 0;
    // Rows drawn.
    int64 rowsDrawn = 0;
};

class ColumnListView : public BListView
{
public:
    // The list is made inside a container that holds the column header
    // above it and the scroll bars; the container, returned through
    // containerView, takes the resizing mode and is what the caller adds to
    // its parent. The frame is the list's own.
    ColumnListView(BRect frame, CLVContainerView** containerView, const char* name = nullptr,
                   uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                   uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE,
                   list_view_type type = B_SINGLE_SELECTION_LIST, bool hierarchical = false,
                   bool horizontal = true, bool vertical = true, bool scrollViewCorner = true,
                   border_style border = B_NO_BORDER, const BFont* labelFont = be_plain_font);
    // Deletes the columns and the rows still in the list.
    ~ColumnListView() override;

    // Columns, in the order added; the list owns them.
    bool AddColumn(CLVColumn* column);
    int32 CountColumns() const { return int32(columns.size()); }
    CLVColumn* ColumnAt(int32 index) const;
    int32 IndexOfColumn(const CLVColumn* column) const;
    // The columns' indices from left to right.
    const std::vector<int32>& DisplayOrder() const { return order; }
    // Moves a column to another place from the left; refused (false) for a
    // column that cannot move, or where a column locked at the start would
    // end up behind one that is not.
    bool MoveColumn(int32 columnIndex, int32 position);
    // The left edge of a column in the list's coordinates, before any
    // indentation.
    float ColumnLeft(int32 columnIndex) const;
    // The cell of a column in a row's frame, moved by the indentation where
    // the column moves with the hierarchy.
    BRect CellFrame(const CLVListItem* row, BRect rowFrame, int32 columnIndex) const;
    // Where a superitem's expander triangle lies in its row's frame.
    BRect ExpanderFrame(const CLVListItem* row, BRect rowFrame) const;

    // Rows. AddItem appends to the full list; the list owns the row from
    // then on. The index form inserts at a full-list index (costing the
    // rows behind it).
    bool AddItem(BListItem* item) override;
    bool AddItem(BListItem* item, int32 fullIndex) override;
    // Removes the row and every row beneath it; nothing is deleted.
    bool RemoveItem(BListItem* item) override;
    // The full-list index form; returns the removed row or null.
    BListItem* RemoveItem(int32 fullIndex) override;
    // Removes count rows of the full list from fullIndex on, with the rows
    // beneath them.
    bool RemoveItems(int32 fullIndex, int32 count) override;
    // Removes every row; nothing is deleted.
    void MakeEmpty();
    // The index of a shown row in the shown list, or -1.
    int32 IndexOf(const BListItem* item) const override;
    using BListView::IndexOf;

    CLVListItem* Superitem(const CLVListItem* item) const;
    CLVListItem* FullListItemAt(int32 fullIndex) const;
    CLVListItem* FullListFirstItem() const { return FullListItemAt(0); }
    CLVListItem* FullListLastItem() const { return FullListItemAt(FullListCountItems() - 1); }
    int32 FullListIndexOf(const CLVListItem* item) const;
    int32 FullListCountItems() const { return int32(fullList.size()); }
    bool FullListHasItem(const CLVListItem* item) const { return FullListIndexOf(item) >= 0; }
    // The full-list index of the selected row, or -1.
    int32 FullListCurrentSelection(int32 n = 0) const;
    // Whether the row is in the shown list.
    bool IsShown(const CLVListItem* item) const;
    bool IsHierarchical() const { return hierarchical; }

    void Expand(CLVListItem* item);
    void Collapse(CLVListItem* item);

    // Sorting. Only once a sort column is chosen (by a click on a sortable
    // header, or SetSortKey) does SortItems order the rows: the children
    // of each row, and the rows of level 0, each among themselves, with the
    // function. Rows that compare equal keep their order.
    void SetSortFunction(CLVCompareFuncPtr compare);
    // Sorts by keys taken once a row (as it is added) instead of calling
    // the sort function, in the same order and with the same comparisons,
    // which go to compared: a sort then reads and writes tables of the
    // list's own and visits no row. Null keys sort with the function.
    void SetSortKeys(CLVSortKeyFuncPtr key, CLVComparedFuncPtr compared);
    // -1 clears the sort column.
    void SetSortKey(int32 columnIndex, bool ascending = true);
    int32 SortKey() const { return sortKey; }
    bool SortAscending() const { return ascending; }
    // Virtual, so that a list can do what its sort function needs around
    // a whole sort.
    virtual void SortItems();
    // What a click on a sortable column's header does: that column becomes
    // the sort column, or, when it already is, the order turns around; then
    // the rows are sorted.
    void ClickSortColumn(int32 columnIndex);

    // How long a pause ends a type-ahead search.
    static constexpr bigtime_t kTypeAheadPause = 1'000'000;
    // The search text typed so far ("" when no search is going on).
    const std::string& TypeAheadText() const { return typed; }

    const CLVCounters& Counters() const { return counters; }
    void ResetCounters() { counters = CLVCounters(); }

    CLVContainerView* Container() const { return container; }
    CLVColumnLabelView* ColumnHeader() const { return header; }

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void AttachedToWindow() override;
    BRect ScrollableDataRect() const override;
    void ScrollBarMoved(BScrollBar* bar, float value) override;

    // The whole list as the remote control's "list" command gives it.
    std::string ListJson() const;

private:
    friend class CLVColumn;
    friend class CLVListItem;
    friend class CLVColumnLabelView;

    void DrawRow(CLVListItem* row, BRect frame, bool complete);
    void InvalidateRow(const CLVListItem* row);
    void ColumnsChanged();
    // Index in the shown list of the first shown row whose full index is
    // at least fullIndex.
    int32 ShownLowerBound(int32 fullIndex) const;
    void Renumber(int32 from);
    // Rebuilds parents, subtree sizes and the shown list from the full list.
    void RebuildHierarchy();
    // The rows of the full list that are shown, in its order.
    std::vector<BListItem*> ShownInOrder() const;
    // The shown list from the full list, the view kept where it was
    // scrolled to, the rows measured again.
    void RebuildShown();
    CLVListItem* ShownRow(int32 index) const;
    // The list's tables of a row in it.
    int32 FullIndex(const CLVListItem* row) const { return places[size_t(row->slot)]; }
    bool Shown(const CLVListItem* row) const { return rowShown[size_t(FullIndex(row))]; }
    int32 Below(const CLVListItem* row) const { return rowBelow[size_t(FullIndex(row))]; }
    // An entry in the table of places for a row that joins the list.
    int32 TakeSlot();
    // The shown rows, the same ones, in the full list's new order.
    void ReorderShown();
    // The type-ahead part of KeyDown; false for a key it leaves alone.
    bool TypeAhead(const char* bytes, int32 numBytes);
    // Selects the first row that matches the search text, or rings the bell.
    void FindTyped();
    // The text of a row that type-ahead matches against.
    const char* RowText(const CLVListItem* row) const;
    // Expands the row's collapsed ancestors, selects it and scrolls to it.
    void Reveal(CLVListItem* row);
    // A row's text changed: its entry in the type-ahead table follows.
    void TextChanged(const CLVListItem* row);

    std::vector<CLVColumn*> columns;
    std::vector<int32> order;
    std::vector<CLVListItem*> fullList;
    // Beside the full list, row for row: how many rows lie beneath each,
    // whether it is shown (all its ancestors expanded) and its entry in the
    // table of places.
    std::vector<int32> rowBelow;
    std::vector<uint8> rowShown;
    std::vector<int32> rowSlots;
    // The place in the full list of the row of each entry (-1 for a free
    // one), and the free entries. A sort writes the places of the rows that
    // move here, not into the rows.
    std::vector<int32> places;
    std::vector<int32> freeSlots;
    bool hierarchical;
    CLVCompareFuncPtr compare = nullptr;
    CLVSortKeyFuncPtr sortKeyOf = nullptr;
    CLVComparedFuncPtr sortCompared = nullptr;
    // The sort keys of the rows of the full list from 0 on, kept as the
    // type-ahead keys are, and how many comparisons the last sort made.
    std::vector<uint64> sortKeys;
    size_t lastComparisons = 0;
    int32 sortKey = -1;
    bool ascending = true;
    CLVContainerView* container = nullptr;
    CLVColumnLabelView* header = nullptr;
    mutable CLVCounters counters;
    // The type-ahead search text and when its last key came.
    std::string typed;
    bigtime_t typedAt = 0;
    // The first four bytes of the text of the rows of the full list from 0
    // on (see TypeAheadKey): taken as rows are added at the end, moved with
    // them by a sort, cut back where rows are renumbered otherwise and
    // filled up to the full list when a search needs it.
    std::vector<uint32> typeKeys;
    // Beside it, row for row, the characters that begin the later words of
    // each row's text (see LaterWordsKey).
    std::vector<uint64> wordKeys;
};
