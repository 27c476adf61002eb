// Menu items: label, message, shortcut, states and invoking.
#include <MenuItem.h>

#include <cctype>

#include <Handler.h>
#include <InterfaceDefs.h>
#include <Looper.h>
#include <Menu.h>
#include <MenuBar.h>
#include <Message.h>
#include <OS.h>
#include <Window.h>

namespace {

// The modifiers a shortcut may carry besides the command key.
constexpr uint32 kShortcutModifiers = B_SHIFT_KEY | B_CONTROL_KEY | B_OPTION_KEY;

} // namespace

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
    : label(label ? label : ""), message(message)
{
    // No menu holds the item yet, so the change this reports goes nowhere.
    SetShortcut(shortcut, modifiers);
}

BMenuItem::BMenuItem(BMenu* submenu, BMessage* message)
    : label(submenu ? submenu->Name() : ""), message(message), submenu(submenu)
{
    // The link back lets Supermenu() lead from the submenu to the menu that holds this item; the
    // destructor clears it again.
    if (submenu)
        submenu->superitem = this;
}

// The menu lets go of the item first, so it keeps no pointer to a deleted one. The superitem is
// cleared before the submenu is deleted, so the submenu's destructor finds no way back to this
// half-destroyed item.
BMenuItem::~BMenuItem()
{
    if (menu)
        menu->RemoveItem(this);
    if (submenu) {
        submenu->superitem = nullptr;
        delete submenu;
    }
}

void BMenuItem::Changed(bool shortcuts)
{
    if (menu)
        menu->ItemsChanged(shortcuts);
}

void BMenuItem::SetLabel(const char* newLabel)
{
    label = newLabel ? newLabel : "";
    Changed(false);
}

void BMenuItem::SetEnabled(bool on)
{
    if (enabled == on)
        return;
    enabled = on;
    Changed(false);
}

// For an item with a submenu both states count: disabling the submenu disables the item that opens
// it.
bool BMenuItem::IsEnabled() const
{
    if (submenu)
        return enabled && submenu->enabled;
    return enabled;
}

void BMenuItem::SetMarked(bool on)
{
    if (on && menu && menu->IsRadioMode()) {
        // The marks of the others are cleared directly rather than through SetMarked, so the whole
        // switch is reported once, by the Changed call below.
        for (BMenuItem* other : menu->items) {
            if (other != this)
                other->marked = false;
        }
    }
    marked = on;
    Changed(false);
}

void BMenuItem::SetShortcut(char character, uint32 newModifiers)
{
    shortcut = character;
    // Modifiers outside the mask are dropped and the command key is added: 'N' with B_SHIFT_KEY is
    // stored as shift and command. Without a character no modifiers remain.
    modifiers = character ? (newModifiers & kShortcutModifiers) | B_COMMAND_KEY : 0;
    Changed(true);
}

char BMenuItem::Shortcut(uint32* result) const
{
    if (result)
        *result = modifiers;
    return shortcut;
}

// 'n' with shift and option gives "Ctrl+Alt+Shift+N"; the letter is shown in upper case however it
// was set.
std::string BMenuItem::ShortcutText() const
{
    if (!shortcut)
        return "";
    std::string text = "Ctrl+";
    if (modifiers & B_OPTION_KEY)
        text += "Alt+";
    if (modifiers & B_SHIFT_KEY)
        text += "Shift+";
    text += char(toupper(uint8(shortcut)));
    return text;
}

status_t BMenuItem::SetMessage(BMessage* newMessage)
{
    message.reset(newMessage);
    return B_OK;
}

uint32 BMenuItem::Command() const
{
    return message ? message->what : 0;
}

// A handler that has a looper is turned into a messenger now, and its looper wins over the one
// passed in. A handler without one is kept as a pointer, and Messenger() tries it again at each
// use. With both null the earlier target is dropped and B_BAD_VALUE returned.
status_t BMenuItem::SetTarget(const BHandler* handler, const BLooper* looper)
{
    targetHandler = handler;
    targetByMessenger = false;
    if (handler && handler->Looper()) {
        targetMessenger = BMessenger(handler);
        targetByMessenger = true;
    } else if (looper) {
        targetMessenger = BMessenger(nullptr, looper);
        targetByMessenger = true;
    }
    return handler || looper ? B_OK : B_BAD_VALUE;
}

status_t BMenuItem::SetTarget(const BMessenger& messenger)
{
    targetHandler = nullptr;
    targetMessenger = messenger;
    targetByMessenger = true;
    return messenger.IsValid() ? B_OK : B_BAD_VALUE;
}

BHandler* BMenuItem::Target(BLooper** looper) const
{
    if (targetByMessenger)
        return targetMessenger.Target(looper);
    if (looper)
        *looper = targetHandler ? targetHandler->Looper() : nullptr;
    return const_cast<BHandler*>(targetHandler);
}

BMessenger BMenuItem::Messenger() const
{
    if (targetByMessenger)
        return targetMessenger;
    if (targetHandler && targetHandler->Looper())
        return BMessenger(targetHandler);
    return BMessenger();
}

status_t BMenuItem::Invoke(BMessage* given)
{
    BMessage* source = given ? given : message.get();
    if (!source)
        return B_BAD_VALUE;
    // The fields are added to a copy, so the stored message does not gather another "when",
    // "source" and "index" with each invocation.
    BMessage copy(*source);
    copy.AddInt64("when", system_time());
    copy.AddPointer("source", this);
    copy.AddInt32("index", menu ? menu->IndexOf(this) : -1);
    BMessenger target = Messenger();
    if (!target.IsValid()) {
        // The default: the window that shows the menus.
        BMenu* top = menu;
        // Climbs from a submenu to the topmost menu, because a submenu shown by a tracker is not
        // itself in a window.
        while (top && top->Supermenu())
            top = top->Supermenu();
        if (!top || !top->Window())
            return B_BAD_VALUE;
        target = BMessenger(top->Window());
    }
    return target.SendMessage(&copy);
}
