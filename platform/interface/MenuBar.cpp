// The menu bar: its titles, the session over its open menus, its
// shortcuts and what the remote control reads and chooses.
#include <MenuBar.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include <AccessEvents.h>
#include <Describers.h>
#include <Json.h>
#include <MenuItem.h>
#include <MenuTracking.h>
#include <Message.h>
#include <OS.h>
#include <Window.h>

namespace {

// Posted by the window when a registered shortcut is typed.
constexpr uint32 kShortcut = FourCC('_', 'M', 'S', 'C');
// The command key is left out of this mask because every shortcut has it; it is added back in each
// AddShortcut and RemoveShortcut call.
constexpr uint32 kExtraModifiers = B_SHIFT_KEY | B_CONTROL_KEY | B_OPTION_KEY;

// Visits an item before the items of its submenu, so the order is that of reading the menus from
// the first title down. HandleShortcut relies on this order when two items share a shortcut.
template <typename F> void ForEachItem(const BMenu* menu, F&& call)
{
    for (int32 i = 0; i < menu->CountItems(); i++) {
        BMenuItem* item = menu->ItemAt(i);
        call(item);
        if (item->Submenu())
            ForEachItem(item->Submenu(), call);
    }
}

// Describes one level: an item with a submenu gets an entry, but the submenu's own items are not
// descended into. An item of a disabled menu is reported as disabled even when its own state is
// enabled, because IsChoosable looks at both.
void DescribeItems(const BMenu* menu, vorn::MenuDescription& description)
{
    for (int32 i = 0; i < menu->CountItems(); i++) {
        BMenuItem* item = menu->ItemAt(i);
        vorn::MenuItemDescription entry;
        entry.separator = item->IsSeparator();
        entry.label = item->Label();
        entry.enabled = vorn::menus::IsChoosable(item);
        entry.shortcut = item->Shortcut();
        entry.what = item->Command();
        description.items.push_back(entry);
    }
}

} // namespace

// The session of a bar: its first menu opens below a title.
class BarTracker : public vorn::menus::Tracker
{
public:
    // The menus' windows post to the bar once it is in a window.
    explicit BarTracker(BMenuBar* bar) : Tracker(BMessenger()), bar(bar) {}

    // Gives the title's index, -1 for a point outside the bar and -2 for a point on the bar beside
    // its titles. Tracker::Pointer ends the session for a press at -1 but not at -2, which leaves
    // presses on the bar to BMenuBar::MouseDown.
    int32 TitleAt(BPoint screen) const override
    {
        BPoint where = bar->ConvertFromScreen(screen);
        if (!bar->Bounds().Contains(where))
            return -1;
        int32 title = bar->TitleAt(where);
        return title >= 0 ? title : -2;
    }

    int32 OpenTitle() const override { return bar->openTitle; }

    void SwitchTitle(int32 title) override
    {
        BMenuItem* item = bar->ItemAt(title);
        if (!item || !item->Submenu() || !vorn::menus::IsChoosable(item))
            return;
        // OpenTitleMenu makes the tracker close the old menus, and closing from level 0 clears the
        // sticky state; it is saved here and put back afterwards.
        bool wasSticky = Sticky();
        bar->OpenTitleMenu(title, false);
        SetSticky(wasSticky);
    }

    // Walks from the open title in the given direction, wrapping at the ends and skipping titles
    // that cannot open. With three titles and title 0 open, direction -1 gives (0 - 1 + 3) % 3 =
    // 2. The last of the count tries is the open title itself.
    void StepTitle(int32 direction) override
    {
        int32 count = bar->CountItems();
        int32 title = bar->openTitle;
        for (int32 tried = 0; tried < count; tried++) {
            title = (title + direction + count) % count;
            BMenuItem* item = bar->ItemAt(title);
            if (item->Submenu() && vorn::menus::IsChoosable(item)) {
                bar->OpenTitleMenu(title, true);
                return;
            }
        }
    }

    // Runs before Close, whose call to Finished sets openTitle to -1, so the title can still be
    // read here. MouseDown compares both values with the press it receives.
    void LostActivation() override
    {
        bar->lostTitle = bar->openTitle;
        bar->lostAt = system_time();
    }

    // Called by Tracker::Close after the menu windows are gone. The bar's state is reset first, so
    // that it is back at rest by the time the item is invoked.
    void Finished(BMenuItem* chosen) override
    {
        bar->openTitle = -1;
        bar->SetEventMask(0);
        bar->Invalidate();
        if (chosen) {
            // Marking comes before invoking, so the item already has its new mark when its message
            // is sent.
            if (chosen->Menu() && chosen->Menu()->IsRadioMode())
                chosen->SetMarked(true);
            chosen->Invoke();
        }
    }

private:
    BMenuBar* bar;
};

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout,
                   bool resizeToFit)
    : BMenu(name, layout), resizeToFit(resizeToFit)
{
    MoveTo(frame.LeftTop());
    ResizeTo(frame.Width(), frame.Height());
    SetResizingMode(resizingMode);
    tracker = std::make_unique<BarTracker>(this);
    static std::once_flag describerRegistered;
    std::call_once(describerRegistered, [] {
        vorn::RegisterDescriber<BMenuBar>({Describe, Choose});
    });
}

BMenuBar::~BMenuBar()
{
    // The menus close before the items they show go.
    tracker.reset();
}

void BMenuBar::AttachedToWindow()
{
    BMenu::AttachedToWindow();
    tracker->SetSink(BMessenger(this));
    if (resizeToFit) {
        BFont font;
        GetFont(&font);
        float height = vorn::menus::BarHeight(font);
        float width = Frame().Width();
        uint32 horizontal = ResizingMode() & (B_FOLLOW_LEFT | B_FOLLOW_RIGHT);
        // A row's look is at least as wide as the bounds passed in, so bounds of width 0 yield the
        // width of the titles alone: titles of 40 and 50 pixels give 1 + 40 + 50 = 91.
        if (horizontal != (B_FOLLOW_LEFT | B_FOLLOW_RIGHT))
            width = vorn::menus::MakeLook(this, BRect(0, 0, 0, height)).bounds.Width();
        ResizeTo(width, height);
    }
    SyncShortcuts();
}

// Undoes what attaching and opening did while Window() still answers. Clearing the set matters:
// keys left in it would count as registered, and a later attach would skip them.
void BMenuBar::DetachedFromWindow()
{
    tracker->Close(nullptr, false);
    for (auto& key : registered)
        Window()->RemoveShortcut(key.first, key.second | B_COMMAND_KEY);
    registered.clear();
}

void BMenuBar::ItemsChanged(bool shortcuts)
{
    if (!Window())
        return;
    Invalidate();
    // An item enabled, marked or renamed in one of its menus.
    vorn::access::Tell(vorn::access::Change::State, Window(), this);
    if (shortcuts)
        SyncShortcuts();
    tracker->Refresh();
}

// Compares the shortcuts the items have now with those registered and passes on just the
// differences. As wanted is a set, two items with the same shortcut lead to one registration.
void BMenuBar::SyncShortcuts()
{
    BWindow* window = Window();
    if (!window)
        return;
    std::set<std::pair<uint32, uint32>> wanted;
    ForEachItem(this, [&](BMenuItem* item) {
        uint32 modifiers = 0;
        char key = item->Shortcut(&modifiers);
        // Lower case makes 'N' and 'n' the same key; HandleShortcut folds the item's character in
        // the same way before comparing.
        if (key)
            wanted.insert({uint32(tolower(uint8(key))), modifiers & kExtraModifiers});
    });
    for (auto& key : registered) {
        if (!wanted.count(key))
            window->RemoveShortcut(key.first, key.second | B_COMMAND_KEY);
    }
    for (auto& key : wanted) {
        if (registered.count(key))
            continue;
        // The message carries the key and its modifiers, not the item. HandleShortcut looks the
        // item up on arrival, so an item removed or deleted in the meantime is simply not found.
        auto* message = new BMessage(kShortcut);
        message->AddInt32("key", int32(key.first));
        message->AddInt32("modifiers", int32(key.second));
        window->AddShortcut(key.first, key.second | B_COMMAND_KEY, message, this);
    }
    registered = wanted;
}

void BMenuBar::HandleShortcut(BMessage* message)
{
    // Keys reach only the active window; one posted to it while inactive
    // does nothing either.
    if (!Window() || !Window()->IsActive())
        return;
    uint32 key = uint32(message->GetInt32("key", 0));
    uint32 modifiers = uint32(message->GetInt32("modifiers", 0));
    BMenuItem* found = nullptr;
    ForEachItem(this, [&](BMenuItem* item) {
        uint32 itemModifiers = 0;
        char character = item->Shortcut(&itemModifiers);
        // ForEachItem cannot be stopped early, so testing found first keeps a later match from
        // replacing the first one.
        if (found || !character || uint32(tolower(uint8(character))) != key ||
            (itemModifiers & kExtraModifiers) != modifiers)
            return;
        // The first enabled item with the shortcut answers it.
        if (vorn::menus::IsChoosable(item) && !item->Submenu())
            found = item;
    });
    if (found)
        found->Invoke();
}

int32 BMenuBar::TitleAt(BPoint where) const
{
    // Called for its side effect: it sets the items' frames, which the loop then reads. The look
    // it returns is not needed.
    vorn::menus::MakeLook(this, Bounds());
    for (int32 i = 0; i < CountItems(); i++) {
        if (ItemAt(i)->Frame().Contains(where))
            return i;
    }
    return -1;
}

// Also serves to change from one open title to another. Tracker::Open closes the earlier menus
// without calling Finished, so the openTitle set here is not reset to -1 by that.
void BMenuBar::OpenTitleMenu(int32 index, bool keyboard)
{
    BMenuItem* item = ItemAt(index);
    if (!item || !item->Submenu())
        return;
    vorn::menus::MakeLook(this, Bounds());
    openTitle = index;
    Invalidate();
    BRect frame = item->Frame();
    BPoint below = ConvertToScreen(BPoint(frame.left, Bounds().bottom + 1));
    tracker->Open(item->Submenu(), below);
    // While the menus are open the bar hears the pointer anywhere in its
    // window, so that moving onto another title opens that one.
    SetEventMask(B_POINTER_EVENTS);
    // This has to follow Open, which clears the sticky state when it closes earlier menus;
    // HighlightFirst needs the new level to be there.
    if (keyboard) {
        tracker->SetSticky(true);
        tracker->HighlightFirst();
    }
}

// A negative menuIndex starts at the first title. The search does not wrap: if no title from there
// on can open, nothing happens.
void BMenuBar::StartMenuBar(int32 menuIndex)
{
    for (int32 title = std::max<int32>(0, menuIndex); title < CountItems(); title++) {
        BMenuItem* item = ItemAt(title);
        if (item->Submenu() && vorn::menus::IsChoosable(item)) {
            OpenTitleMenu(title, true);
            return;
        }
    }
}

bool BMenuBar::MenuKey(const char* bytes)
{
    if (!tracker->IsOpen())
        return false;
    tracker->Key(bytes);
    return true;
}

void BMenuBar::Draw(BRect)
{
    vorn::menus::MenuLook look = vorn::menus::MakeLook(this, Bounds());
    look.highlighted = openTitle >= 0 ? openTitle : pressedTitle;
    vorn::menus::DrawLook(this, look);
}

// With menus open, a press on the open title closes them if they are sticky, a press on another
// title that can open moves to it, and any other press on the bar closes them and does nothing
// more.
void BMenuBar::MouseDown(BPoint where)
{
    int32 title = TitleAt(where);
    BMenuItem* item = ItemAt(title);
    bool choosable = vorn::menus::IsChoosable(item);
    if (tracker->IsOpen()) {
        if (title == openTitle && tracker->Sticky()) {
            tracker->Close(nullptr, true);
            return;
        }
        if (title < 0 || !choosable || !item->Submenu()) {
            tracker->Close(nullptr, true);
            return;
        }
    }
    if (!choosable)
        return;
    // A press on the open title closes its menu. The menu may have closed
    // already, when the activation that this press took from it was heard
    // before the press itself.
    BMessage* current = Window()->CurrentMessage();
    int64 when = 0;
    // A press stamped 1000 with the loss of activation heard at 1200 is the press that closed the
    // menu, so the menu stays closed. A press at 5000 is a new one and opens it again. Clearing
    // lostTitle makes this apply once.
    if (!tracker->IsOpen() && title == lostTitle && current &&
        current->FindInt64("when", &when) == B_OK && when <= lostAt) {
        lostTitle = -1;
        return;
    }
    // Until the button is released the bar hears the pointer outside its frame as well, so the
    // release over an open menu or elsewhere reaches MouseUp.
    SetMouseEventMask(B_POINTER_EVENTS, 0);
    if (!item->Submenu()) {
        // A title without a menu is chosen when released over it.
        pressedTitle = title;
        Invalidate();
        return;
    }
    if (title != openTitle || !tracker->IsOpen())
        OpenTitleMenu(title, false);
    // Not sticky while the button is held. A release over the same title makes the menu sticky in
    // Tracker::Pointer, and the next press on the title then closes it.
    tracker->SetSticky(false);
}

// A pressed title without a menu is invoked if the release is still over it; sliding off cancels
// it. pressedTitle is cleared before either outcome, so the highlight goes in both cases.
void BMenuBar::MouseUp(BPoint where)
{
    if (pressedTitle >= 0) {
        int32 title = pressedTitle;
        pressedTitle = -1;
        Invalidate();
        BMenuItem* item = ItemAt(title);
        if (TitleAt(where) == title && vorn::menus::IsChoosable(item))
            item->Invoke();
        return;
    }
    if (tracker->IsOpen())
        tracker->Pointer(vorn::menus::kUp, ConvertToScreen(where));
}

void BMenuBar::MouseMoved(BPoint where, uint32, const BMessage*)
{
    // The tracker compares points with the menu windows' frames on the screen, so points in the
    // bar's coordinates have to be converted first.
    if (tracker->IsOpen())
        tracker->Pointer(vorn::menus::kMove, ConvertToScreen(where));
}

void BMenuBar::MessageReceived(BMessage* message)
{
    if (message->what == kShortcut) {
        HandleShortcut(message);
        return;
    }
    // The tracker takes its own kinds of message even when it drops them as outdated, so these do
    // not get as far as BMenu.
    if (tracker->HandleMessage(message))
        return;
    BMenu::MessageReceived(message);
}

void BMenuBar::Describe(const BMenuBar& bar, vorn::ViewRecord& record)
{
    record.role = vorn::ViewRole::MenuBar;
    vorn::menus::MenuLook look = vorn::menus::MakeLook(&bar, bar.Bounds());
    display::JsonWriter out;
    out.BeginArray();
    for (const auto& item : look.items) {
        out.BeginObject();
        out.Key("label").String(item.label);
        out.Key("enabled").Bool(item.enabled);
        out.Key("frame").Frame(item.frame);
        out.EndObject();
    }
    out.EndArray();
    record.AddJson("items", out.Text());
    record.AddNumber("open", bar.openTitle);

    for (int32 i = 0; i < bar.CountItems(); i++) {
        BMenuItem* title = bar.ItemAt(i);
        vorn::MenuDescription menu;
        menu.label = title->Label();
        menu.enabled = vorn::menus::IsChoosable(title);
        if (title->Submenu())
            DescribeItems(title->Submenu(), menu);
        record.actions.push_back(menu);
    }
}

status_t BMenuBar::Choose(BMenuBar& bar, const std::string& menuLabel, const std::string& itemLabel)
{
    for (int32 i = 0; i < bar.CountItems(); i++) {
        BMenuItem* title = bar.ItemAt(i);
        if (strcmp(title->Label(), menuLabel.c_str()) != 0 || !title->Submenu())
            continue;
        BMenuItem* item = title->Submenu()->FindItem(itemLabel.c_str());
        if (!item)
            return B_NAME_NOT_FOUND;
        if (!vorn::menus::IsChoosable(item) || item->Submenu())
            return B_NOT_ALLOWED;
        // As a click on it would: the open menus close, then it is invoked.
        bar.tracker->Close(nullptr, true);
        if (item->Menu()->IsRadioMode())
            item->SetMarked(true);
        return item->Invoke();
    }
    return B_NAME_NOT_FOUND;
}
