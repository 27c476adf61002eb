// A menu: a list of items laid out in a column (a menu that opens) or in a
// row (a menu bar). A menu that opens is shown by the menu bar or by Go()
// of a pop-up menu in a window of its own above the others.
#pragma once

#include <vector>

#include <View.h>

class BMenuItem;
class BMessenger;

enum menu_layout : uint32
{
    B_ITEMS_IN_ROW = 0,
    B_ITEMS_IN_COLUMN = 1,
};

class BMenu : public BView
{
public:
    explicit BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
    // Deletes the items, and with them their submenus.
    ~BMenu() override;

    // The menu owns the items it holds. False for a null item or one that
    // already belongs to a menu.
    bool AddItem(BMenuItem* item);
    bool AddItem(BMenuItem* item, int32 index);
    // Adds an item that opens the submenu, labelled with its name.
    bool AddItem(BMenu* submenu);
    bool AddItem(BMenu* submenu, int32 index);
    bool AddSeparatorItem();
    // Takes the item out without deleting it; the caller owns it then.
    bool RemoveItem(BMenuItem* item);
    BMenuItem* RemoveItem(int32 index);
    // Takes out the item of the submenu; the caller owns the submenu then.
    bool RemoveItem(BMenu* submenu);
    bool RemoveItems(int32 index, int32 count, bool deleteItems = false);

    BMenuItem* ItemAt(int32 index) const;
    BMenu* SubmenuAt(int32 index) const;
    int32 CountItems() const { return int32(items.size()); }
    int32 IndexOf(const BMenuItem* item) const;
    int32 IndexOf(const BMenu* submenu) const;
    // Searches this menu and its submenus, depth first.
    BMenuItem* FindItem(uint32 command) const;
    BMenuItem* FindItem(const char* label) const;
    BMenuItem* FindMarked() const;

    // Sets the target of every item of this menu (not of its submenus).
    status_t SetTargetForItems(BHandler* target);
    status_t SetTargetForItems(const BMessenger& messenger);

    // A disabled menu shows its items grey and none can be chosen.
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const;
    // In radio mode choosing an item marks it and unmarks the others.
    virtual void SetRadioMode(bool on);
    bool IsRadioMode() const { return radioMode; }

    menu_layout Layout() const { return layout; }
    // The item that opens this menu and the menu that holds that item.
    BMenuItem* Superitem() const { return superitem; }
    BMenu* Supermenu() const;

    // Lays the items out and returns the size they need.
    void GetPreferredSize(float* width, float* height) override;
    void Draw(BRect updateRect) override;
    void AttachedToWindow() override;

protected:
    // Lays out the items (their frames, in this menu's coordinates) and
    // returns the bounds they need.
    BRect LayoutItems() const;
    // Something about the items changed: redraw, re-register shortcuts.
    virtual void ItemsChanged(bool shortcuts);
    // The menu bar at the top of this menu's chain, if there is one.
    class BMenuBar* TopBar() const;

private:
    friend class BMenuItem;
    friend class BMenuBar;
    friend class BPopUpMenu;

    std::vector<BMenuItem*> items;
    menu_layout layout;
    BMenuItem* superitem = nullptr;
    bool enabled = true;
    bool radioMode = false;
};
