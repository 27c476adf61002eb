// CLVColumnLabelView: drawing the labels, resizing and moving columns, and
// picking the sort column.
#include <CLVColumnLabelView.h>

#include <algorithm>
#include <cmath>

#include <ColumnListView.h>
#include <Message.h>
#include <Window.h>

namespace {

// Draws the header cells from the list's display order and widths, showing columns joined by
// CLV_MERGED_RIGHT as one cell. A press picks a resize edge or a column and records it in drag and
// dragColumn, which pointer moves and the release then read. Moving far enough turns a press on a
// movable column into a drag; a release while still pressed sorts instead.
const rgb_color kPanel = {216, 216, 216, 255};
const rgb_color kWhite = {255, 255, 255, 255};
const rgb_color kShadow = {152, 152, 152, 255};
const rgb_color kDark = {96, 96, 96, 255};
const rgb_color kPressed = {184, 184, 184, 255};
const rgb_color kText = {0, 0, 0, 255};

// How near an edge the pointer must be to take it.
constexpr float kEdgeSlack = 3;
// How far a press must move before it drags a column.
constexpr float kDragThreshold = 4;

} // namespace

CLVColumnLabelView::CLVColumnLabelView(BRect frame, ColumnListView* list, const BFont* labelFont)
    : BView(frame, "_CLV_header_", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW), list(list)
{
    SetViewColor(kPanel);
    if (labelFont)
        SetFont(labelFont);
}

CLVColumnLabelView::~CLVColumnLabelView() = default;

// Walks right while the current column carries CLV_MERGED_RIGHT and another follows. With the flag
// on positions 0 and 1, GroupEnd(0) gives 2; an unmerged column is its own end.
int32 CLVColumnLabelView::GroupEnd(int32 position) const
{
    const std::vector<int32>& order = list->DisplayOrder();
    while (position + 1 < int32(order.size()) &&
           (list->ColumnAt(order[size_t(position)])->Flags() & CLV_MERGED_RIGHT))
        position++;
    return position;
}

void CLVColumnLabelView::Draw(BRect)
{
    const std::vector<int32>& order = list->DisplayOrder();
    BRect bounds = Bounds();
    font_height metrics{};
    GetFontHeight(&metrics);
    // Centres the text line vertically on whole pixels. For a bounds height of 19, ascent 9.2 and
    // descent 2.5, the line takes 12 of 20 rows, so the baseline is 4 + 10 = 14.
    float baseline =
        std::floor((bounds.Height() + 1 - std::ceil(metrics.ascent + metrics.descent)) / 2) +
        std::ceil(metrics.ascent);
    float left = 0;
    float end = 0;
    for (int32 position = 0; position < int32(order.size());) {
        int32 last = GroupEnd(position);
        float width = 0;
        const char* label = "";
        // A run shows its first non-empty label and takes its first sortable column as the one to
        // mark, matching the column MouseUp picks.
        int32 sortable = -1;
        for (int32 p = position; p <= last; p++) {
            CLVColumn* column = list->ColumnAt(order[size_t(p)]);
            width += column->Width();
            if (!*label && *column->Label())
                label = column->Label();
            if (sortable < 0 && column->IsSortable())
                sortable = order[size_t(p)];
        }
        // The right edge is inclusive, hence the -1: a 50 wide cell at 0 spans 0 to 49.
        BRect cell(left, bounds.top, left + width - 1, bounds.bottom);
        // The whole run looks pressed, whichever of its columns was hit.
        bool pressed = drag == Drag::Pressed && dragColumn >= 0 &&
                       std::find(order.begin() + position, order.begin() + last + 1, dragColumn) !=
                           order.begin() + last + 1;
        SetHighColor(pressed ? kPressed : kPanel);
        FillRect(cell);
        // A raised cell: light top and left, dark bottom and right.
        SetHighColor(kWhite);
        StrokeLine(BPoint(cell.left, cell.bottom - 1), cell.LeftTop());
        StrokeLine(BPoint(cell.right - 1, cell.top));
        SetHighColor(kShadow);
        StrokeLine(BPoint(cell.right, cell.top), cell.RightBottom());
        StrokeLine(BPoint(cell.left, cell.bottom));
        if (*label) {
            bool sorted = sortable >= 0 && sortable == list->SortKey();
            BFont font;
            GetFont(&font);
            BString text(label);
            // Leaves 4 pixels either side and 10 more for the sort mark: a sorted 60 wide cell has
            // 42 for text.
            float room = width - 8 - (sorted ? 10 : 0);
            font.TruncateString(&text, B_TRUNCATE_END, std::max(0.0f, room));
            SetHighColor(kText);
            SetLowColor(pressed ? kPressed : kPanel);
            DrawString(text.String(), BPoint(cell.left + 4, bounds.top + baseline));
            if (sorted) {
                // The sort column's mark: a small triangle, pointing down
                // for the ascending order and up for the descending one.
                float cx = cell.right - 8;
                float cy = std::floor((bounds.top + bounds.bottom) / 2);
                SetHighColor(kDark);
                if (list->SortAscending())
                    FillTriangle(BPoint(cx - 3, cy - 2), BPoint(cx + 3, cy - 2),
                                 BPoint(cx, cy + 2));
                else
                    FillTriangle(BPoint(cx - 3, cy + 2), BPoint(cx + 3, cy + 2),
                                 BPoint(cx, cy - 2));
            }
        }
        left += width;
        end = left;
        position = last + 1;
    }
    // Past the last column, an empty raised panel.
    if (end <= bounds.right) {
        BRect rest(end, bounds.top, std::max(bounds.right, end), bounds.bottom);
        SetHighColor(kWhite);
        StrokeLine(BPoint(rest.left, rest.bottom - 1), rest.LeftTop());
        StrokeLine(BPoint(rest.right, rest.top));
        SetHighColor(kShadow);
        StrokeLine(BPoint(rest.left, rest.bottom), rest.RightBottom());
    }
}

int32 CLVColumnLabelView::ColumnAt(float x) const
{
    float left = 0;
    for (int32 index : list->DisplayOrder()) {
        float width = list->ColumnAt(index)->Width();
        // The half-open range gives a shared boundary to the right-hand column only.
        if (x >= left && x < left + width)
            return index;
        left += width;
    }
    return -1;
}

int32 CLVColumnLabelView::ResizeEdgeAt(float x) const
{
    float right = 0;
    for (int32 index : list->DisplayOrder()) {
        CLVColumn* column = list->ColumnAt(index);
        // Added before the merged check, so that skipped columns still shift the edges after them.
        right += column->Width();
        // No edge inside a merged run of columns.
        if (column->Flags() & CLV_MERGED_RIGHT)
            continue;
        // A first column 50 wide has its edge at 49 and is caught from 46 to 52. When edges lie
        // close together, the leftmost resizable one wins.
        if (std::fabs(x - (right - 1)) <= kEdgeSlack && column->IsResizable())
            return index;
    }
    return -1;
}

void CLVColumnLabelView::MouseDown(BPoint where)
{
    // Edges are tested first because their slack overlaps the cells on both sides.
    int32 edge = ResizeEdgeAt(where.x);
    if (edge >= 0) {
        drag = Drag::Resizing;
        dragColumn = edge;
        dragStartWidth = list->ColumnAt(edge)->Width();
    } else {
        dragColumn = ColumnAt(where.x);
        if (dragColumn < 0)
            return;
        drag = Drag::Pressed;
    }
    dragStartX = where.x;
    SetMouseEventMask(B_POINTER_EVENTS, B_NO_POINTER_HISTORY);
    Invalidate();
}

void CLVColumnLabelView::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (drag == Drag::Resizing) {
        // Measured from the width and pointer position at the press, so moves clamped at the
        // minimum width don't add up to an offset.
        list->ColumnAt(dragColumn)->SetWidth(dragStartWidth + where.x - dragStartX);
        return;
    }
    // A column that can't move stays Pressed however far the pointer travels, so its release still
    // counts as a click.
    if (drag == Drag::Pressed && std::fabs(where.x - dragStartX) >= kDragThreshold &&
        list->ColumnAt(dragColumn)->IsMovable())
        drag = Drag::Moving;
    if (drag != Drag::Moving)
        return;
    // The dragged column takes the place of the column under the pointer
    // once the pointer is past that column's middle.
    int32 under = ColumnAt(where.x);
    if (under < 0 || under == dragColumn)
        return;
    const std::vector<int32>& order = list->DisplayOrder();
    int32 target = int32(std::find(order.begin(), order.end(), under) - order.begin());
    float middle = list->ColumnLeft(under) + list->ColumnAt(under)->Width() / 2;
    float own = list->ColumnLeft(dragColumn);
    // The direction decides which side of the middle counts, which stops columns of unequal width
    // from swapping back and forth. Dragging a 40 wide column over a 100 wide right neighbour
    // swaps at x = 90; the neighbour's middle is then 50, so staying at 90 does nothing.
    bool movingRight = own < list->ColumnLeft(under);
    if ((movingRight && where.x >= middle) || (!movingRight && where.x <= middle))
        list->MoveColumn(dragColumn, target);
}

void CLVColumnLabelView::MouseUp(BPoint)
{
    // Copied because both fields are reset before the sort, which also lets the cell redraw
    // unpressed after a resize, move or click.
    Drag was = drag;
    int32 column = dragColumn;
    drag = Drag::None;
    dragColumn = -1;
    Invalidate();
    if (was != Drag::Pressed || column < 0)
        return;
    // A click on a merged run sorts by its sortable column.
    const std::vector<int32>& order = list->DisplayOrder();
    int32 position = int32(std::find(order.begin(), order.end(), column) - order.begin());
    int32 start = position;
    // The click may land on any column of the run, so go back to its first column before searching
    // it for a sortable one.
    while (start > 0 && (list->ColumnAt(order[size_t(start - 1)])->Flags() & CLV_MERGED_RIGHT))
        start--;
    for (int32 p = start; p <= GroupEnd(start); p++) {
        if (list->ColumnAt(order[size_t(p)])->IsSortable()) {
            list->ClickSortColumn(order[size_t(p)]);
            return;
        }
    }
}
