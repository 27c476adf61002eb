// A list view: a column of rows (BListItem) that the user selects with the
// pointer and the keyboard and invokes with a double click or Enter. Only
// the rows inside the update area are drawn; finding a row by position and
// appending one take constant time when the rows are of one height (the
// usual case), otherwise a lazily kept table of row tops answers.
#pragma once

#include <memory>
#include <vector>

#include <ListItem.h>
#include <ScrollBar.h>
#include <View.h>

class BHandler;
class BMessage;

enum list_view_type : uint32
{
    B_SINGLE_SELECTION_LIST = 0,
    B_MULTIPLE_SELECTION_LIST = 1,
};

class BListView : public BView, public vorn::Scrollable
{
public:
    // Only single selection is kept; a multiple-selection list behaves the
    // same way.
    BListView(BRect frame, const char* name, list_view_type type = B_SINGLE_SELECTION_LIST,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
              uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
    // The rows are not deleted: they belong to whoever added them.
    ~BListView() override;

    virtual bool AddItem(BListItem* item);
    virtual bool AddItem(BListItem* item, int32 index);
    virtual bool RemoveItem(BListItem* item);
    virtual BListItem* RemoveItem(int32 index);
    // Removes count rows from index on; false when the range is not inside.
    virtual bool RemoveItems(int32 index, int32 count);
    // Inserts rows at index in one step (the cost is the rows plus one
    // shift of the rows behind).
    bool AddList(const std::vector<BListItem*>& newItems, int32 index);
    void MakeEmpty();

    BListItem* ItemAt(int32 index) const;
    BListItem* FirstItem() const { return ItemAt(0); }
    BListItem* LastItem() const { return ItemAt(CountItems() - 1); }
    // A linear search; subclasses that know better override it.
    virtual int32 IndexOf(const BListItem* item) const;
    // The row at a point of the view's coordinates, or -1.
    int32 IndexOf(BPoint point) const;
    int32 CountItems() const { return int32(items.size()); }
    bool IsEmpty() const { return items.empty(); }
    bool HasItem(const BListItem* item) const { return IndexOf(item) >= 0; }
    BRect ItemFrame(int32 index) const;
    list_view_type ListType() const { return type; }

    // Selects the row (extend is ignored: one row at a time); an index out
    // of range changes nothing. The selection message is sent when the
    // selection changed.
    void Select(int32 index, bool extend = false);
    void Deselect(int32 index);
    void DeselectAll();
    bool IsItemSelected(int32 index) const;
    // The index of the selected row (only n = 0 can have one), or -1.
    int32 CurrentSelection(int32 n = 0) const;
    // Called after the selection changed, before the message is sent.
    virtual void SelectionChanged();

    // The list keeps the messages. They go to the target, or to the window
    // when there is none, with "when" (int64), "source" (pointer) and
    // "index" (int32, the selected row) added.
    void SetSelectionMessage(BMessage* message);
    void SetInvocationMessage(BMessage* message);
    BMessage* SelectionMessage() const { return selectionMessage.get(); }
    BMessage* InvocationMessage() const { return invocationMessage.get(); }
    void SetTarget(BHandler* target);
    BHandler* Target() const { return target; }
    // Sends the message (the invocation message when null).
    virtual status_t Invoke(BMessage* message = nullptr);

    void ScrollToSelection();
    void ScrollToItem(int32 index);
    void InvalidateItem(int32 index);

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focus = true) override;
    void FrameResized(float width, float height) override;
    void AttachedToWindow() override;
    void MessageReceived(BMessage* message) override;

    BRect ScrollableDataRect() const override;

protected:
    // How many rows PageUp and PageDown move: those that fit the view.
    int32 RowsPerPage() const;
    // The top of row index (index == CountItems() gives the total height).
    float ItemTop(int32 index) const;
    // Called when the selection moved by a key or a click on a row, before
    // Select: lets a subclass refuse or redirect.
    virtual void SelectByUser(int32 index);
    // Sends the selection message (after SelectionChanged).
    void SendSelection();
    // Puts the selection on a row without telling anyone: for a subclass
    // that reorders its rows and keeps the same row selected.
    void RestoreSelection(int32 index);
    // The rows shown, the same ones in a new order; each keeps the height
    // it was measured at and the selected row stays selected. Nothing is
    // measured again: a sort of a hundred thousand rows costs no font
    // lookups.
    void ReorderItems(const std::vector<BListItem*>& reordered);

private:
    void Inserted(int32 index, int32 count);
    void Removing(int32 index, int32 count);
    void RowsChanged(int32 from);
    void ScrollVertically(float top);
    void EnsureTops(int32 through) const;

    list_view_type type;
    std::vector<BListItem*> items;
    int32 selected = -1;
    std::unique_ptr<BMessage> selectionMessage;
    std::unique_ptr<BMessage> invocationMessage;
    BHandler* target = nullptr;

    // Row heights: while every row has baseHeight (differing == 0) a row's
    // top is index * baseHeight. Otherwise tops[i] holds the top of row i,
    // valid for i < validTops.
    float baseHeight = 0;
    int32 differing = 0;
    float totalHeight = 0;
    mutable std::vector<float> tops;
    mutable int32 validTops = 0;

    // The row of the last click, to tell a double click on it.
    int32 lastClicked = -1;
};
