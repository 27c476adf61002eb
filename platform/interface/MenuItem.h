// One entry of a menu: a label with a message that is posted to the item's
// target when the item is chosen, an optional keyboard shortcut shown at
// its right, or a submenu that opens from it.
#pragma once

#include <memory>
#include <string>

#include <Messenger.h>
#include <Rect.h>
#include <SupportDefs.h>

class BHandler;
class BLooper;
class BMenu;
class BMessage;

namespace vorn::menus {
struct ItemAccess;
}

class BMenuItem
{
public:
    // The item owns the message. A shortcut always implies the command key;
    // modifiers may add B_SHIFT_KEY, B_CONTROL_KEY or B_OPTION_KEY.
    BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
    // An item that opens the submenu; it owns the submenu and is labelled
    // with the submenu's name.
    explicit BMenuItem(BMenu* submenu, BMessage* message = nullptr);
    virtual ~BMenuItem();
    BMenuItem(const BMenuItem&) = delete;
    BMenuItem& operator=(const BMenuItem&) = delete;

    virtual void SetLabel(const char* label);
    const char* Label() const { return label.c_str(); }
    virtual void SetEnabled(bool enabled);
    // The item's own state; a disabled menu above it also keeps it from
    // being chosen.
    bool IsEnabled() const;
    virtual void SetMarked(bool marked);
    bool IsMarked() const { return marked; }
    // Character 0 removes the shortcut.
    virtual void SetShortcut(char shortcut, uint32 modifiers);
    // The shortcut character (0 for none) and its modifiers.
    char Shortcut(uint32* modifiers = nullptr) const;

    BMenu* Submenu() const { return submenu; }
    // The menu that holds this item, or null.
    BMenu* Menu() const { return menu; }
    // In the coordinates of the menu, as last laid out.
    BRect Frame() const { return frame; }

    // Replaces (and deletes) the message; the item owns the new one.
    status_t SetMessage(BMessage* message);
    BMessage* Message() const { return message.get(); }
    uint32 Command() const;

    // Without a target the item's message goes to the window of the menu
    // bar that holds it.
    status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
    status_t SetTarget(const BMessenger& messenger);
    BHandler* Target(BLooper** looper = nullptr) const;
    BMessenger Messenger() const;

    // Posts a copy of the message (or of the given one) to the target, with
    // "when", "source" and "index" added. B_BAD_VALUE without a message or
    // a target.
    virtual status_t Invoke(BMessage* message = nullptr);

    // Whether the item only draws a line between groups of items.
    virtual bool IsSeparator() const { return false; }

    // The shortcut as the menu shows it at the right ("Ctrl+N"; the command
    // key is the Ctrl key); empty for none.
    std::string ShortcutText() const;

private:
    friend class BMenu;
    friend class BMenuBar;
    friend class BPopUpMenu;
    friend struct vorn::menus::ItemAccess;

    // Tells the menu bar at the top of the menus that shortcuts or states
    // changed, so that it redraws and registers its shortcuts again.
    void Changed(bool shortcuts);

    std::string label;
    std::unique_ptr<BMessage> message;
    BMenu* submenu = nullptr;
    BMenu* menu = nullptr;
    char shortcut = 0;
    uint32 modifiers = 0;
    bool enabled = true;
    bool marked = false;
    BRect frame;
    const BHandler* targetHandler = nullptr;
    BMessenger targetMessenger;
    bool targetByMessenger = false;
};
