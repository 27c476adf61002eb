// Inner pieces of the menus: how a menu looks (its items laid out, as a
// copy that another window can draw), the window an open menu is shown in,
// and the tracking of a pointer and keyboard session over open menus.
//
// An open menu is a window of its own above the others. Its window only
// draws the copy it was given and passes the pointer and the keys on, as
// messages, to the tracker; the tracker runs on the thread that owns the
// menus (the window of the menu bar, or a pop-up menu's own window) and is
// the only one that touches the menus and items while they are open.
#pragma once

#include <string>
#include <vector>

#include <Menu.h>
#include <Messenger.h>
#include <Rect.h>
#include <View.h>
#include <Window.h>

class BMenuItem;
class BMessage;

namespace vorn::menus {

// Messages between open menus and their tracker.
enum : uint32
{
    // "kind" (kMove, kDown, kUp), "screen_where", "buttons".
    kTrackPointer = FourCC('_', 'M', 'T', 'P'),
    // "bytes", "modifiers".
    kTrackKey = FourCC('_', 'M', 'T', 'K'),
    // "active".
    kTrackActivated = FourCC('_', 'M', 'T', 'A'),
    // "index": the remote control chooses an item.
    kTrackChoose = FourCC('_', 'M', 'T', 'C'),
    // The menu's window was asked to close.
    kTrackClosed = FourCC('_', 'M', 'T', 'X'),
};
// Every tracking message carries "session" and "level" (the open menu's
// depth, 0 for the first one).

enum PointerKind : int32
{
    kMove = 0,
    kDown = 1,
    kUp = 2,
};

struct ItemLook
{
    std::string label;
    std::string shortcut; // as shown, "Ctrl+N"
    char shortcutChar = 0;
    uint32 what = 0;
    bool enabled = true; // can be chosen: the item and its menus enabled
    bool marked = false;
    bool separator = false;
    bool submenu = false;
    BRect frame;
};

struct MenuLook
{
    std::string name;
    menu_layout layout = B_ITEMS_IN_COLUMN;
    bool enabled = true;
    BRect bounds;
    std::vector<ItemLook> items;
    int32 highlighted = -1;
};

// Whether the item can be chosen: it, its menu and every menu above are
// enabled, and it is no separator.
bool IsChoosable(const BMenuItem* item);

// The menu's items laid out (their frames are stored in the items too).
// A row takes the height of bounds.
MenuLook MakeLook(const BMenu* menu, BRect rowBounds = BRect());
void DrawLook(BView* view, const MenuLook& look);
// The item under a point of the menu's coordinates, or -1.
int32 ItemIndexAt(const MenuLook& look, BPoint where);
// The height of a menu bar that fits the font.
float BarHeight(const BFont& font);

class Tracker;

// The window of an open menu: borderless, on top, taking the keyboard.
class MenuWindow : public BWindow
{
public:
    // sink: where the pointer and keys go; an invalid one means this
    // window itself (a pop-up menu's tracker lives in its own window).
    MenuWindow(BRect frame, const MenuLook& look, const BMessenger& sink, int32 session,
               int32 level);
    ~MenuWindow() override;

    // With the window locked.
    void SetLook(const MenuLook& look);
    // The window owns the tracker and hands it the tracking messages.
    void AdoptTracker(Tracker* tracker);

    void MessageReceived(BMessage* message) override;
    void WindowActivated(bool active) override;
    bool QuitRequested() override;

    // Adds the session and level to a tracking message and posts it.
    void Forward(BMessage* message);

private:
    class MenuView;

    MenuView* panel;
    BMessenger sink;
    int32 session;
    int32 level;
    Tracker* tracker = nullptr;
};

// A pointer and keyboard session over a chain of open menus.
class Tracker
{
public:
    explicit Tracker(const BMessenger& sink);
    // Closes what is still open without giving the activation back.
    virtual ~Tracker();
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;

    bool IsOpen() const { return !levels.empty(); }
    int32 Session() const { return session; }
    bool Sticky() const { return sticky; }
    void SetSticky(bool on) { sticky = on; }
    // The menu open at a depth, or null.
    BMenu* MenuAt(int32 level) const;

    // Opens the first menu with its top left at a screen point; window is
    // one already made for it (a pop-up menu's) or null to make one.
    void Open(BMenu* menu, BPoint screenTopLeft, MenuWindow* window = nullptr);
    // Handles a tracking message; false for any other message.
    bool HandleMessage(BMessage* message);
    void Pointer(PointerKind kind, BPoint screen);
    void Key(const char* bytes);
    // Closes the menus; a chosen item is handed to Finished. When restore
    // is set the window that was active before the menus opened becomes
    // active again.
    void Close(BMenuItem* chosen, bool restore);
    // The menus' items changed: their open windows draw them again.
    void Refresh();
    // Highlights the first item that can be chosen in the deepest menu.
    void HighlightFirst();

    // Where the menus' windows post their input.
    const BMessenger& Sink() const { return sink; }
    void SetSink(const BMessenger& newSink) { sink = newSink; }

protected:
    // The menu bar's titles: the index under a screen point, -2 for a point
    // on the bar between titles, -1 off the bar.
    virtual int32 TitleAt(BPoint) const { return -1; }
    // The title whose menu is open, or -1.
    virtual int32 OpenTitle() const { return -1; }
    virtual void SwitchTitle(int32) {}
    virtual void StepTitle(int32) {}
    // Another window took the activation; the menus close next.
    virtual void LostActivation() {}
    // After the menus closed, with the chosen item or null.
    virtual void Finished(BMenuItem* chosen) = 0;
    // Closes every menu at and below a depth.
    void CloseFrom(size_t level);

private:
    struct Level
    {
        BMenu* menu = nullptr;
        MenuWindow* window = nullptr;
        int32 screenId = 0;
        BMessenger messenger;
        MenuLook look;
        BRect screenFrame;
    };

    void OpenLevel(BMenu* menu, BPoint topLeft, MenuWindow* window);
    void OpenSubmenu(size_t level);
    void Hover(size_t level, int32 index);
    void SetHighlight(size_t level, int32 index);
    void Push(size_t level);
    // The deepest open menu under a screen point and the item there.
    bool Hit(BPoint screen, size_t& level, int32& index) const;
    bool OwnsWindow(int32 screenId) const;
    void Step(int32 direction);

    BMessenger sink;
    std::vector<Level> levels;
    int32 session = 1;
    bool sticky = false;
    int32 previousActive = 0;
};

} // namespace vorn::menus
