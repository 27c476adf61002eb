// A menu that opens anywhere on the screen, for instance under the pointer
// after a click with the secondary button, and tells which item was chosen.
#pragma once

#include <memory>

#include <Menu.h>

class BPopUpMenu : public BMenu
{
public:
    BPopUpMenu(const char* name, bool radioMode = true, bool autoRename = true,
               menu_layout layout = B_ITEMS_IN_COLUMN);
    ~BPopUpMenu() override;

    // Opens the menu in a window of its own with its top left at a screen
    // point. It stays open until an item is chosen, the menu is closed with
    // Escape, or another window is clicked. Synchronous, it blocks the
    // calling thread until then and returns the chosen item or null; the
    // caller's window handles nothing meanwhile, every other window goes
    // on. Asynchronous, it returns null at once. With deliversMessage the
    // chosen item is also invoked. The menu always opens: a button still
    // held when it opens goes to the caller's window, so openAnyway changes
    // nothing.
    BMenuItem* Go(BPoint screenPoint, bool deliversMessage = false, bool openAnyway = false,
                  bool async = false);
    BMenuItem* Go(BPoint screenPoint, bool deliversMessage, bool openAnyway, BRect clickToOpen,
                  bool async = false);

    // An asynchronous menu that deletes itself once it has closed.
    void SetAsyncAutoDestruct(bool on) { autoDestruct = on; }
    bool AsyncAutoDestruct() const { return autoDestruct; }
    bool IsAutoRename() const { return autoRename; }
    void SetAutoRename(bool on) { autoRename = on; }
    // Whether the menu is open now (by Go).
    bool IsOpen() const;

private:
    friend class PopUpTracker;

    bool autoRename;
    bool autoDestruct = false;
    std::shared_ptr<struct PopUpState> state;
};
