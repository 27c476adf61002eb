// ColumnListView: the full list and its hierarchy, the shown rows, columns,
// sorting, drawing and input, and the remote control's "list" command.
#include <ColumnListView.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>

#include <Beep.h>
#include <CLVColumnLabelView.h>
#include <CLVContainerView.h>
#include <Describers.h>
#include <InterfaceDefs.h>
#include <Json.h>
#include <Message.h>
#include <OS.h>
#include <RemoteView.h>
#include <ScrollBar.h>
#include <Utf8.h>
#include <Window.h>

namespace {

const rgb_color kTriangle = {80, 80, 80, 255};

template <typename F> void ForEachView(BView* view, F&& call)
{
    call(view);
    for (int32 i = 0; i < view->CountChildren(); i++)
        ForEachView(view->ChildAt(i), call);
}

// list ID [NAME]: the full list of the window's column list view (the one
// with that name when there are several).
std::string ListCommand(display::Display& screen, const std::vector<std::string>& words)
{
    if (words.size() != 2 && words.size() != 3)
        return vorn::ErrorAnswer("usage: list ID [NAME]");
    int32 id;
    if (!vorn::ParseWindowId(words[1], id))
        return vorn::ErrorAnswer("bad window id: " + words[1]);
    std::string answer;
    bool found = false;
    status_t status = vorn::CallWithWindowLocked(screen, id, [&](BWindow* window) {
        for (int32 i = 0; i < window->CountChildren() && !found; i++) {
            ForEachView(window->ChildAt(i), [&](BView* view) {
                auto* list = dynamic_cast<ColumnListView*>(view);
                if (found || !list || (words.size() == 3 && words[2] != list->Name()))
                    return;
                found = true;
                answer = list->ListJson();
            });
        }
    });
    if (status == B_BUSY)
        return vorn::ErrorAnswer("busy");
    if (status != B_OK || !found)
        return vorn::ErrorAnswer("no column list view in window " + words[1]);
    return "{\"id\": " + std::to_string(id) + ", " + answer.substr(1);
}

char AsciiLower(uint8 c)
{
    return char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

// Whether text begins with prefix, ignoring case. ASCII is compared byte by
// byte; past it, valid UTF-8 texts are compared case-folded (foldedPrefix
// is prefix folded), others byte for byte.
bool BeginsWith(const char* text, const std::string& prefix, const std::string& foldedPrefix)
{
    size_t i = 0;
    for (; i < prefix.size(); i++) {
        uint8 a = uint8(text[i]), b = uint8(prefix[i]);
        if (a >= 0x80 || b >= 0x80)
            break;
        if (AsciiLower(a) != AsciiLower(b))
            return false;
    }
    if (i == prefix.size())
        return true;
    std::optional<std::string> folded = vorn::utf8::CaseFolded(text);
    if (!folded)
        return strncmp(text + i, prefix.c_str() + i, prefix.size() - i) == 0;
    return strncmp(folded->c_str(), foldedPrefix.c_str(), foldedPrefix.size()) == 0;
}

// Whether a word of text begins at i, after its first: after a space or an
// ASCII punctuation mark, at a letter, a digit or a character past ASCII.
bool WordBeginsAt(const char* text, size_t i)
{
    uint8 before = uint8(text[i - 1]), at = uint8(text[i]);
    return before < 0x80 && !isalnum(before) && (at >= 0x80 || isalnum(at));
}

// A row's place in the type-ahead table: the first four bytes of its text,
// ASCII letters in lower case, zeros past its end; kAnyKey when one of them
// lies outside ASCII, so that the row is always compared in full.
constexpr uint32 kAnyKey = 0xffffffff;

uint32 TypeAheadKey(const char* text)
{
    uint32 key = 0;
    for (int i = 0; i < 4 && text[i]; i++) {
        uint8 c = uint8(text[i]);
        if (c >= 0x80)
            return kAnyKey;
        key |= uint32(uint8(AsciiLower(c))) << (8 * i);
    }
    return key;
}

// The bit of an ASCII letter (either case) or digit in a row's table of
// later words, 0 for any other character.
uint64 WordBit(uint8 c)
{
    if (c >= 'a' && c <= 'z')
        return uint64(1) << (c - 'a');
    if (c >= 'A' && c <= 'Z')
        return uint64(1) << (c - 'A');
    if (c >= '0' && c <= '9')
        return uint64(1) << (26 + c - '0');
    return 0;
}

// A row's place in the table of later words: the bits of the ASCII
// characters that begin a word of its text after the first, so that a
// search for a word that begins with another one passes the row over.
// Words that begin past ASCII are only found by a search that does too,
// which looks at every row.
uint64 LaterWordsKey(const char* text)
{
    uint64 key = 0;
    for (size_t i = 1; text[0] && text[i]; i++) {
        if (WordBeginsAt(text, i))
            key |= WordBit(uint8(text[i]));
    }
    return key;
}

} // namespace

ColumnListView::ColumnListView(BRect frame, CLVContainerView** containerView, const char* name,
                               uint32 resizingMode, uint32 flags, list_view_type type,
                               bool hierarchical, bool horizontal, bool vertical,
                               bool scrollViewCorner, border_style border, const BFont* labelFont)
    : BListView(frame, name, type, B_FOLLOW_ALL_SIDES, flags), hierarchical(hierarchical)
{
    container = new CLVContainerView(this, resizingMode, 0, horizontal, vertical, scrollViewCorner,
                                     border, labelFont);
    header = container->Header();
    if (containerView)
        *containerView = container;
}

ColumnListView::~ColumnListView()
{
    BListView::MakeEmpty();
    for (CLVListItem* row : fullList) {
        row->list = nullptr;
        delete row;
    }
    fullList.clear();
    for (CLVColumn* column : columns) {
        column->list = nullptr;
        delete column;
    }
}

bool ColumnListView::AddColumn(CLVColumn* column)
{
    if (!column || column->list)
        return false;
    column->list = this;
    columns.push_back(column);
    int32 index = int32(columns.size()) - 1;
    // A column locked at the start goes behind the other locked ones.
    auto position = order.end();
    if (column->Flags() & CLV_LOCKED_AT_START) {
        position = std::find_if(order.begin(), order.end(), [&](int32 other) {
            return !(columns[size_t(other)]->Flags() & CLV_LOCKED_AT_START);
        });
    }
    order.insert(position, index);
    ColumnsChanged();
    return true;
}

CLVColumn* ColumnListView::ColumnAt(int32 index) const
{
    if (index < 0 || index >= CountColumns())
        return nullptr;
    return columns[size_t(index)];
}

int32 ColumnListView::IndexOfColumn(const CLVColumn* column) const
{
    auto found = std::find(columns.begin(), columns.end(), column);
    return found == columns.end() ? -1 : int32(found - columns.begin());
}

bool ColumnListView::MoveColumn(int32 columnIndex, int32 position)
{
    CLVColumn* column = ColumnAt(columnIndex);
    if (!column || !column->IsMovable() || position < 0 || position >= CountColumns())
        return false;
    auto from = std::find(order.begin(), order.end(), columnIndex);
    int32 current = int32(from - order.begin());
    if (current == position)
        return true;
    std::vector<int32> moved = order;
    moved.erase(moved.begin() + current);
    moved.insert(moved.begin() + position, columnIndex);
    // Locked columns stay in front, and columns that cannot move keep
    // their places.
    bool unlockedSeen = false;
    for (size_t i = 0; i < moved.size(); i++) {
        CLVColumn* each = columns[size_t(moved[i])];
        bool locked = each->Flags() & CLV_LOCKED_AT_START;
        if (locked && unlockedSeen)
            return false;
        if (!locked)
            unlockedSeen = true;
        if (!each->IsMovable() && moved[i] != order[i])
            return false;
    }
    order = moved;
    ColumnsChanged();
    return true;
}

float ColumnListView::ColumnLeft(int32 columnIndex) const
{
    float left = 0;
    for (int32 index : order) {
        if (index == columnIndex)
            return left;
        left += columns[size_t(index)]->Width();
    }
    return left;
}

BRect ColumnListView::CellFrame(const CLVListItem* row, BRect rowFrame, int32 columnIndex) const
{
    CLVColumn* column = ColumnAt(columnIndex);
    if (!column || !row)
        return BRect();
    float shift = hierarchical ? CLV_INDENT * float(row->OutlineLevel()) : 0;
    float left = ColumnLeft(columnIndex);
    BRect cell(left, rowFrame.top, left + column->Width() - 1, rowFrame.bottom);
    if (column->Flags() & (CLV_EXPANDER_COLUMN | CLV_SHIFTED)) {
        cell.OffsetBy(shift, 0);
        return cell;
    }
    // A column that a moving column runs on into starts where that one
    // ends, and keeps its own right edge.
    auto at = std::find(order.begin(), order.end(), columnIndex);
    if (at != order.begin()) {
        uint32 previous = columns[size_t(*(at - 1))]->Flags();
        if ((previous & CLV_MERGED_RIGHT) && (previous & (CLV_EXPANDER_COLUMN | CLV_SHIFTED)))
            cell.left += shift;
    }
    return cell;
}

BRect ColumnListView::ExpanderFrame(const CLVListItem* row, BRect rowFrame) const
{
    for (int32 index : order) {
        if (columns[size_t(index)]->IsExpander())
            return CellFrame(row, rowFrame, index);
    }
    return BRect();
}

void ColumnListView::ColumnsChanged()
{
    // The first cell with text may be another one now.
    typeKeys.clear();
    wordKeys.clear();
    Invalidate();
    if (header)
        header->Invalidate();
    UpdateScrollBars();
}

CLVListItem* ColumnListView::ShownRow(int32 index) const
{
    return static_cast<CLVListItem*>(ItemAt(index));
}

int32 ColumnListView::ShownLowerBound(int32 fullIndex) const
{
    int32 low = 0, high = CountItems();
    while (low < high) {
        int32 middle = low + (high - low) / 2;
        if (FullIndex(ShownRow(middle)) < fullIndex)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

int32 ColumnListView::TakeSlot()
{
    if (freeSlots.empty()) {
        places.push_back(-1);
        return int32(places.size()) - 1;
    }
    int32 slot = freeSlots.back();
    freeSlots.pop_back();
    return slot;
}

bool ColumnListView::AddItem(BListItem* item)
{
    auto* row = dynamic_cast<CLVListItem*>(item);
    if (!row || row->list)
        return false;
    CLVListItem* parent = nullptr;
    if (hierarchical && !fullList.empty()) {
        parent = fullList.back();
        while (parent && parent->OutlineLevel() >= row->OutlineLevel()) {
            parent = parent->parent;
            counters.rowsVisited++;
        }
    }
    row->parent = parent;
    row->list = this;
    row->slot = TakeSlot();
    places[size_t(row->slot)] = FullListCountItems();
    rowSlots.push_back(row->slot);
    for (CLVListItem* ancestor = parent; ancestor; ancestor = ancestor->parent)
        rowBelow[size_t(FullIndex(ancestor))]++;
    fullList.push_back(row);
    rowBelow.push_back(0);
    counters.rowsVisited++;
    // The row's type-ahead key is taken while its texts are at hand: a
    // table built at the first key would read every row again, 7.5 to
    // 22 ms at 100,000 versions. So is its sort key.
    if (typeKeys.size() + 1 == fullList.size()) {
        const char* text = RowText(row);
        typeKeys.push_back(TypeAheadKey(text));
        wordKeys.push_back(LaterWordsKey(text));
    }
    if (sortKeyOf && sortKeys.size() + 1 == fullList.size())
        sortKeys.push_back(sortKeyOf(row));
    bool shown = !parent || (Shown(parent) && parent->IsExpanded());
    rowShown.push_back(shown);
    // Every shown row comes before it in the full list: it goes last.
    if (shown)
        BListView::AddList({row}, CountItems());
    return true;
}

bool ColumnListView::AddItem(BListItem* item, int32 fullIndex)
{
    if (fullIndex == FullListCountItems())
        return AddItem(item);
    auto* row = dynamic_cast<CLVListItem*>(item);
    if (!row || row->list || fullIndex < 0 || fullIndex > FullListCountItems())
        return false;
    row->list = this;
    row->slot = TakeSlot();
    fullList.insert(fullList.begin() + fullIndex, row);
    RebuildHierarchy();
    RebuildShown();
    return true;
}

void ColumnListView::RebuildHierarchy()
{
    typeKeys.clear();
    wordKeys.clear();
    sortKeys.clear();
    std::vector<CLVListItem*> open;
    int32 count = FullListCountItems();
    rowBelow.assign(size_t(count), 0);
    rowShown.assign(size_t(count), 0);
    rowSlots.assign(size_t(count), -1);
    for (int32 i = 0; i <= count; i++) {
        CLVListItem* row = i < count ? fullList[size_t(i)] : nullptr;
        // Rows of the same or a deeper level end the open subtrees.
        while (!open.empty() && (!row || open.back()->OutlineLevel() >= row->OutlineLevel())) {
            rowBelow[size_t(FullIndex(open.back()))] = i - 1 - FullIndex(open.back());
            open.pop_back();
        }
        if (!row)
            break;
        counters.rowsVisited++;
        rowSlots[size_t(i)] = row->slot;
        places[size_t(row->slot)] = i;
        row->parent = hierarchical && !open.empty() ? open.back() : nullptr;
        rowShown[size_t(i)] = !row->parent || (Shown(row->parent) && row->parent->IsExpanded());
        if (hierarchical)
            open.push_back(row);
    }
}

std::vector<BListItem*> ColumnListView::ShownInOrder() const
{
    std::vector<BListItem*> shown;
    shown.reserve(size_t(CountItems()));
    for (size_t i = 0; i < fullList.size(); i++) {
        if (rowShown[i])
            shown.push_back(fullList[i]);
    }
    return shown;
}

void ColumnListView::RebuildShown()
{
    int32 selection = CurrentSelection();
    CLVListItem* selectedRow = selection >= 0 ? ShownRow(selection) : nullptr;
    // The view stays where it was scrolled to.
    float top = Bounds().top;
    std::vector<BListItem*> shown = ShownInOrder();
    BListView::MakeEmpty();
    BListView::AddList(shown, 0);
    if (selectedRow && Shown(selectedRow))
        RestoreSelection(IndexOf(selectedRow));
    if (BScrollBar* bar = ScrollBar(B_VERTICAL))
        bar->SetValue(top);
    Invalidate();
}

void ColumnListView::Renumber(int32 from)
{
    if (typeKeys.size() > size_t(from)) {
        typeKeys.resize(size_t(from));
        wordKeys.resize(size_t(from));
    }
    if (sortKeys.size() > size_t(from))
        sortKeys.resize(size_t(from));
    for (int32 i = from; i < FullListCountItems(); i++) {
        places[size_t(rowSlots[size_t(i)])] = i;
        counters.rowsVisited++;
    }
}

bool ColumnListView::RemoveItem(BListItem* item)
{
    auto* row = dynamic_cast<CLVListItem*>(item);
    if (!row || row->list != this)
        return false;
    return RemoveItems(FullIndex(row), 1);
}

BListItem* ColumnListView::RemoveItem(int32 fullIndex)
{
    CLVListItem* row = FullListItemAt(fullIndex);
    if (!row || !RemoveItems(fullIndex, 1))
        return nullptr;
    return row;
}

bool ColumnListView::RemoveItems(int32 fullIndex, int32 count)
{
    if (fullIndex < 0 || count < 0 || fullIndex + count > FullListCountItems())
        return false;
    if (count == 0)
        return true;
    // The rows beneath the last ones named go too.
    int32 end = fullIndex + count;
    for (int32 i = fullIndex; i < end; i += 1 + rowBelow[size_t(i)]) {
        CLVListItem* head = fullList[size_t(i)];
        end = std::max(end, i + 1 + rowBelow[size_t(i)]);
        for (CLVListItem* ancestor = head->parent; ancestor; ancestor = ancestor->parent)
            rowBelow[size_t(FullIndex(ancestor))] -= 1 + rowBelow[size_t(i)];
    }
    int32 firstShown = ShownLowerBound(fullIndex);
    int32 endShown = ShownLowerBound(end);
    BListView::RemoveItems(firstShown, endShown - firstShown);
    for (int32 i = fullIndex; i < end; i++) {
        CLVListItem* row = fullList[size_t(i)];
        row->list = nullptr;
        row->parent = nullptr;
        places[size_t(row->slot)] = -1;
        freeSlots.push_back(row->slot);
        row->slot = -1;
        row->Deselect();
        counters.rowsVisited++;
    }
    fullList.erase(fullList.begin() + fullIndex, fullList.begin() + end);
    rowBelow.erase(rowBelow.begin() + fullIndex, rowBelow.begin() + end);
    rowShown.erase(rowShown.begin() + fullIndex, rowShown.begin() + end);
    rowSlots.erase(rowSlots.begin() + fullIndex, rowSlots.begin() + end);
    if (fullList.empty()) {
        places.clear();
        freeSlots.clear();
    }
    Renumber(fullIndex);
    return true;
}

void ColumnListView::MakeEmpty()
{
    RemoveItems(0, FullListCountItems());
}

int32 ColumnListView::IndexOf(const BListItem* item) const
{
    auto* row = dynamic_cast<const CLVListItem*>(item);
    if (!row || row->list != this || !Shown(row))
        return -1;
    int32 index = ShownLowerBound(FullIndex(row));
    return index < CountItems() && ShownRow(index) == row ? index : -1;
}

CLVListItem* ColumnListView::Superitem(const CLVListItem* item) const
{
    return item && item->list == this ? item->parent : nullptr;
}

CLVListItem* ColumnListView::FullListItemAt(int32 fullIndex) const
{
    if (fullIndex < 0 || fullIndex >= FullListCountItems())
        return nullptr;
    return fullList[size_t(fullIndex)];
}

int32 ColumnListView::FullListIndexOf(const CLVListItem* item) const
{
    return item && item->list == this ? FullIndex(item) : -1;
}

int32 ColumnListView::FullListCurrentSelection(int32 n) const
{
    int32 selection = CurrentSelection(n);
    return selection < 0 ? -1 : FullIndex(ShownRow(selection));
}

bool ColumnListView::IsShown(const CLVListItem* item) const
{
    return item && item->list == this && Shown(item);
}

void ColumnListView::Expand(CLVListItem* row)
{
    if (!row || row->IsExpanded())
        return;
    row->SetExpanded(true);
    if (row->list != this)
        return;
    InvalidateRow(row);
    if (!hierarchical || !Shown(row))
        return;
    std::vector<BListItem*> shown;
    int32 end = FullIndex(row) + Below(row);
    for (int32 i = FullIndex(row) + 1; i <= end;) {
        CLVListItem* each = fullList[size_t(i)];
        rowShown[size_t(i)] = 1;
        shown.push_back(each);
        counters.rowsVisited++;
        // The rows beneath a collapsed row stay hidden.
        i += each->IsExpanded() ? 1 : 1 + rowBelow[size_t(i)];
    }
    BListView::AddList(shown, IndexOf(row) + 1);
}

void ColumnListView::Collapse(CLVListItem* row)
{
    if (!row || !row->IsExpanded())
        return;
    row->SetExpanded(false);
    if (row->list != this)
        return;
    InvalidateRow(row);
    if (!hierarchical || !Shown(row))
        return;
    int32 first = IndexOf(row) + 1;
    int32 end = ShownLowerBound(FullIndex(row) + Below(row) + 1);
    int32 selection = CurrentSelection();
    for (int32 i = first; i < end; i++) {
        rowShown[size_t(FullIndex(ShownRow(i)))] = 0;
        counters.rowsVisited++;
    }
    BListView::RemoveItems(first, end - first);
    // The selected row went out of sight with the others.
    if (selection >= first && selection < end)
        SendSelection();
}

void ColumnListView::SetSortFunction(CLVCompareFuncPtr function)
{
    compare = function;
}

void ColumnListView::SetSortKeys(CLVSortKeyFuncPtr key, CLVComparedFuncPtr compared)
{
    sortKeyOf = key;
    sortCompared = compared;
    sortKeys.clear();
}

void ColumnListView::SetSortKey(int32 columnIndex, bool sortAscending)
{
    sortKey = columnIndex >= 0 && columnIndex < CountColumns() ? columnIndex : -1;
    ascending = sortAscending;
    if (header)
        header->Invalidate();
}

void ColumnListView::ClickSortColumn(int32 columnIndex)
{
    CLVColumn* column = ColumnAt(columnIndex);
    if (!column || !column->IsSortable())
        return;
    if (sortKey == columnIndex)
        SetSortKey(columnIndex, !ascending);
    else
        SetSortKey(columnIndex, true);
    SortItems();
}

namespace {

// The order of a sort: the old full-list index of the row at each new
// place. Each row's children, and the rows of level 0, are put in order
// among themselves with before, which compares two old indices.
template <typename Before>
std::vector<int32> SortedOrder(const std::vector<int32>& below, CLVCounters& counters,
                               Before before)
{
    int32 count = int32(below.size());
    // The rows still to place, in one stack for every level walked: the
    // heads of the sibling subtrees in [first, end) of the full list go on
    // it sorted, the first on top, so a row's subtree is placed before its
    // next sibling. One stack and one scratch list serve the whole sort.
    std::vector<int32> pending;
    std::vector<int32> heads;
    auto pushSiblings = [&](int32 first, int32 end) {
        heads.clear();
        for (int32 i = first; i < end; i += 1 + below[size_t(i)]) {
            heads.push_back(i);
            counters.rowsVisited++;
        }
        std::stable_sort(heads.begin(), heads.end(), before);
        pending.insert(pending.end(), heads.rbegin(), heads.rend());
    };
    std::vector<int32> order;
    order.reserve(size_t(count));
    pushSiblings(0, count);
    while (!pending.empty()) {
        int32 old = pending.back();
        pending.pop_back();
        order.push_back(old);
        counters.rowsVisited++;
        if (below[size_t(old)] > 0)
            pushSiblings(old + 1, old + 1 + below[size_t(old)]);
    }
    return order;
}

// A table beside the full list in the order of a sort.
template <typename T> void Reorder(std::vector<T>& table, const std::vector<int32>& order)
{
    std::vector<T> sorted;
    sorted.reserve(order.size());
    for (int32 old : order)
        sorted.push_back(table[size_t(old)]);
    table.swap(sorted);
}

} // namespace

void ColumnListView::SortItems()
{
    if (sortKey < 0 || !compare || fullList.empty())
        return;
    std::vector<int32> order;
    if (sortKeyOf && sortCompared) {
        for (size_t i = sortKeys.size(); i < fullList.size(); i++)
            sortKeys.push_back(sortKeyOf(fullList[i]));
        // The rows are not visited: the keys compare them, and each
        // comparison is noted for the list's owner, the tags of the two
        // rows in one word.
        std::vector<uint64> compared;
        // As many as the last sort made, or for the first one about as many
        // as a sort of a package tree makes a row: a list grown in steps
        // would copy what it holds at each.
        compared.reserve(lastComparisons > 0 ? lastComparisons : 2 * fullList.size());
        const uint64* keys = sortKeys.data();
        bool up = ascending;
        order = SortedOrder(rowBelow, counters, [&compared, keys, up](int32 a, int32 b) {
            uint64 first = keys[a], second = keys[b];
            compared.push_back(first << 32 | (second & 0xffffffff));
            uint32 x = uint32(first >> 32), y = uint32(second >> 32);
            return up ? x < y : x > y;
        });
        lastComparisons = compared.size();
        sortCompared(std::move(compared));
    } else {
        order = SortedOrder(rowBelow, counters, [&](int32 a, int32 b) {
            int result = compare(fullList[size_t(a)], fullList[size_t(b)], sortKey);
            return ascending ? result < 0 : result > 0;
        });
    }
    // The rows that move take their new places in the table of places, the
    // rows themselves are not visited; when none moves nothing changes, and
    // when no shown row moves the shown list stays as it is.
    size_t count = fullList.size();
    size_t first = 0;
    while (first < count && order[first] == int32(first))
        first++;
    if (first == count)
        return;
    Reorder(fullList, order);
    Reorder(rowBelow, order);
    Reorder(rowSlots, order);
    bool shownMoved = false;
    for (size_t i = first; i < count; i++) {
        size_t old = size_t(order[i]);
        if (old == i)
            continue;
        places[size_t(rowSlots[i])] = int32(i);
        shownMoved = shownMoved || rowShown[old];
    }
    Reorder(rowShown, order);
    // The type-ahead and sort keys move with their rows.
    if (typeKeys.size() == count) {
        Reorder(typeKeys, order);
        Reorder(wordKeys, order);
    } else {
        typeKeys.clear();
        wordKeys.clear();
    }
    if (sortKeys.size() == count)
        Reorder(sortKeys, order);
    else
        sortKeys.clear();
    if (shownMoved)
        ReorderShown();
}

void ColumnListView::ReorderShown()
{
    // The view stays where it was scrolled to.
    float top = Bounds().top;
    std::vector<BListItem*> shown = ShownInOrder();
    BListView::ReorderItems(shown);
    if (BScrollBar* bar = ScrollBar(B_VERTICAL))
        bar->SetValue(top);
    Invalidate();
}

void ColumnListView::InvalidateRow(const CLVListItem* row)
{
    int32 index = IndexOf(row);
    if (index >= 0)
        InvalidateItem(index);
}

void ColumnListView::Draw(BRect updateRect)
{
    int32 first = IndexOf(BPoint(0, std::max(0.0f, updateRect.top)));
    if (first < 0)
        return;
    int32 last = IndexOf(BPoint(0, updateRect.bottom));
    if (last < 0)
        last = CountItems() - 1;
    for (int32 i = first; i <= last; i++)
        DrawRow(ShownRow(i), ItemFrame(i), true);
}

void ColumnListView::DrawRow(CLVListItem* row, BRect frame, bool complete)
{
    counters.rowsDrawn++;
    rgb_color background = row->IsSelected() ? tint_color(ui_color(B_DOCUMENT_BACKGROUND_COLOR),
                                                          B_HIGHLIGHT_BACKGROUND_TINT)
                                             : ViewColor();
    SetHighColor(background);
    FillRect(frame);
    SetLowColor(background);
    rgb_color text = ui_color(B_DOCUMENT_TEXT_COLOR);
    for (int32 index : order) {
        CLVColumn* column = columns[size_t(index)];
        BRect cell = CellFrame(row, frame, index);
        if (!cell.IsValid())
            continue;
        if (column->IsExpander()) {
            if (!hierarchical || !row->IsSuperItem())
                continue;
            // A triangle pointing right when collapsed, down when expanded.
            float cx = std::floor((cell.left + cell.right) / 2);
            float cy = std::floor((cell.top + cell.bottom) / 2);
            SetHighColor(kTriangle);
            if (row->IsExpanded())
                FillTriangle(BPoint(cx - 4, cy - 2), BPoint(cx + 4, cy - 2), BPoint(cx, cy + 2));
            else
                FillTriangle(BPoint(cx - 2, cy - 4), BPoint(cx - 2, cy + 4), BPoint(cx + 2, cy));
            continue;
        }
        SetHighColor(text);
        row->DrawItemColumn(this, cell, index, complete);
    }
}

void ColumnListView::MouseDown(BPoint where)
{
    int32 index = IndexOf(where);
    CLVListItem* row = ShownRow(index);
    if (row && hierarchical && row->IsSuperItem() &&
        ExpanderFrame(row, ItemFrame(index)).Contains(where)) {
        if (!IsFocus())
            MakeFocus(true);
        if (row->IsExpanded())
            Collapse(row);
        else
            Expand(row);
        return;
    }
    BListView::MouseDown(where);
}

void ColumnListView::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes < 1 || TypeAhead(bytes, numBytes))
        return;
    CLVListItem* row = ShownRow(CurrentSelection());
    if (numBytes == 1 && row && hierarchical &&
        (bytes[0] == B_LEFT_ARROW || bytes[0] == B_RIGHT_ARROW)) {
        if (bytes[0] == B_RIGHT_ARROW) {
            if (row->IsSuperItem())
                Expand(row);
        } else if (row->IsSuperItem() && row->IsExpanded()) {
            Collapse(row);
        } else if (row->parent) {
            // Left on a closed row goes up to its parent.
            SelectByUser(IndexOf(row->parent));
        }
        return;
    }
    BListView::KeyDown(bytes, numBytes);
}

bool ColumnListView::TypeAhead(const char* bytes, int32 numBytes)
{
    int32 modifiers = 0;
    bigtime_t when = system_time();
    if (BMessage* message = Window() ? Window()->CurrentMessage() : nullptr) {
        message->FindInt32("modifiers", &modifiers);
        message->FindInt64("when", &when);
    }
    if (uint32(modifiers) & (B_COMMAND_KEY | B_CONTROL_KEY))
        return false;
    bool searching = !typed.empty() && when >= typedAt && when - typedAt < kTypeAheadPause;
    uint8 first = uint8(bytes[0]);
    if (numBytes == 1 && (first == B_ESCAPE || first == B_BACKSPACE)) {
        if (!searching) {
            typed.clear();
            return false;
        }
        if (first == B_ESCAPE) {
            typed.clear();
            return true;
        }
        typed.erase(vorn::utf8::PreviousCharacter(typed, typed.size()));
        typedAt = when;
        if (!typed.empty())
            FindTyped();
        return true;
    }
    // Control characters (the arrows, Enter, Tab, Delete and the function
    // keys among them) keep their meaning.
    if (first < 0x20 || first == 0x7f)
        return false;
    if (!searching)
        typed.clear();
    typed.append(bytes, size_t(numBytes));
    typedAt = when;
    FindTyped();
    return true;
}

const char* ColumnListView::RowText(const CLVListItem* row) const
{
    for (int32 index : order) {
        const char* text = row->ColumnText(index);
        if (text && *text)
            return text;
    }
    return "";
}

void ColumnListView::FindTyped()
{
    int32 count = FullListCountItems();
    int32 start = std::max(0, FullListCurrentSelection());
    std::string folded = vorn::utf8::CaseFolded(typed.c_str()).value_or(typed);
    for (size_t i = typeKeys.size(); i < fullList.size(); i++) {
        const char* text = RowText(fullList[i]);
        typeKeys.push_back(TypeAheadKey(text));
        wordKeys.push_back(LaterWordsKey(text));
    }
    // Rows whose first bytes differ from the text's are passed over on the
    // table alone; past ASCII every row is compared in full.
    uint32 want = 0, mask = 0;
    for (size_t i = 0; i < 4 && i < typed.size(); i++) {
        uint8 c = uint8(typed[i]);
        if (c >= 0x80) {
            want = mask = 0;
            break;
        }
        want |= uint32(uint8(AsciiLower(c))) << (8 * i);
        mask |= uint32(0xff) << (8 * i);
    }
    for (int32 step = 0; step < count; step++) {
        size_t index = size_t((start + step) % count);
        uint32 key = typeKeys[index];
        if (key != kAnyKey && (key & mask) != want)
            continue;
        CLVListItem* row = fullList[index];
        if (BeginsWith(RowText(row), typed, folded)) {
            Reveal(row);
            return;
        }
    }
    // No row's text begins so: the start of a later word of one may ("count"
    // finds "Word Count"), taken in the same order. A text that begins with
    // an ASCII character is looked for only where that character stands, in
    // either case, and only in the rows whose table of later words holds it
    // (none for a character that is neither a letter nor a digit): a key
    // that finds nothing at 360,110 rows took 41-43 ms when every row's
    // text was read.
    uint8 first = typed.empty() ? 0 : uint8(typed[0]);
    bool ascii = first > 0 && first < 0x80;
    uint64 bit = ascii ? WordBit(first) : 0;
    char either[3] = {AsciiLower(first), char(toupper(first)), 0};
    for (int32 step = 0; step < count && (!ascii || bit); step++) {
        size_t index = size_t((start + step) % count);
        if (ascii && !(wordKeys[index] & bit))
            continue;
        CLVListItem* row = fullList[index];
        const char* text = RowText(row);
        if (!text[0])
            continue;
        for (const char* at = text + 1; *at;) {
            if (ascii) {
                at = strpbrk(at, either);
                if (!at)
                    break;
            }
            if (WordBeginsAt(text, size_t(at - text)) && BeginsWith(at, typed, folded)) {
                Reveal(row);
                return;
            }
            at++;
        }
    }
    beep();
}

void ColumnListView::TextChanged(const CLVListItem* row)
{
    int32 index = FullIndex(row);
    if (index >= 0 && size_t(index) < typeKeys.size()) {
        const char* text = RowText(row);
        typeKeys[size_t(index)] = TypeAheadKey(text);
        wordKeys[size_t(index)] = LaterWordsKey(text);
    }
}

void ColumnListView::Reveal(CLVListItem* row)
{
    // Inner rows first: they only take the mark, and the outermost
    // collapsed one then shows them all in one step.
    for (CLVListItem* ancestor = row->parent; ancestor; ancestor = ancestor->parent) {
        if (!ancestor->IsExpanded())
            Expand(ancestor);
    }
    SelectByUser(IndexOf(row));
}

void ColumnListView::AttachedToWindow()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        vorn::RegisterCommand("list", ListCommand);
        vorn::RegisterDescriber<ColumnListView, BListView>(
            {[](const ColumnListView& list, vorn::ViewRecord& record) {
                record.role = vorn::ViewRole::Table;
                record.AddNumber("rows", list.FullListCountItems());
                record.AddNumber("sort_column", list.SortKey());
            }});
    });
    BListView::AttachedToWindow();
}

BRect ColumnListView::ScrollableDataRect() const
{
    BRect data = BListView::ScrollableDataRect();
    float width = 0;
    for (CLVColumn* column : columns)
        width += column->Width();
    data.right = std::max(0.0f, width - 1);
    return data;
}

void ColumnListView::ScrollBarMoved(BScrollBar* bar, float value)
{
    if (bar->Orientation() == B_HORIZONTAL && header)
        header->ScrollTo(BPoint(value, 0));
}

std::string ColumnListView::ListJson() const
{
    display::JsonWriter out;
    out.BeginObject();
    out.Key("name").String(Name());
    out.Key("columns").BeginArray();
    for (int32 i = 0; i < CountColumns(); i++) {
        CLVColumn* column = columns[size_t(i)];
        int32 position = int32(std::find(order.begin(), order.end(), i) - order.begin());
        out.BeginObject();
        out.Key("label").String(column->Label());
        out.Key("width").Number(column->Width());
        out.Key("flags").Int(column->Flags());
        out.Key("position").Int(position);
        out.EndObject();
    }
    out.EndArray();
    out.Key("sort").BeginObject();
    if (sortKey >= 0) {
        out.Key("column").Int(sortKey);
        out.Key("direction").String(ascending ? "ascending" : "descending");
    } else {
        out.Key("column").Null();
        out.Key("direction").Null();
    }
    out.EndObject();
    out.Key("selection").Int(FullListCurrentSelection());
    out.Key("rows").BeginArray();
    for (const CLVListItem* row : fullList) {
        out.BeginObject();
        out.Key("level").Int(row->OutlineLevel());
        out.Key("expanded").Bool(row->IsExpanded());
        out.Key("shown").Bool(Shown(row));
        out.Key("selected").Bool(row->IsSelected());
        out.Key("cells").BeginArray();
        for (int32 i = 0; i < CountColumns(); i++)
            out.String(row->ColumnText(i));
        out.EndArray();
        out.EndObject();
    }
    out.EndArray();
    out.EndObject();
    return out.Text();
}
