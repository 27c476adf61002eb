// Menus: the list of items, searching it, and drawing a menu that is a view.
#include <Menu.h>

#include <algorithm>
#include <cstring>

#include <MenuBar.h>
#include <MenuItem.h>
#include <MenuTracking.h>
#include <Message.h>
#include <Messenger.h>
#include <SeparatorItem.h>

// Keeps an ordered list of items and ties menus into a tree. Each item points to the menu holding
// it and perhaps to a submenu, which points back through its superitem; adding and removing must
// keep these links in step. Upward walks use them to find the enabled state and the bar at the
// top, while searches go down through submenus. Changes to the list end in ItemsChanged, which
// redraws and informs the bar.
BMenu::BMenu(const char* name, menu_layout layout)
    : BView(BRect(0, 0, 0, 0), name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW), layout(layout)
{
    SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
}

BMenu::~BMenu()
{
    std::vector<BMenuItem*> owned;
    // The list is emptied and each item unlinked before its deletion, so nothing running meanwhile
    // finds a half-deleted item through this menu.
    owned.swap(items);
    for (BMenuItem* item : owned) {
        item->menu = nullptr;
        delete item;
    }
    // The item that opened this menu may live on and must not keep a pointer to it.
    if (superitem)
        superitem->submenu = nullptr;
}

bool BMenu::AddItem(BMenuItem* item)
{
    return AddItem(item, CountItems());
}

// On success the menu owns the item; on false it stays with the caller. An item that is already in
// a menu is refused, as two menus would otherwise delete it.
bool BMenu::AddItem(BMenuItem* item, int32 index)
{
    if (!item || item->menu || index < 0 || index > CountItems())
        return false;
    // A menu cannot hold itself or a menu above it.
    for (const BMenu* above = this; above; above = above->Supermenu()) {
        // A cycle would make the walks up through Supermenu run forever.
        if (item->submenu == above)
            return false;
    }
    items.insert(items.begin() + index, item);
    item->menu = this;
    ItemsChanged(true);
    return true;
}

bool BMenu::AddItem(BMenu* submenu)
{
    return AddItem(submenu, CountItems());
}

// Wraps the submenu in a new item. A submenu can hang from one item at a time, hence the superitem
// test.
bool BMenu::AddItem(BMenu* submenu, int32 index)
{
    if (!submenu || submenu->superitem)
        return false;
    auto* item = new BMenuItem(submenu);
    if (!AddItem(item, index)) {
        // The item must not take the menu with it.
        item->submenu = nullptr;
        // Leaves the submenu with the caller, free to be added elsewhere.
        submenu->superitem = nullptr;
        delete item;
        return false;
    }
    return true;
}

bool BMenu::AddSeparatorItem()
{
    return AddItem(new BSeparatorItem);
}

bool BMenu::RemoveItem(BMenuItem* item)
{
    auto found = std::find(items.begin(), items.end(), item);
    if (found == items.end())
        return false;
    items.erase(found);
    // The item now belongs to the caller and can be added to another menu.
    item->menu = nullptr;
    ItemsChanged(true);
    return true;
}

BMenuItem* BMenu::RemoveItem(int32 index)
{
    BMenuItem* item = ItemAt(index);
    if (item)
        RemoveItem(item);
    return item;
}

bool BMenu::RemoveItem(BMenu* submenu)
{
    if (!submenu || !submenu->superitem || submenu->superitem->menu != this)
        return false;
    BMenuItem* item = submenu->superitem;
    RemoveItem(item);
    // Both links are cut before the wrapping item is deleted, so the submenu survives and goes
    // back to the caller.
    item->submenu = nullptr;
    submenu->superitem = nullptr;
    delete item;
    return true;
}

bool BMenu::RemoveItems(int32 index, int32 count, bool deleteItems)
{
    if (index < 0 || count < 0 || index + count > CountItems())
        return false;
    for (int32 i = 0; i < count; i++) {
        // The same index each time, because the items behind move up by one after each removal.
        BMenuItem* item = RemoveItem(index);
        if (deleteItems)
            delete item;
    }
    return true;
}

BMenuItem* BMenu::ItemAt(int32 index) const
{
    if (index < 0 || index >= CountItems())
        return nullptr;
    return items[size_t(index)];
}

BMenu* BMenu::SubmenuAt(int32 index) const
{
    BMenuItem* item = ItemAt(index);
    return item ? item->Submenu() : nullptr;
}

int32 BMenu::IndexOf(const BMenuItem* item) const
{
    auto found = std::find(items.begin(), items.end(), item);
    return found == items.end() ? -1 : int32(found - items.begin());
}

int32 BMenu::IndexOf(const BMenu* submenu) const
{
    for (size_t i = 0; i < items.size(); i++) {
        // The null test keeps a null argument from matching the first item without a submenu.
        if (submenu && items[i]->submenu == submenu)
            return int32(i);
    }
    return -1;
}

// Searches depth first in list order: an item is tested before its submenu, and the whole submenu
// before the next item. Items without a message never match.
BMenuItem* BMenu::FindItem(uint32 command) const
{
    for (BMenuItem* item : items) {
        if (item->Message() && item->Command() == command)
            return item;
        if (item->submenu) {
            if (BMenuItem* found = item->submenu->FindItem(command))
                return found;
        }
    }
    return nullptr;
}

BMenuItem* BMenu::FindItem(const char* label) const
{
    if (!label)
        return nullptr;
    for (BMenuItem* item : items) {
        // The label must match exactly, including case.
        if (!item->IsSeparator() && strcmp(item->Label(), label) == 0)
            return item;
        if (item->submenu) {
            if (BMenuItem* found = item->submenu->FindItem(label))
                return found;
        }
    }
    return nullptr;
}

// Looks at this menu's own items and does not enter submenus.
BMenuItem* BMenu::FindMarked() const
{
    for (BMenuItem* item : items) {
        if (item->IsMarked())
            return item;
    }
    return nullptr;
}

status_t BMenu::SetTargetForItems(BHandler* target)
{
    status_t result = B_OK;
    for (BMenuItem* item : items) {
        status_t status = item->SetTarget(target);
        // A failure does not stop the loop: the remaining items are still given the target, and
        // the last error is returned.
        if (status != B_OK)
            result = status;
    }
    return result;
}

status_t BMenu::SetTargetForItems(const BMessenger& messenger)
{
    status_t result = B_OK;
    for (BMenuItem* item : items) {
        status_t status = item->SetTarget(messenger);
        if (status != B_OK)
            result = status;
    }
    return result;
}

void BMenu::SetEnabled(bool on)
{
    if (enabled == on)
        return;
    enabled = on;
    ItemsChanged(false);
    // The row that opens this menu belongs to the menu above, so it has to be told separately.
    if (superitem)
        superitem->Changed(false);
}

// Checks the flag of each menu on the way up and of the item that opens it. Disabling one level
// thus disables the whole branch below without changing the flags there.
bool BMenu::IsEnabled() const
{
    for (const BMenu* menu = this; menu; menu = menu->Supermenu()) {
        if (!menu->enabled)
            return false;
        if (menu->superitem && !menu->superitem->enabled)
            return false;
    }
    return true;
}

void BMenu::SetRadioMode(bool on)
{
    radioMode = on;
}

BMenu* BMenu::Supermenu() const
{
    return superitem ? superitem->menu : nullptr;
}

BMenuBar* BMenu::TopBar() const
{
    const BMenu* top = this;
    while (top->Supermenu())
        top = top->Supermenu();
    // Null when the topmost menu is not a bar, as with a menu that stands alone.
    return dynamic_cast<BMenuBar*>(const_cast<BMenu*>(top));
}

void BMenu::ItemsChanged(bool shortcuts)
{
    if (Window())
        Invalidate();
    // The bar is its own top, so without the second test it would call itself without end.
    if (BMenuBar* bar = TopBar(); bar && bar != this)
        bar->ItemsChanged(shortcuts);
}

BRect BMenu::LayoutItems() const
{
    // Uses the same MakeLook as Draw, so the size reported and the items drawn agree.
    return vorn::menus::MakeLook(this, Bounds()).bounds;
}

void BMenu::GetPreferredSize(float* width, float* height)
{
    BRect bounds = LayoutItems();
    if (width)
        *width = bounds.Width();
    if (height)
        *height = bounds.Height();
}

void BMenu::AttachedToWindow()
{
    // Set again on attaching, which overrides a view colour given between construction and this
    // point.
    SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
}

void BMenu::Draw(BRect)
{
    // The look is built afresh for each draw, so no kept layout can go stale when items change.
    vorn::menus::DrawLook(this, vorn::menus::MakeLook(this, Bounds()));
}
