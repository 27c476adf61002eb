// BListView: rows, heights, selection, messages, keys and drawing.
#include <ListView.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <AccessEvents.h>
#include <Handler.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <RemoteView.h>
#include <Window.h>

namespace {

// Rows one notch of the wheel scrolls when the list has no bar.
constexpr float kWheelRows = 3;

} // namespace

// BStringItem reads the view colour back as the background of unselected rows, so changing it
// recolours them too.
BListView::BListView(BRect frame, const char* name, list_view_type type, uint32 resizingMode,
                     uint32 flags)
    : BView(frame, name, resizingMode, flags), type(type)
{
    SetViewColor(ui_color(B_DOCUMENT_BACKGROUND_COLOR));
    SetLowColor(ViewColor());
}

BListView::~BListView() = default;

bool BListView::AddItem(BListItem* item)
{
    return AddItem(item, CountItems());
}

bool BListView::AddItem(BListItem* item, int32 index)
{
    if (!item)
        return false;
    return AddList(std::vector<BListItem*>{item}, index);
}

// The rows must not be null. An empty list of rows succeeds without a redraw, but a bad index
// fails first.
bool BListView::AddList(const std::vector<BListItem*>& newItems, int32 index)
{
    if (index < 0 || index > CountItems())
        return false;
    if (newItems.empty())
        return true;
    BFont font;
    GetFont(&font);
    for (BListItem* item : newItems) {
        item->Update(this, &font);
        // The totals and tops use this copy, not Height(), so a later SetHeight on the row cannot
        // make Removing subtract a different amount than Inserted added.
        item->heightInList = item->Height();
    }
    items.insert(items.begin() + index, newItems.begin(), newItems.end());
    // Inserted reads the new rows out of items, and RowsChanged needs the updated heights, so the
    // order of these three steps matters.
    Inserted(index, int32(newItems.size()));
    RowsChanged(index);
    return true;
}

bool BListView::RemoveItem(BListItem* item)
{
    int32 index = IndexOf(item);
    // The qualified call goes straight to this class's RemoveItems, bypassing a subclass override.
    return index >= 0 && BListView::RemoveItems(index, 1);
}

BListItem* BListView::RemoveItem(int32 index)
{
    BListItem* item = ItemAt(index);
    if (item)
        BListView::RemoveItems(index, 1);
    return item;
}

bool BListView::RemoveItems(int32 index, int32 count)
{
    if (index < 0 || count < 0 || index + count > CountItems())
        return false;
    if (count == 0)
        return true;
    // Has to run before the erase, while the indices still lead to the rows whose heights and
    // selection are being taken out.
    Removing(index, count);
    items.erase(items.begin() + index, items.begin() + index + count);
    RowsChanged(index);
    return true;
}

void BListView::MakeEmpty()
{
    BListView::RemoveItems(0, CountItems());
}

// An index out of range leaves nothing selected. Nothing is redrawn here, and the old selected
// index must still name the old row when this is called.
void BListView::RestoreSelection(int32 index)
{
    if (selected >= 0)
        items[size_t(selected)]->Deselect();
    selected = index >= 0 && index < CountItems() ? index : -1;
    if (selected >= 0)
        items[size_t(selected)]->Select();
}

void BListView::ReorderItems(const std::vector<BListItem*>& reordered)
{
    if (reordered.size() != items.size())
        return;
    // The row is remembered by pointer because its index means another row once items is replaced.
    BListItem* selectedItem = ItemAt(selected);
    items = reordered;
    selected = selectedItem ? IndexOf(selectedItem) : -1;
    // The old index may now name a different row, which a second click would wrongly invoke.
    lastClicked = -1;
    // The heights are the same rows' heights; only the first one, which the
    // others are told from, may have changed. Rows all of one height stay
    // so.
    if (!items.empty() && differing > 0) {
        // With heights 15, 15, 20 the base is 15 and one row differs. Reordered to 20, 15, 15 the
        // base becomes 20 and two rows differ.
        baseHeight = items.front()->heightInList;
        differing = int32(std::count_if(items.begin(), items.end(), [&](const BListItem* item) {
            return item->heightInList != baseHeight;
        }));
    }
    validTops = 0;
    RowsChanged(0);
}

void BListView::Inserted(int32 index, int32 count)
{
    // True when the list was empty before, as the rows are already in. The first row then sets the
    // base height, and the total restarts from an exact zero.
    if (int32(items.size()) == count) {
        baseHeight = items.front()->heightInList;
        differing = 0;
        totalHeight = 0;
    }
    for (int32 i = index; i < index + count; i++) {
        float height = items[size_t(i)]->heightInList;
        totalHeight += height;
        if (height != baseHeight)
            differing++;
    }
    // Tops before the insertion point still hold; the later ones are worked out again when asked
    // for.
    validTops = std::min(validTops, index);
    // A row at the insertion point moves down as well: with row 3 selected, two rows inserted at 3
    // make it 5. No selection (-1) is below every valid index and stays.
    if (selected >= index)
        selected += count;
    if (lastClicked >= index)
        lastClicked += count;
}

void BListView::Removing(int32 index, int32 count)
{
    for (int32 i = index; i < index + count; i++) {
        BListItem* item = items[size_t(i)];
        totalHeight -= item->heightInList;
        if (item->heightInList != baseHeight)
            differing--;
    }
    // When the last rows go, the sums are set to exact zeros so that no rounding remainder of the
    // float subtractions survives.
    if (int32(items.size()) == count) {
        totalHeight = 0;
        differing = 0;
    }
    validTops = std::min(validTops, index);
    // A removed selected row takes the selection with it, quietly.
    if (selected >= index && selected < index + count) {
        // The row object outlives its removal, so its flag is cleared or it would still look
        // selected when added again.
        items[size_t(selected)]->Deselect();
        selected = -1;
    } else if (selected >= index + count) {
        // With row 7 selected, removing two rows at 3 makes it 5.
        selected -= count;
    }
    if (lastClicked >= index)
        lastClicked = -1;
}

// Redraws from the first changed row down, if that is in sight, and tells
// the bars.
void BListView::RowsChanged(int32 from)
{
    vorn::access::Tell(vorn::access::Change::Rows, Window(), this, from);
    BRect bounds = Bounds();
    float top = ItemTop(from);
    if (top <= bounds.bottom)
        Invalidate(BRect(bounds.left, std::max(top, bounds.top), bounds.right, bounds.bottom));
    UpdateScrollBars();
}

BListItem* BListView::ItemAt(int32 index) const
{
    if (index < 0 || index >= CountItems())
        return nullptr;
    return items[size_t(index)];
}

int32 BListView::IndexOf(const BListItem* item) const
{
    auto found = std::find(items.begin(), items.end(), item);
    return found == items.end() ? -1 : int32(found - items.begin());
}

// Extends the table just as far as needed and keeps what is already valid. Heights 15, 20, 15 give
// tops 0, 15, 35, 50; the extra last entry is the total height.
void BListView::EnsureTops(int32 through) const
{
    through = std::min(through, CountItems());
    tops.resize(items.size() + 1);
    if (validTops == 0) {
        tops[0] = 0;
        validTops = 1;
    }
    for (int32 i = validTops; i <= through; i++)
        tops[size_t(i)] = tops[size_t(i - 1)] + items[size_t(i - 1)]->heightInList;
    validTops = std::max(validTops, through + 1);
}

float BListView::ItemTop(int32 index) const
{
    index = std::clamp(index, 0, CountItems());
    if (differing == 0)
        return float(index) * baseHeight;
    EnsureTops(index);
    return tops[size_t(index)];
}

int32 BListView::IndexOf(BPoint point) const
{
    // The x coordinate plays no part. Rows of zero height also end here, since the total is then
    // 0, which keeps the division below from dividing by zero.
    if (point.y < 0 || point.y >= totalHeight || items.empty())
        return -1;
    if (differing == 0)
        return std::min(CountItems() - 1, int32(std::floor(point.y / baseHeight)));
    EnsureTops(CountItems());
    // Finds the first top beyond the point; the row before it contains the point. With tops 0, 15,
    // 35, 50 a y of 15 finds entry 2 and so gives row 1.
    auto after = std::upper_bound(tops.begin(), tops.begin() + CountItems() + 1, point.y);
    return std::clamp(int32(after - tops.begin()) - 1, 0, CountItems() - 1);
}

BRect BListView::ItemFrame(int32 index) const
{
    if (index < 0 || index >= CountItems())
        return BRect();
    BRect bounds = Bounds();
    float top = ItemTop(index);
    // The edges are inclusive pixels: a row of height 15 at 30 ends at 44 and the next starts at
    // 45.
    return BRect(bounds.left, top, bounds.right, top + items[size_t(index)]->heightInList - 1);
}

int32 BListView::RowsPerPage() const
{
    // Rows may differ in height, so the average serves. The floor of one pixel avoids dividing by
    // zero, and at least one row is returned so that the page keys still move.
    float row = items.empty() ? 1 : std::max(1.0f, totalHeight / float(items.size()));
    return std::max(1, int32(std::floor((Bounds().Height() + 1) / row)));
}

void BListView::Select(int32 index, bool)
{
    if (index < 0 || index >= CountItems())
        return;
    // The selection is held both as an index here and as a flag in the row. The row's flag can be
    // changed from outside, so both must agree before the call is skipped.
    if (index == selected && items[size_t(index)]->IsSelected())
        return;
    if (selected >= 0) {
        items[size_t(selected)]->Deselect();
        InvalidateItem(selected);
    }
    selected = index;
    items[size_t(index)]->Select();
    InvalidateItem(index);
    SendSelection();
}

void BListView::Deselect(int32 index)
{
    if (index >= 0 && index == selected)
        DeselectAll();
}

void BListView::DeselectAll()
{
    if (selected < 0)
        return;
    items[size_t(selected)]->Deselect();
    InvalidateItem(selected);
    // Cleared before sending, so the message carries index -1.
    selected = -1;
    SendSelection();
}

bool BListView::IsItemSelected(int32 index) const
{
    return index >= 0 && index == selected;
}

int32 BListView::CurrentSelection(int32 n) const
{
    return n == 0 ? selected : -1;
}

void BListView::SelectionChanged() {}

void BListView::SendSelection()
{
    vorn::access::Tell(vorn::access::Change::Selection, Window(), this, selected);
    SelectionChanged();
    if (selectionMessage)
        Invoke(selectionMessage.get());
}

void BListView::SetSelectionMessage(BMessage* message)
{
    // Takes ownership and deletes the message held before; null turns the notification off.
    selectionMessage.reset(message);
}

void BListView::SetInvocationMessage(BMessage* message)
{
    invocationMessage.reset(message);
}

void BListView::SetTarget(BHandler* newTarget)
{
    // The handler is not owned, so it has to outlive the list or be replaced before it goes.
    target = newTarget;
}

status_t BListView::Invoke(BMessage* message)
{
    if (!message)
        message = invocationMessage.get();
    if (!message)
        return B_BAD_VALUE;
    // The fields go into a copy; added to the kept message, they would pile up with each send.
    BMessage copy(*message);
    copy.AddInt64("when", system_time());
    copy.AddPointer("source", this);
    copy.AddInt32("index", selected);
    if (target)
        return BMessenger(target).SendMessage(&copy);
    if (Window())
        return Window()->PostMessage(&copy);
    return B_NO_INIT;
}

void BListView::InvalidateItem(int32 index)
{
    BRect frame = ItemFrame(index);
    if (frame.IsValid())
        Invalidate(frame);
}

void BListView::ScrollVertically(float top)
{
    // Goes through the bar when there is one, so that its value and the view's position move
    // together.
    if (BScrollBar* bar = ScrollBar(B_VERTICAL)) {
        bar->SetValue(top);
        return;
    }
    ScrollTo(BPoint(Bounds().left, std::max(0.0f, top)));
}

void BListView::ScrollToItem(int32 index)
{
    BRect frame = ItemFrame(index);
    if (!frame.IsValid())
        return;
    BRect bounds = Bounds();
    // A row already in full view causes no scrolling. With bounds 100..249 and a row at 300..314
    // the new top is min(300, 314 - 149) = 165, which puts the row at the lower edge. A row taller
    // than the view is aligned by its top instead.
    if (frame.top < bounds.top)
        ScrollVertically(frame.top);
    else if (frame.bottom > bounds.bottom)
        ScrollVertically(std::min(frame.top, frame.bottom - bounds.Height()));
}

void BListView::ScrollToSelection()
{
    ScrollToItem(selected);
}

void BListView::SelectByUser(int32 index)
{
    Select(index);
    ScrollToItem(index);
}

void BListView::Draw(BRect updateRect)
{
    int32 first = IndexOf(BPoint(0, std::max(0.0f, updateRect.top)));
    if (first < 0)
        return;
    int32 last = IndexOf(BPoint(0, updateRect.bottom));
    // The update area reaches below the last row.
    if (last < 0)
        last = CountItems() - 1;
    for (int32 i = first; i <= last; i++)
        items[size_t(i)]->DrawItem(this, ItemFrame(i), true);
}

void BListView::MouseDown(BPoint where)
{
    if (!IsFocus())
        MakeFocus(true);
    int32 clicks = 1;
    if (Window() && Window()->CurrentMessage())
        clicks = Window()->CurrentMessage()->GetInt32("clicks", 1);
    int32 index = IndexOf(where);
    if (index < 0) {
        lastClicked = -1;
        DeselectAll();
        return;
    }
    // The click count alone is not enough: a quick click on row 2 and then on row 3 also counts
    // two, but must select row 3. The row must also still be selected, which a subclass may have
    // refused in SelectByUser.
    if (clicks >= 2 && index == lastClicked && index == selected) {
        Invoke();
        return;
    }
    lastClicked = index;
    SelectByUser(index);
}

void BListView::KeyDown(const char* bytes, int32 numBytes)
{
    // Input of several bytes, such as a UTF-8 character, is left to the base class. Past this
    // point there is at least one row, so last is valid.
    if (numBytes != 1 || items.empty()) {
        BView::KeyDown(bytes, numBytes);
        return;
    }
    int32 last = CountItems() - 1;
    int32 next;
    switch (uint8(bytes[0])) {
    case B_UP_ARROW:
        // Without a selection, Up starts at the last row and Down at the first.
        next = selected < 0 ? last : std::max(0, selected - 1);
        break;
    case B_DOWN_ARROW:
        next = selected < 0 ? 0 : std::min(last, selected + 1);
        break;
    case B_HOME:
        next = 0;
        break;
    case B_END:
        next = last;
        break;
    case B_PAGE_UP:
        next = std::max(0, (selected < 0 ? 0 : selected) - RowsPerPage());
        break;
    case B_PAGE_DOWN:
        next = std::min(last, (selected < 0 ? 0 : selected) + RowsPerPage());
        break;
    // B_RETURN has the same byte, so this covers both keys. Without a selection the key is still
    // consumed.
    case B_ENTER:
        if (selected >= 0)
            Invoke();
        return;
    default:
        BView::KeyDown(bytes, numBytes);
        return;
    }
    SelectByUser(next);
}

void BListView::MakeFocus(bool focus)
{
    BView::MakeFocus(focus);
}

void BListView::FrameResized(float, float)
{
    UpdateScrollBars();
}

void BListView::AttachedToWindow()
{
    vorn::NoteWindow(Window());
    UpdateScrollBars();
}

void BListView::MessageReceived(BMessage* message)
{
    if (message->what == B_MOUSE_WHEEL_CHANGED) {
        if (BScrollBar* bar = ScrollBar(B_VERTICAL)) {
            bar->MessageReceived(message);
        } else {
            float delta = 0;
            message->FindFloat("be:wheel_delta_y", &delta);
            float row = items.empty() ? 1 : totalHeight / float(items.size());
            // The furthest top that still fills the view: 1500 pixels of rows in a view of
            // Height() 149 give 1350. A short list gives 0, so it stays put.
            float limit = std::max(0.0f, totalHeight - Bounds().Height() - 1);
            ScrollTo(BPoint(Bounds().left,
                            std::clamp(Bounds().top + delta * kWheelRows * row, 0.0f, limit)));
        }
        return;
    }
    BView::MessageReceived(message);
}

BRect BListView::ScrollableDataRect() const
{
    // The bottom is inclusive, so an empty list gives -1.
    return BRect(0, 0, Bounds().Width(), totalHeight - 1);
}
