// The menu bar at the top of a window: its titles open their menus below
// them, and the command-key shortcuts of its items work whenever the
// window is active, also while every menu is closed.
#pragma once

#include <memory>
#include <set>
#include <utility>

#include <Menu.h>

#include <string>

namespace vorn {
struct ViewRecord;
namespace menus {
class Tracker;
}
} // namespace vorn

class BMenuBar : public BMenu
{
public:
    // With resizeToFit the bar takes the height its font needs when it is
    // attached, and, unless it follows both sides of the window, the width
    // of its titles.
    BMenuBar(BRect frame, const char* name,
             uint32 resizingMode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
             menu_layout layout = B_ITEMS_IN_ROW, bool resizeToFit = true);
    ~BMenuBar() override;

    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MessageReceived(BMessage* message) override;

    // The index of the title whose menu is open, or -1.
    int32 OpenTitle() const { return openTitle; }
    // Opens, as from the keyboard, the menu of the first title from
    // menuIndex on that can open, its first item highlighted.
    void StartMenuBar(int32 menuIndex);
    // A key that reached the window while the bar's menus are open (typed
    // before the open menu had the keyboard) goes to the menus; false when
    // none is open.
    bool MenuKey(const char* bytes);

protected:
    void ItemsChanged(bool shortcuts) override;

private:
    friend class BMenu;
    friend class BarTracker;

    // The title under a point of the bar, or -1.
    int32 TitleAt(BPoint where) const;
    void OpenTitleMenu(int32 index, bool keyboard);
    // Registers with the window the shortcuts the items have now.
    void SyncShortcuts();
    void HandleShortcut(BMessage* message);
    // The bar's describer: its titles as drawn and every menu's items, and
    // choosing an item as a click on it would.
    static void Describe(const BMenuBar& bar, vorn::ViewRecord& record);
    static status_t Choose(BMenuBar& bar, const std::string& menu, const std::string& item);

    bool resizeToFit;
    int32 openTitle = -1;
    // A title without a menu that is being pressed.
    int32 pressedTitle = -1;
    // The title whose menu closed because another window became active,
    // and when.
    int32 lostTitle = -1;
    bigtime_t lostAt = 0;
    std::unique_ptr<vorn::menus::Tracker> tracker;
    // Keys and modifiers registered with the window.
    std::set<std::pair<uint32, uint32>> registered;
};
