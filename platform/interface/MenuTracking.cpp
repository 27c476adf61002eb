// How menus look, the windows of open menus and the tracking session.
#include <MenuTracking.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <AccessEvents.h>
#include <Automation.h>
#include <Describers.h>
#include <Display.h>
#include <Json.h>
#include <MenuItem.h>
#include <Message.h>

namespace vorn::menus {

// Lays out the items' frames.
struct ItemAccess
{
    // BMenuItem names this struct as a friend, which lets MakeLook write the private frame without
    // a public setter.
    static void SetFrame(BMenuItem* item, BRect frame) { item->frame = frame; }
};

namespace {

// Padding around a title of a bar and in front of and behind a menu item.
constexpr float kTitlePadding = 8;
// Kept free in front of each label in a column, marked or not, so that the labels line up.
constexpr float kMarkWidth = 14;
constexpr float kRightMargin = 10;
constexpr float kShortcutGap = 22;
constexpr float kArrowWidth = 14;
constexpr float kSeparatorHeight = 8;
constexpr float kMinimumWidth = 60;

// Leading is left out, and rounding up keeps the text within its row: an ascent of 9.3 and a
// descent of 2.4 give 12.
float TextHeight(const BFont& font)
{
    font_height height;
    font.GetHeight(&height);
    return std::ceil(height.ascent + height.descent);
}

float Ascent(const BFont& font)
{
    font_height height;
    font.GetHeight(&height);
    return height.ascent;
}

rgb_color Background()
{
    return ui_color(B_MENU_BACKGROUND_COLOR);
}

rgb_color Light()
{
    return tint_color(Background(), B_LIGHTEN_MAX_TINT);
}

rgb_color Shadow()
{
    return tint_color(Background(), B_DARKEN_2_TINT);
}

rgb_color DarkShadow()
{
    return tint_color(Background(), B_DARKEN_4_TINT);
}

rgb_color DisabledText()
{
    return tint_color(Background(), B_DISABLED_LABEL_TINT);
}

BFont FontOf(const BView* view)
{
    BFont font;
    view->GetFont(&font);
    return font;
}

void DrawItem(BView* view, const MenuLook& look, const ItemLook& item, bool highlighted,
              float ascent, float textHeight)
{
    BRect frame = item.frame;
    if (item.separator) {
        // A shadow line with a light line right below it looks engraved. For a frame from 20 to 27
        // they are drawn at 23 and 24.
        float y = std::floor((frame.top + frame.bottom) / 2);
        view->SetHighColor(Shadow());
        view->StrokeLine(BPoint(frame.left + 1, y), BPoint(frame.right - 1, y));
        view->SetHighColor(Light());
        view->StrokeLine(BPoint(frame.left + 1, y + 1), BPoint(frame.right - 1, y + 1));
        return;
    }
    if (highlighted) {
        view->SetHighColor(ui_color(B_MENU_SELECTION_BACKGROUND_COLOR));
        view->FillRect(frame);
    }
    rgb_color text = item.enabled ? ui_color(highlighted ? B_MENU_SELECTED_ITEM_TEXT_COLOR
                                                         : B_MENU_ITEM_TEXT_COLOR)
                                  : DisabledText();
    view->SetHighColor(text);
    view->SetLowColor(highlighted ? ui_color(B_MENU_SELECTION_BACKGROUND_COLOR) : Background());
    // Centres the text in the row. The 1 is added because Height() is one less than the number of
    // pixel rows: with top 2, height 15, text height 12 and ascent 9.3 the baseline is floor(2 + 2
    // + 9.3) = 13.
    float baseline = std::floor(frame.top + (frame.Height() + 1 - textHeight) / 2 + ascent);
    // A bar shows labels alone; marks, arrows and shortcuts belong to columns.
    if (look.layout == B_ITEMS_IN_ROW) {
        view->DrawString(item.label.c_str(), BPoint(frame.left + kTitlePadding, baseline));
        return;
    }
    view->DrawString(item.label.c_str(), BPoint(frame.left + kMarkWidth, baseline));
    if (item.marked) {
        // A check mark in front of the label.
        float x = frame.left + 3;
        float y = baseline - 4;
        view->SetPenSize(2);
        view->StrokeLine(BPoint(x, y), BPoint(x + 3, y + 3));
        view->StrokeLine(BPoint(x + 3, y + 3), BPoint(x + 8, y - 4));
        view->SetPenSize(1);
    }
    // An item with a submenu shows the arrow in place of its shortcut. MakeLook measures the width
    // by the same choice, so the two have to change together.
    if (item.submenu) {
        float x = frame.right - kRightMargin;
        float middle = std::floor((frame.top + frame.bottom) / 2);
        view->FillTriangle(BPoint(x - 4, middle - 4), BPoint(x - 4, middle + 4), BPoint(x, middle));
    } else if (!item.shortcut.empty()) {
        float width = view->StringWidth(item.shortcut.c_str());
        view->DrawString(item.shortcut.c_str(),
                         BPoint(frame.right - kRightMargin - width, baseline));
    }
}

} // namespace

// Null gives false, so callers can pass on the result of a lookup without testing it. An item that
// is in no menu is judged by its own state.
bool IsChoosable(const BMenuItem* item)
{
    if (!item || item->IsSeparator() || !item->IsEnabled())
        return false;
    return !item->Menu() || item->Menu()->IsEnabled();
}

float BarHeight(const BFont& font)
{
    return TextHeight(font) + 6;
}

// Works in two passes: the first sets the frames of the menu's items, the second copies what
// drawing and hit testing need into the look. Since the look holds copies and no item pointers, a
// menu window can draw it in its own thread without touching the items.
MenuLook MakeLook(const BMenu* menu, BRect rowBounds)
{
    MenuLook look;
    look.name = menu->Name();
    look.layout = menu->Layout();
    look.enabled = menu->IsEnabled();
    BFont font = FontOf(menu);
    float textHeight = TextHeight(font);

    if (look.layout == B_ITEMS_IN_ROW) {
        float height =
            rowBounds.IsValid() && rowBounds.Height() > 0 ? rowBounds.Height() : BarHeight(font);
        float x = 1;
        for (int32 i = 0; i < menu->CountItems(); i++) {
            BMenuItem* item = menu->ItemAt(i);
            float width = std::ceil(font.StringWidth(item->Label())) + 2 * kTitlePadding;
            // Rectangles include their right edge, hence the -1: a label 30.2 wide takes 31 + 16 =
            // 47 pixels, from 1 to 47, and the next title starts at 48.
            ItemAccess::SetFrame(item, BRect(x, 1, x + width - 1, height - 1));
            x += width;
        }
        look.bounds = BRect(0, 0, std::max(x, rowBounds.Width()), height);
    } else {
        float itemHeight = textHeight + 4;
        float widest = 0;
        for (int32 i = 0; i < menu->CountItems(); i++) {
            BMenuItem* item = menu->ItemAt(i);
            // A separator takes height but has no say in the width.
            if (item->IsSeparator())
                continue;
            // A label 25 wide with a shortcut 38 wide needs 14 + 25 + 10 + 22 + 38 = 109.
            float width = kMarkWidth + std::ceil(font.StringWidth(item->Label())) + kRightMargin;
            std::string shortcut = item->ShortcutText();
            if (item->Submenu())
                width += kArrowWidth;
            else if (!shortcut.empty())
                width += kShortcutGap + std::ceil(font.StringWidth(shortcut.c_str()));
            widest = std::max(widest, width);
        }
        // The 2 leaves one pixel for the border on either side: for a widest item of 109 the width
        // is 111, the items run from 1 to 109 and the panel from 0 to 110.
        float width = std::max(widest + 2, kMinimumWidth);
        // Items start two pixels down, and the bounds end two pixels below the last one.
        // OpenSubmenu subtracts the same 2 to line up a submenu, so both places must agree.
        float y = 2;
        for (int32 i = 0; i < menu->CountItems(); i++) {
            BMenuItem* item = menu->ItemAt(i);
            float height = item->IsSeparator() ? kSeparatorHeight : itemHeight;
            ItemAccess::SetFrame(item, BRect(1, y, width - 2, y + height - 1));
            y += height;
        }
        look.bounds = BRect(0, 0, width - 1, y + 1);
    }

    // This pass has to come after the layout above, as it copies the frames set there.
    for (int32 i = 0; i < menu->CountItems(); i++) {
        BMenuItem* item = menu->ItemAt(i);
        ItemLook entry;
        entry.label = item->Label();
        entry.shortcut = item->ShortcutText();
        entry.shortcutChar = item->Shortcut();
        entry.what = item->Command();
        entry.enabled = IsChoosable(item);
        entry.marked = item->IsMarked();
        entry.separator = item->IsSeparator();
        entry.submenu = item->Submenu() != nullptr;
        entry.frame = item->Frame();
        look.items.push_back(entry);
    }
    return look;
}

void DrawLook(BView* view, const MenuLook& look)
{
    BRect bounds = view->Bounds();
    BFont font = FontOf(view);
    float ascent = Ascent(font);
    float textHeight = TextHeight(font);
    // The whole view is painted here, not just the items; MenuView relies on this, as its
    // transparent view colour means nothing is erased beforehand.
    view->SetHighColor(Background());
    view->FillRect(bounds);
    // A raised panel: light top and left edges, shadowed bottom and right.
    view->SetHighColor(Light());
    view->StrokeLine(bounds.LeftTop(), bounds.RightTop());
    view->StrokeLine(bounds.LeftTop(), bounds.LeftBottom());
    view->SetHighColor(look.layout == B_ITEMS_IN_ROW ? DarkShadow() : Shadow());
    view->StrokeLine(bounds.LeftBottom(), bounds.RightBottom());
    if (look.layout != B_ITEMS_IN_ROW)
        view->StrokeLine(bounds.RightTop(), bounds.RightBottom());
    // A highlighted index of -1 matches no item.
    for (size_t i = 0; i < look.items.size(); i++)
        DrawItem(view, look, look.items[i], int32(i) == look.highlighted, ascent, textHeight);
}

// The point is in the menu's own coordinates. Separators and disabled items are found too; callers
// decide with IsChoosable what may be done with them.
int32 ItemIndexAt(const MenuLook& look, BPoint where)
{
    for (size_t i = 0; i < look.items.size(); i++) {
        if (look.items[i].frame.Contains(where))
            return int32(i);
    }
    return -1;
}

// The view that fills a menu's window.
class MenuWindow::MenuView : public BView
{
public:
    MenuView(BRect frame, const MenuLook& look)
        : BView(frame, "MenuView", B_FOLLOW_ALL, B_WILL_DRAW), look(look)
    {
        SetViewColor(B_TRANSPARENT_COLOR);
        static std::once_flag registered;
        std::call_once(registered, [] { vorn::RegisterDescriber<MenuView>({Describe, Choose}); });
    }

    void SetLook(const MenuLook& newLook)
    {
        bool moved = newLook.highlighted != look.highlighted;
        look = newLook;
        Invalidate();
        if (moved)
            vorn::access::Tell(vorn::access::Change::Selection, Window(), this, look.highlighted);
    }

    // The view needs the focus for KeyDown to be called.
    void AttachedToWindow() override { MakeFocus(true); }
    void Draw(BRect) override { DrawLook(this, look); }

    void MouseDown(BPoint where) override
    {
        // A drag that began in this menu keeps reporting here when it leaves the window, up to and
        // including the release, so the tracker can follow it into another menu.
        SetMouseEventMask(B_POINTER_EVENTS, 0);
        ForwardPointer(kDown, where);
    }
    void MouseUp(BPoint where) override { ForwardPointer(kUp, where); }
    void MouseMoved(BPoint where, uint32, const BMessage*) override
    {
        ForwardPointer(kMove, where);
    }

    void KeyDown(const char* bytes, int32 numBytes) override
    {
        BMessage message(kTrackKey);
        // The string is built from the given count, so the bytes need no terminating zero; a
        // negative count gives an empty string, which Tracker::Key ignores.
        message.AddString("bytes", std::string(bytes, size_t(std::max(0, numBytes))).c_str());
        Owner()->Forward(&message);
    }

private:
    // The menu, its items as they are drawn (for a click in the middle of
    // one) and its items to choose.
    static void Describe(const MenuView& view, vorn::ViewRecord& record)
    {
        const MenuLook& look = view.look;
        record.role = vorn::ViewRole::Menu;
        display::JsonWriter out;
        out.BeginArray();
        for (size_t i = 0; i < look.items.size(); i++) {
            const ItemLook& item = look.items[i];
            out.BeginObject();
            if (item.separator) {
                out.Key("separator").Bool(true);
            } else {
                out.Key("label").String(item.label);
                out.Key("enabled").Bool(item.enabled);
                if (!item.shortcut.empty())
                    out.Key("shortcut").String(item.shortcut);
                if (item.marked)
                    out.Key("marked").Bool(true);
                if (item.submenu)
                    out.Key("submenu").Bool(true);
                out.Key("highlighted").Bool(int32(i) == look.highlighted);
            }
            out.Key("frame").Frame(item.frame);
            out.EndObject();
        }
        out.EndArray();
        record.AddString("menu", look.name);
        record.AddJson("items", out.Text());

        vorn::MenuDescription menu;
        menu.label = look.name;
        menu.enabled = look.enabled;
        for (size_t i = 0; i < look.items.size(); i++) {
            const ItemLook& item = look.items[i];
            vorn::MenuItemDescription entry;
            entry.highlighted = int32(i) == look.highlighted;
            entry.label = item.label;
            entry.enabled = item.enabled;
            entry.shortcut = item.shortcutChar;
            entry.what = item.what;
            entry.separator = item.separator;
            menu.items.push_back(entry);
        }
        record.actions.push_back(menu);
    }

    static status_t Choose(MenuView& view, const std::string& menu, const std::string& item)
    {
        const MenuLook& look = view.look;
        // Compared as the names' C strings, up to a first zero byte.
        if (look.name != menu.c_str())
            return B_NAME_NOT_FOUND;
        for (size_t i = 0; i < look.items.size(); i++) {
            const ItemLook& entry = look.items[i];
            if (entry.separator || entry.label != item.c_str())
                continue;
            if (!entry.enabled)
                return B_NOT_ALLOWED;
            BMessage message(kTrackChoose);
            message.AddInt32("index", int32(i));
            view.Owner()->Forward(&message);
            return B_OK;
        }
        return B_NAME_NOT_FOUND;
    }

    // The cast holds because MenuWindow's constructor creates this view and adds it to itself.
    MenuWindow* Owner() const { return static_cast<MenuWindow*>(Window()); }

    void ForwardPointer(PointerKind kind, BPoint where)
    {
        BMessage message(kTrackPointer);
        message.AddInt32("kind", kind);
        // The tracker has to tell on which of several windows a point lies, so it is sent in
        // screen coordinates.
        message.AddPoint("screen_where", ConvertToScreen(where));
        Owner()->Forward(&message);
    }

    MenuLook look;
};

// The session and level given here are stamped on what the window forwards, so the tracker can
// tell which opening of the menus, and which of them, a message comes from.
MenuWindow::MenuWindow(BRect frame, const MenuLook& look, const BMessenger& sink, int32 session,
                       int32 level)
    : BWindow(frame, look.name.c_str(), B_BORDERED_WINDOW,
              B_NOT_MOVABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE |
                  B_NOT_RESIZABLE),
      sink(sink), session(session), level(level)
{
    panel = new MenuView(Bounds(), look);
    AddChild(panel);
}

MenuWindow::~MenuWindow()
{
    // Set only by AdoptTracker, which hands over ownership; in a window opened for a level it is
    // null and the delete does nothing.
    delete tracker;
}

void MenuWindow::SetLook(const MenuLook& look)
{
    panel->SetLook(look);
}

// From here on the tracker belongs to this window and gets its messages through it. Levels opened
// afterwards receive the new sink as well, so their input arrives here too.
void MenuWindow::AdoptTracker(Tracker* newTracker)
{
    tracker = newTracker;
    sink = BMessenger(this);
    tracker->SetSink(sink);
}

void MenuWindow::Forward(BMessage* message)
{
    message->AddInt32("session", session);
    message->AddInt32("level", level);
    sink.SendMessage(message);
}

void MenuWindow::MessageReceived(BMessage* message)
{
    // Without an adopted tracker the messages go straight on to BWindow.
    if (tracker && tracker->HandleMessage(message))
        return;
    BWindow::MessageReceived(message);
}

void MenuWindow::WindowActivated(bool active)
{
    BMessage message(kTrackActivated);
    message.AddBool("active", active);
    Forward(&message);
}

bool MenuWindow::QuitRequested()
{
    // The tracker closes the rest of the menus; this one goes now.
    BMessage message(kTrackClosed);
    Forward(&message);
    return true;
}

Tracker::Tracker(const BMessenger& sink) : sink(sink) {}

Tracker::~Tracker()
{
    // CloseFrom is used rather than Close because Close calls the virtual Finished, and the
    // derived part of the object is already gone here.
    CloseFrom(0);
}

BMenu* Tracker::MenuAt(int32 level) const
{
    if (level < 0 || size_t(level) >= levels.size())
        return nullptr;
    return levels[size_t(level)].menu;
}

namespace {

int32 ActiveWindow()
{
    for (auto& info : display::Automate().Windows()) {
        if (info.active)
            return info.id;
    }
    return 0;
}

} // namespace

// An id of 0 stands for no window and so matches no level.
bool Tracker::OwnsWindow(int32 screenId) const
{
    for (const Level& level : levels) {
        if (screenId != 0 && level.screenId == screenId)
            return true;
    }
    return false;
}

void Tracker::Open(BMenu* menu, BPoint screenTopLeft, MenuWindow* window)
{
    if (!levels.empty())
        CloseFrom(0);
    // Read after the old menus are closed and before the new one shows: this is the window Close
    // gives the activation back to.
    previousActive = ActiveWindow();
    OpenLevel(menu, screenTopLeft, window);
}

// Adds one level at the end of the chain. A window passed in is moved, resized and given the look;
// without one a new window is made, with its depth as its level number.
void Tracker::OpenLevel(BMenu* menu, BPoint topLeft, MenuWindow* window)
{
    Level level;
    level.menu = menu;
    level.look = MakeLook(menu);
    BRect screen = display::Get().ScreenFrame();
    BRect frame = level.look.bounds.OffsetToCopy(topLeft.x, topLeft.y);
    // Kept on the screen: pushed left and up where it would leave it.
    if (frame.right > screen.right)
        frame.OffsetBy(std::max(screen.left - frame.left, screen.right - frame.right), 0);
    // The smaller of the two shifts wins, so the top edge is not pushed off the screen. On a
    // screen from 0 to 767 a frame from 700 to 800 moves by max(-700, -33) = -33; one from 100 to
    // 1000 moves by max(-100, -233) = -100 and starts at 0.
    if (frame.bottom > screen.bottom)
        frame.OffsetBy(0, std::max(screen.top - frame.top, screen.bottom - frame.bottom));
    level.screenFrame = frame;
    int32 depth = int32(levels.size());
    if (window) {
        window->MoveTo(frame.LeftTop());
        window->ResizeTo(frame.Width(), frame.Height());
        window->SetLook(level.look);
    } else {
        window = new MenuWindow(frame, level.look, sink, session, depth);
    }
    level.window = window;
    level.screenId = window->ScreenId();
    level.messenger = BMessenger(window);
    // The level is recorded before the window shows. Showing it can take the activation from the
    // menu before it, and OwnsWindow must know the new window by then, or the session would end.
    levels.push_back(level);
    window->Show();
}

// Closes the levels from the given one down to the deepest. With 0 the whole session ends, but
// Finished is not called; that is left to Close.
void Tracker::CloseFrom(size_t from)
{
    // A submenu that has the keyboard gives it back to the menu it opened
    // from, so that the menus stay open.
    if (from > 0 && from < levels.size()) {
        int32 active = ActiveWindow();
        for (size_t i = from; i < levels.size(); i++) {
            if (active != 0 && levels[i].screenId == active)
                display::Get().Activate(levels[from - 1].screenId, true);
        }
    }
    while (levels.size() > from) {
        Level level = levels.back();
        // Taken off the list before its window quits, so that the list no longer names a window
        // that is going. The deepest menu goes first.
        levels.pop_back();
        // A window of this thread ends after the message being handled;
        // one of another thread is waited for.
        if (level.messenger.LockTarget())
            level.window->Quit();
    }
    if (from == 0) {
        // Messages still on their way from the closed windows carry the old number, and
        // HandleMessage drops them, apart from keys.
        session++;
        sticky = false;
    }
}

// Ends the session in a fixed order: the activation goes back, the windows close, then Finished
// learns what was chosen. Without open menus it does nothing, so Finished runs once per session.
void Tracker::Close(BMenuItem* chosen, bool restore)
{
    if (levels.empty())
        return;
    if (restore && previousActive) {
        int32 active = ActiveWindow();
        // If the person has moved to a window that is not one of these menus, it keeps the
        // activation.
        if (active == 0 || OwnsWindow(active))
            display::Get().Activate(previousActive, true);
    }
    CloseFrom(0);
    Finished(chosen);
}

// Hands the level's look to its window under that window's lock, as it may run in another thread.
// If the window can no longer be locked, nothing is done.
void Tracker::Push(size_t level)
{
    Level& open = levels[level];
    if (open.messenger.LockTarget()) {
        open.window->SetLook(open.look);
        open.window->Unlock();
    }
}

void Tracker::SetHighlight(size_t level, int32 index)
{
    // Pointer moves within one item come in quick succession; without this test each would lock
    // the window and redraw the menu.
    if (levels[level].look.highlighted == index)
        return;
    levels[level].look.highlighted = index;
    Push(level);
}

void Tracker::Refresh()
{
    for (size_t i = 0; i < levels.size(); i++) {
        // A new look does not know the old highlight, so the index is carried over by hand.
        int32 highlighted = levels[i].look.highlighted;
        levels[i].look = MakeLook(levels[i].menu);
        levels[i].look.highlighted = highlighted;
        Push(i);
    }
}

void Tracker::OpenSubmenu(size_t level)
{
    Level& open = levels[level];
    BMenuItem* item = open.menu->ItemAt(open.look.highlighted);
    if (!item || !item->Submenu() || !IsChoosable(item))
        return;
    BRect itemFrame = item->Frame();
    // The submenu's first item sits 2 pixels below its top, so subtracting 2 puts it level with
    // the item that opens it: with the menu at 100 and the item at 34 the submenu starts at 132
    // and its first item at 134.
    BPoint topLeft(open.screenFrame.right, open.screenFrame.top + itemFrame.top - 2);
    BRect size = MakeLook(item->Submenu()).bounds;
    BRect screen = display::Get().ScreenFrame();
    // Opens to the left where there is no room on the right.
    if (topLeft.x + size.Width() > screen.right)
        topLeft.x = std::max(screen.left, open.screenFrame.left - size.Width());
    // OpenLevel adds to levels, which may move its elements, so the reference open must not be
    // used after this call.
    OpenLevel(item->Submenu(), topLeft, nullptr);
}

// Makes the item under the pointer the highlighted one of its level and brings the deeper levels
// in line with it: submenus of other items close, and its own opens at once.
void Tracker::Hover(size_t level, int32 index)
{
    BMenu* menu = levels[level].menu;
    BMenuItem* item = menu->ItemAt(index);
    // The submenu of the item is already open: keep it.
    if (item && levels.size() > level + 1 && levels[level + 1].menu == item->Submenu()) {
        CloseFrom(level + 2);
        SetHighlight(level, index);
        return;
    }
    CloseFrom(level + 1);
    // Over a separator or a disabled item the level has no highlight.
    if (!IsChoosable(item)) {
        SetHighlight(level, -1);
        return;
    }
    SetHighlight(level, index);
    if (item->Submenu())
        OpenSubmenu(level);
}

bool Tracker::Hit(BPoint screen, size_t& level, int32& index) const
{
    // Goes from the deepest level up, because a submenu may overlap the menus it opened from and
    // lies above them.
    for (size_t i = levels.size(); i-- > 0;) {
        const Level& open = levels[i];
        if (!open.screenFrame.Contains(screen))
            continue;
        level = i;
        BPoint where(screen.x - open.screenFrame.left, screen.y - open.screenFrame.top);
        // Between the border and the items the index is -1 while the result is still true: the
        // point is in the menu but on no item.
        index = ItemIndexAt(open.look, where);
        return true;
    }
    return false;
}

// Moves and presses change what is open and highlighted; a release chooses or ends. The menus are
// tried first, then the titles of the bar. Points come from the bar and from the menu windows
// alike, in screen coordinates.
void Tracker::Pointer(PointerKind kind, BPoint screen)
{
    if (levels.empty())
        return;
    size_t level = 0;
    int32 index = -1;
    bool inMenu = Hit(screen, level, index);
    if (kind == kMove || kind == kDown) {
        if (inMenu) {
            if (index >= 0)
                Hover(level, index);
            return;
        }
        int32 title = TitleAt(screen);
        if (title >= 0 && kind == kMove) {
            // Moving over the title that is already open must not open it again.
            if (title != OpenTitle())
                SwitchTitle(title);
            return;
        }
        if (kind == kDown && title == -1) {
            Close(nullptr, true);
            return;
        }
        // Off the menus: only the deepest menu forgets its highlight.
        Level& deepest = levels.back();
        // The levels above keep their highlight, which shows the path to the open submenu.
        if (deepest.look.highlighted >= 0 && kind == kMove)
            SetHighlight(levels.size() - 1, -1);
        return;
    }

    // Released.
    if (inMenu) {
        BMenuItem* item = levels[level].menu->ItemAt(index);
        if (IsChoosable(item) && !item->Submenu()) {
            Close(item, true);
            return;
        }
        // Released on something that cannot be chosen, such as a separator or an item with a
        // submenu: the menus stay open without the button.
        sticky = true;
        return;
    }
    int32 title = TitleAt(screen);
    // A plain click on a title ends here, and its menu stays open. A release elsewhere off the
    // menus closes them.
    if (title >= 0 && title == OpenTitle()) {
        sticky = true;
        return;
    }
    Close(nullptr, true);
}

// Clearing the highlight first makes Step begin at the top, from where it goes past separators and
// disabled items.
void Tracker::HighlightFirst()
{
    if (levels.empty())
        return;
    size_t level = levels.size() - 1;
    SetHighlight(level, -1);
    Step(1);
}

// At least one level must be open. Starts at the first or last item when none is highlighted and
// wraps otherwise: with 4 items, down from 3 gives (3 + 1 + 4) % 4 = 0. If no item can be chosen,
// the highlight stays as it was.
void Tracker::Step(int32 direction)
{
    size_t level = levels.size() - 1;
    CloseFrom(level + 1);
    const MenuLook& look = levels[level].look;
    int32 count = int32(look.items.size());
    int32 index = look.highlighted;
    for (int32 tried = 0; tried < count; tried++) {
        if (index < 0)
            index = direction > 0 ? 0 : count - 1;
        else
            index = (index + direction + count) % count;
        if (look.items[size_t(index)].enabled && !look.items[size_t(index)].separator) {
            SetHighlight(level, index);
            return;
        }
    }
}

void Tracker::Key(const char* bytes)
{
    // Keys that come as several bytes, such as accented letters in UTF-8, are ignored, as is an
    // empty string.
    if (levels.empty() || !bytes || !bytes[0] || bytes[1])
        return;
    sticky = true;
    size_t level = levels.size() - 1;
    // Keys act on the deepest open menu and the item highlighted there.
    BMenuItem* item = levels[level].menu->ItemAt(levels[level].look.highlighted);
    switch (bytes[0]) {
    case B_ESCAPE:
        // Escape and the left arrow go back one level at a time; at the first level Escape ends
        // the session and the left arrow moves to the title before.
        if (levels.size() > 1)
            CloseFrom(level);
        else
            Close(nullptr, true);
        break;
    case B_UP_ARROW:
        Step(-1);
        break;
    case B_DOWN_ARROW:
        Step(1);
        break;
    case B_RIGHT_ARROW:
        if (item && item->Submenu() && IsChoosable(item)) {
            OpenSubmenu(level);
            // The submenu is now the deepest level, so it is in the submenu that the first item
            // gets highlighted.
            HighlightFirst();
        } else {
            StepTitle(1);
        }
        break;
    case B_LEFT_ARROW:
        if (levels.size() > 1)
            CloseFrom(level);
        else
            StepTitle(-1);
        break;
    case B_ENTER:
    case B_SPACE:
        if (item && item->Submenu() && IsChoosable(item)) {
            OpenSubmenu(level);
            HighlightFirst();
        } else if (IsChoosable(item)) {
            Close(item, true);
        }
        break;
    default:
        break;
    }
}

// True means the message was one of the tracker's own, even if it was dropped; false leaves it to
// the caller's other handlers.
bool Tracker::HandleMessage(BMessage* message)
{
    switch (message->what) {
    case kTrackPointer:
    case kTrackKey:
    case kTrackActivated:
    case kTrackChoose:
    case kTrackClosed:
        break;
    default:
        return false;
    }
    if (levels.empty())
        return true;
    // Input of menus that have closed since is dropped, but for keys: one
    // typed while the menus change (Right, and the next key before the new
    // menu has the keyboard) is meant for the menus that are open now.
    if (message->GetInt32("session", -1) != session && message->what != kTrackKey)
        return true;
    switch (message->what) {
    case kTrackPointer: {
        BPoint screen;
        if (message->FindPoint("screen_where", &screen) == B_OK)
            Pointer(PointerKind(message->GetInt32("kind", kMove)), screen);
        break;
    }
    case kTrackKey:
        Key(message->GetString("bytes", ""));
        break;
    case kTrackActivated: {
        if (message->GetBool("active"))
            break;
        // Another window took the activation: unless it is one of these
        // menus, the session ends where the person went.
        if (!OwnsWindow(ActiveWindow())) {
            // Has to come before Close, which calls Finished and so resets what LostActivation
            // records. The activation is not restored, as that would take it from the window just
            // chosen.
            LostActivation();
            Close(nullptr, false);
        }
        break;
    }
    case kTrackChoose: {
        int32 level = message->GetInt32("level", -1);
        // Level and index were true when the message was sent; the menus may have changed since,
        // so both are checked against what is open now.
        if (level < 0 || size_t(level) >= levels.size())
            break;
        BMenuItem* item = levels[size_t(level)].menu->ItemAt(message->GetInt32("index", -1));
        if (IsChoosable(item) && !item->Submenu())
            Close(item, true);
        break;
    }
    // One menu window that closes by itself ends the whole session, with nothing chosen.
    case kTrackClosed:
        Close(nullptr, true);
        break;
    default:
        break;
    }
    return true;
}

} // namespace vorn::menus
