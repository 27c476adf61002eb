// Menus: the bar's layout and what the remote control reads of it, choosing
// with the pointer and the keyboard, disabled items, shortcuts with the
// menus closed, and pop-up menus that return the chosen item.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <PopUpMenu.h>

#include "MenuSupport.h"
#include "UiSupport.h"

namespace {

using display::JsonValue;
using vorn::test::Ask;
using vorn::test::FrameOf;
using vorn::test::Middle;
using vorn::test::RecordingWindow;
using vorn::test::WaitForWindow;
using vorn::test::WaitGone;
using vorn::test::WaitIdle;

// A window at (100, 100) with the bar: File, Package (all disabled) and
// About with a submenu.
class MenuTest : public ::testing::Test
{
protected:
    // Builds the whole menu tree before Show. The tests depend on its order, since they address
    // titles and items by index as well as by label.
    void SetUp() override
    {
        window = new RecordingWindow(BRect(100, 100, 499, 349), "Menus");
        // The height of 30 is only a request: the bar fits itself to its font, and the first test
        // expects its bottom edge at 18.
        bar = new BMenuBar(BRect(0, 0, 399, 30), "ManagerMenuBar");
        auto* file = new BMenu("File", B_ITEMS_IN_COLUMN);
        // The character codes serve twice: the window records them when an item is chosen, and the
        // remote control reports them as text.
        file->AddItem(new BMenuItem("New Terminal", new BMessage('mfn_'), 'N', B_COMMAND_KEY));
        file->AddSeparatorItem();
        file->AddItem(new BMenuItem("Quit", new BMessage('mfq_'), 'Q', B_COMMAND_KEY));
        bar->AddItem(file);
        auto* package = new BMenu("Package", B_ITEMS_IN_COLUMN);
        package->AddItem(new BMenuItem("Install Binary ...", new BMessage('mpib')));
        package->AddSeparatorItem();
        package->AddItem(
            new BMenuItem("Package Information ...", new BMessage('mpi_'), 'I', B_COMMAND_KEY));
        // Disables the items but not the menu itself, so the title can still be opened and shows
        // its items greyed out of use.
        for (int32 i = 0; i < package->CountItems(); i++)
            package->ItemAt(i)->SetEnabled(false);
        bar->AddItem(package);
        auto* about = new BMenu("About", B_ITEMS_IN_COLUMN);
        about->AddItem(new BMenuItem("About Vorn ...", new BMessage('mar_'), 'A', B_COMMAND_KEY));
        auto* more = new BMenu("More");
        // No modifier is given here, yet the item answers to the command key with H, as the
        // shortcut test checks.
        more->AddItem(new BMenuItem("Vorn Manager Help ...", new BMessage('mah_'), 'H'));
        about->AddItem(more);
        bar->AddItem(about);
        window->AddChild(bar);
        window->Show();
        WaitIdle();
    }

    // Waits again after closing, so that the next test starts with idle loopers.
    void TearDown() override
    {
        vorn::test::CloseWindow(window);
        WaitIdle();
    }

    // As text, because remote-control requests are lists of words.
    std::string Id() const { return std::to_string(window->ScreenId()); }

    // A title's frame in the window's coordinates, as the remote control
    // reports it.
    BRect TitleFrame(const std::string& label)
    {
        // The bar is the window's only child and so the first view described. Its items have
        // frames relative to the bar, which is why the title is shifted by the bar's own corner.
        JsonValue bars = Ask({"views", Id()})["views"];
        BRect barFrame = FrameOf(bars[0]["frame"]);
        BRect title = FrameOf(vorn::test::ItemNamed(bars[0]["items"], label)["frame"]);
        return title.OffsetByCopy(barFrame.left, barFrame.top);
    }

    // Clicks a title and returns the id of the menu window that opened.
    int32 OpenMenu(const std::string& label)
    {
        BPoint where = Middle(TitleFrame(label));
        display::Automate().PressPointer(window->ScreenId(), where, B_PRIMARY_MOUSE_BUTTON, 1, 0);
        display::Automate().ReleasePointer(window->ScreenId(), where, 0);
        int32 id = WaitForWindow(label);
        EXPECT_TRUE(vorn::test::WaitActive(id));
        WaitIdle();
        return id;
    }

    void Click(int32 id, BPoint where)
    {
        display::Automate().PressPointer(id, where, B_PRIMARY_MOUSE_BUTTON, 1, 0);
        display::Automate().ReleasePointer(id, where, 0);
    }

    void ClickItem(int32 menuId, const std::string& label)
    {
        // An open menu is a window of its own and its items' frames are relative to it, so the
        // middle of a frame can be clicked without conversion.
        JsonValue item = vorn::test::ItemNamed(vorn::test::OpenMenuItems(menuId), label);
        Click(menuId, Middle(FrameOf(item["frame"])));
    }

    void TypeCommand(const char* key, uint32 modifiers = B_COMMAND_KEY)
    {
        display::KeyEvent event;
        event.bytes = key;
        event.key = key[0];
        event.modifiers = modifiers;
        display::Automate().TypeKey(window->ScreenId(), event);
        event.down = false;
        display::Automate().TypeKey(window->ScreenId(), event);
    }

    void TypeInto(int32 id, char key)
    {
        display::KeyEvent event;
        event.bytes = std::string(1, key);
        event.key = key;
        display::Automate().TypeKey(id, event);
    }

    // The bar belongs to the window once it is added, so TearDown closes just the window.
    RecordingWindow* window = nullptr;
    BMenuBar* bar = nullptr;
};

TEST_F(MenuTest, RemoteControlReportsEveryMenuAndItem)
{
    EXPECT_EQ(bar->Frame(), BRect(0, 0, 399, 18)) << "fitted to the font, as wide as the window";

    JsonValue menus = Ask({"menus", Id()})["menus"];
    // An ASSERT, since the loop below indexes the answer by the expected menus.
    ASSERT_EQ(menus.Size(), 3u);
    struct Item
    {
        const char* label; // null: a separator
        bool enabled;
        const char* shortcut;
        // Left empty where the code is not to be compared, as for the submenu "More".
        const char* what;
    };
    struct Menu
    {
        const char* label;
        std::vector<Item> items;
    };
    const Menu expected[] = {
        {"File",
         {{"New Terminal", true, "N", "mfn_"},
          {nullptr, false, "", ""},
          {"Quit", true, "Q", "mfq_"}}},
        {"Package",
         {{"Install Binary ...", false, "", "mpib"},
          {nullptr, false, "", ""},
          {"Package Information ...", false, "I", "mpi_"}}},
        {"About", {{"About Vorn ...", true, "A", "mar_"}, {"More", true, "", ""}}},
    };
    for (size_t m = 0; m < std::size(expected); m++) {
        const JsonValue& menu = menus[m];
        EXPECT_EQ(menu["label"].AsString(), expected[m].label);
        EXPECT_TRUE(menu["enabled"].AsBool());
        ASSERT_EQ(menu["items"].Size(), expected[m].items.size()) << expected[m].label;
        for (size_t i = 0; i < expected[m].items.size(); i++) {
            const Item& want = expected[m].items[i];
            const JsonValue& item = menu["items"][i];
            // A separator is checked by its flag alone, and the other fields of its row in the
            // table are not looked at.
            if (!want.label) {
                EXPECT_TRUE(item["separator"].AsBool()) << expected[m].label << " " << i;
                continue;
            }
            EXPECT_EQ(item["label"].AsString(), want.label);
            EXPECT_EQ(item["enabled"].AsBool(), want.enabled) << want.label;
            EXPECT_EQ(item["shortcut"].AsString(), want.shortcut) << want.label;
            if (*want.what) {
                EXPECT_EQ(item["what"].AsString(), want.what) << want.label;
            }
        }
    }

    // The titles lie side by side inside the bar, in the order added.
    BRect file = TitleFrame("File"), package = TitleFrame("Package"), about = TitleFrame("About");
    // Strictly less: neighbouring titles may not share even one column of pixels, as edges are
    // inclusive.
    EXPECT_LT(file.right, package.left);
    EXPECT_LT(package.right, about.left);
    EXPECT_GE(file.top, 0);
    EXPECT_LE(about.bottom, 18);
}

TEST_F(MenuTest, ClickedMenuOpensBelowItsTitleAndPostsTheChosenItem)
{
    int32 menu = OpenMenu("File");
    ASSERT_NE(menu, 0);
    // Window frames are given in screen coordinates, so the title is brought there before the two
    // are compared.
    BRect title = window->ConvertToScreen(TitleFrame("File"));
    BRect frame = vorn::test::ShownWindows("File")[0].frame;
    EXPECT_EQ(frame.left, title.left);
    // The bar's last row of pixels is 18, so the first one below it is 19.
    EXPECT_EQ(frame.top, window->ConvertToScreen(BPoint(0, 19)).y) << "right below the bar";
    EXPECT_TRUE(vorn::test::ActiveIs(menu)) << "the open menu takes the keyboard";

    // Shortcuts are shown as the Ctrl key gives them.
    EXPECT_EQ(Ask({"views", std::to_string(menu)})["views"][0]["class"].AsString(), "MenuView");
    JsonValue items = vorn::test::OpenMenuItems(menu);
    // Two requests give the same shortcut differently: "menus" reports the plain letter N, while
    // "views" reports the text drawn in the open menu.
    EXPECT_EQ(vorn::test::ItemNamed(items, "New Terminal")["shortcut"].AsString(), "Ctrl+N");

    ClickItem(menu, "New Terminal");
    ASSERT_TRUE(window->WaitForCode('mfn_'));
    EXPECT_TRUE(WaitGone(menu));
    // Waits before reading the codes, so a message posted twice would show up in the comparison.
    WaitIdle();
    EXPECT_TRUE(vorn::test::ActiveIs(window->ScreenId())) << "the window is active again";
    EXPECT_EQ(window->Codes(), std::vector<uint32>{'mfn_'});
}

TEST_F(MenuTest, PressDragAndReleaseChoosesAcrossMenusAndSubmenus)
{
    display::Automation screen = display::Automate();
    int32 id = window->ScreenId();
    screen.PressPointer(id, Middle(TitleFrame("File")), B_PRIMARY_MOUSE_BUTTON, 1, 0);
    int32 file = WaitForWindow("File");
    ASSERT_NE(file, 0);
    // Still held, over the next titles: their menus open in turn.
    screen.MovePointer(id, Middle(TitleFrame("About")), 0);
    int32 about = WaitForWindow("About");
    ASSERT_NE(about, 0);
    EXPECT_TRUE(WaitGone(file));
    BRect aboutFrame = vorn::test::ShownWindows("About")[0].frame;

    // Over "More", its submenu opens at the right; the release over the
    // item of the submenu chooses it. Moves and the release go to the
    // window where the press began.
    auto toWindow = [&](BRect screenFrame, const JsonValue& item) {
        BPoint inMenu = Middle(FrameOf(item["frame"]));
        return window->ConvertFromScreen(
            BPoint(screenFrame.left + inMenu.x, screenFrame.top + inMenu.y));
    };
    screen.MovePointer(
        id, toWindow(aboutFrame, vorn::test::ItemNamed(vorn::test::OpenMenuItems(about), "More")),
        0);
    int32 more = WaitForWindow("More");
    ASSERT_NE(more, 0);
    BRect moreFrame = vorn::test::ShownWindows("More")[0].frame;
    EXPECT_EQ(moreFrame.left, aboutFrame.right) << "the submenu opens beside its item";
    BPoint help = toWindow(
        moreFrame, vorn::test::ItemNamed(vorn::test::OpenMenuItems(more), "Vorn Manager Help ..."));
    screen.MovePointer(id, help, 0);
    screen.ReleasePointer(id, help, 0);
    ASSERT_TRUE(window->WaitForCode('mah_'));
    EXPECT_TRUE(WaitGone(more));
    EXPECT_TRUE(WaitGone(about));
}

TEST_F(MenuTest, DisabledItemIsShownButCannotBeChosen)
{
    // The remote control refuses a disabled item with an error of its own, without a menu having
    // been opened.
    JsonValue answer = Ask({"menu", Id(), "Package", "Install Binary ..."});
    EXPECT_EQ(answer["error"].AsString(), "menu item is disabled");

    int32 menu = OpenMenu("Package");
    ASSERT_NE(menu, 0);
    JsonValue item =
        vorn::test::ItemNamed(vorn::test::OpenMenuItems(menu), "Package Information ...");
    EXPECT_FALSE(item["enabled"].AsBool());
    EXPECT_EQ(item["shortcut"].AsString(), "Ctrl+I") << "a disabled item still shows its shortcut";
    ClickItem(menu, "Package Information ...");
    // Nothing is expected to change, so there is no event to wait for. Idle loopers show that the
    // click has been handled before the menu is looked for.
    WaitIdle();
    EXPECT_EQ(vorn::test::ShownWindows("Package").size(), 1u) << "the menu stays open";
    TypeInto(menu, B_ESCAPE);
    EXPECT_TRUE(WaitGone(menu));

    // Its shortcut does nothing either, until the item is enabled.
    TypeCommand("i");
    WaitIdle();
    // Covers both attempts, the click and the shortcut, as nothing has cleared the record since
    // SetUp.
    EXPECT_TRUE(window->Codes().empty());
    window->Lock();
    // Found by its message code. The lock is needed because the window's thread uses the same
    // items when it handles keys.
    bar->FindItem('mpi_')->SetEnabled(true);
    window->Unlock();
    TypeCommand("i");
    EXPECT_TRUE(window->WaitForCode('mpi_'));
}

TEST_F(MenuTest, ShortcutsWorkWithTheMenusClosedWhileTheWindowIsActive)
{
    TypeCommand("n");
    ASSERT_TRUE(window->WaitForCode('mfn_'));
    TypeCommand("h");
    ASSERT_TRUE(window->WaitForCode('mah_')) << "items of submenus answer too";
    // Empties the record so that the next check sees only what the two changed key presses cause.
    window->ClearCodes();
    // The same letter with one modifier too many, then with none at all. Neither matches the
    // command key alone.
    TypeCommand("n", B_COMMAND_KEY | B_SHIFT_KEY);
    TypeCommand("n", 0);
    WaitIdle();
    EXPECT_TRUE(window->Codes().empty()) << "other modifiers make another key";

    // A key that reaches the window while another one is active does nothing.
    BWindow* other = new BWindow(BRect(600, 100, 699, 199), "Other", B_TITLED_WINDOW, 0);
    other->Show();
    WaitIdle();
    // The check that follows means nothing if the window is still active, so the test stops here
    // in that case.
    ASSERT_FALSE(window->IsActive());
    // Built by hand and posted straight to the window, so it arrives whichever window is active.
    // That leaves the window's own test for being active as the reason it is ignored.
    BMessage key(B_KEY_DOWN);
    key.AddString("bytes", "n");
    key.AddInt32("modifiers", B_COMMAND_KEY);
    window->PostMessage(&key);
    WaitIdle();
    EXPECT_TRUE(window->Codes().empty());
    vorn::test::CloseWindow(other);
    WaitIdle();
}

TEST_F(MenuTest, ShortcutsFollowSetShortcut)
{
    // As the selection rule does: the shortcut moves from one item to another.
    window->Lock();
    // A shortcut of 0 takes it away from the item.
    bar->FindItem('mfn_')->SetShortcut(0, 0);
    BMenuItem* install = bar->FindItem('mpib');
    install->SetShortcut('B', B_COMMAND_KEY);
    // SetUp disabled this item, and the shortcut of a disabled item does nothing.
    install->SetEnabled(true);
    window->Unlock();

    // The order matters: keys are handled in turn, so once the message for B has come, the N
    // before it has been dealt with and must have left no code.
    TypeCommand("n");
    TypeCommand("b");
    ASSERT_TRUE(window->WaitForCode('mpib'));
    WaitIdle();
    EXPECT_EQ(window->Codes(), std::vector<uint32>{'mpib'}) << "Ctrl+N is gone";
    JsonValue file = Ask({"menus", Id()})["menus"][0]["items"][0];
    // An item without a shortcut has no such entry at all, rather than an empty one.
    EXPECT_FALSE(file.Has("shortcut"));
    uint32 modifiers = 0;
    window->Lock();
    EXPECT_EQ(bar->FindItem("New Terminal")->Shortcut(&modifiers), 0);
    // Writes the modifiers too. This is the last call to do so, so the value checked below is that
    // of the item with B.
    EXPECT_EQ(install->Shortcut(&modifiers), 'B');
    window->Unlock();
    EXPECT_EQ(modifiers, uint32(B_COMMAND_KEY));
}

TEST_F(MenuTest, KeyboardMovesThroughOpenMenus)
{
    int32 file = OpenMenu("File");
    ASSERT_NE(file, 0);
    // Returns the label of the first highlighted item, or an empty string when there is none. It
    // waits first, since a key just typed may not have been handled.
    auto highlighted = [&](int32 id) {
        WaitIdle();
        JsonValue items = vorn::test::OpenMenuItems(id);
        for (size_t i = 0; i < items.Size(); i++) {
            if (items[i]["highlighted"].AsBool())
                return items[i]["label"].AsString();
        }
        return std::string();
    };
    // A menu opened by a click starts without a highlight, so the first press of Down lands on the
    // first item.
    TypeInto(file, B_DOWN_ARROW);
    EXPECT_EQ(highlighted(file), "New Terminal");
    TypeInto(file, B_DOWN_ARROW);
    EXPECT_EQ(highlighted(file), "Quit") << "the separator is skipped";
    TypeInto(file, B_DOWN_ARROW);
    EXPECT_EQ(highlighted(file), "New Terminal") << "and round again";

    // Right goes on to the next menu; its disabled items are passed over.
    TypeInto(file, B_RIGHT_ARROW);
    int32 package = WaitForWindow("Package");
    ASSERT_NE(package, 0);
    EXPECT_TRUE(WaitGone(file));
    // No item here can be chosen, so none is highlighted, yet the menu still opens and takes the
    // next arrow key.
    EXPECT_EQ(highlighted(package), "");
    TypeInto(package, B_RIGHT_ARROW);
    int32 about = WaitForWindow("About");
    ASSERT_NE(about, 0);
    EXPECT_EQ(highlighted(about), "About Vorn ...");
    // Down goes from "About Vorn ..." to "More". Right then opens that item's submenu instead of
    // going on to another title.
    TypeInto(about, B_DOWN_ARROW);
    TypeInto(about, B_RIGHT_ARROW);
    int32 more = WaitForWindow("More");
    ASSERT_NE(more, 0);
    // A submenu opened with the arrow key has its first item highlighted at once, so Enter can
    // follow without another Down.
    EXPECT_EQ(highlighted(more), "Vorn Manager Help ...");
    TypeInto(more, B_ENTER);
    ASSERT_TRUE(window->WaitForCode('mah_'));
    EXPECT_TRUE(WaitGone(more));
    EXPECT_TRUE(WaitGone(about));
}

TEST_F(MenuTest, F10OpensTheFirstMenuThatCanOpenFromTheKeyboard)
{
    auto highlighted = [&](int32 id) {
        WaitIdle();
        JsonValue items = vorn::test::OpenMenuItems(id);
        for (size_t i = 0; i < items.Size(); i++) {
            if (items[i]["highlighted"].AsBool())
                return items[i]["label"].AsString();
        }
        return std::string();
    };
    // F10 with a modifier is another key; F9 opens nothing.
    for (const char* other : {"F9", "F11"})
        EXPECT_EQ(Ask({"key", Id(), other})["ok"].AsBool(), true) << other;
    EXPECT_EQ(Ask({"key", Id(), "F10", "shift"})["ok"].AsBool(), true);
    WaitIdle();
    EXPECT_TRUE(vorn::test::ShownWindows("File").empty()) << "only F10 alone opens the menus";

    // F10 pressed (the remote's key would release it into the window after
    // the menu took the activation, which closes the menu again).
    display::KeyEvent f10;
    f10.bytes = std::string(1, char(B_FUNCTION_KEY));
    f10.key = B_F10_KEY;
    display::Automate().TypeKey(window->ScreenId(), f10);
    int32 file = WaitForWindow("File");
    ASSERT_NE(file, 0) << "F10 did not open the first menu";
    EXPECT_TRUE(vorn::test::WaitActive(file));
    EXPECT_EQ(highlighted(file), "New Terminal");
    EXPECT_EQ(bar->OpenTitle(), 0);
    TypeInto(file, B_DOWN_ARROW);
    EXPECT_EQ(highlighted(file), "Quit");
    TypeInto(file, B_ENTER);
    ASSERT_TRUE(window->WaitForCode('mfq_'));
    EXPECT_TRUE(WaitGone(file));

    // A first title that cannot open is passed over; Escape closes.
    ASSERT_TRUE(window->Lock());
    bar->ItemAt(0)->SetEnabled(false);
    window->Unlock();
    display::Automate().TypeKey(window->ScreenId(), f10);
    int32 package = WaitForWindow("Package");
    ASSERT_NE(package, 0) << "the disabled File is passed over";
    EXPECT_EQ(bar->OpenTitle(), 1);
    TypeInto(package, B_ESCAPE);
    EXPECT_TRUE(WaitGone(package));
}

TEST_F(MenuTest, SubmenuClosesWhenThePointerMovesOnAndTheMenuStays)
{
    int32 about = OpenMenu("About");
    ASSERT_NE(about, 0);
    auto over = [&](const std::string& label) {
        JsonValue item = vorn::test::ItemNamed(vorn::test::OpenMenuItems(about), label);
        display::Automate().MovePointer(about, Middle(FrameOf(item["frame"])), 0);
    };
    over("More");
    int32 more = WaitForWindow("More");
    ASSERT_NE(more, 0);
    EXPECT_TRUE(vorn::test::WaitActive(more)) << "the submenu takes the keyboard";
    over("About Vorn ...");
    EXPECT_TRUE(WaitGone(more));
    WaitIdle();
    EXPECT_EQ(vorn::test::ShownWindows("About").size(), 1u) << "its menu stays open";
    EXPECT_TRUE(vorn::test::ActiveIs(about)) << "and has the keyboard back";
    TypeInto(about, B_ENTER);
    EXPECT_TRUE(window->WaitForCode('mar_'));
}

TEST_F(MenuTest, ClickOutsideClosesWithoutChoosing)
{
    int32 menu = OpenMenu("File");
    ASSERT_NE(menu, 0);
    // Inside the window but well below the bar, whose last row is 18, so the click meets neither a
    // title nor the menu.
    Click(window->ScreenId(), BPoint(200, 200));
    EXPECT_TRUE(WaitGone(menu));
    // Clicking the open title again closes the menu too.
    menu = OpenMenu("File");
    ASSERT_NE(menu, 0);
    // The press must close the menu and not open it again at once, although it lands on a title.
    Click(window->ScreenId(), Middle(TitleFrame("File")));
    EXPECT_TRUE(WaitGone(menu));
    WaitIdle();
    // Checked after both ways of closing, so neither of them may have posted a message.
    EXPECT_TRUE(window->Codes().empty());
    // The index of the open title, or -1 when every menu is closed.
    EXPECT_EQ(bar->OpenTitle(), -1);
}

TEST_F(MenuTest, RemoteControlChoosesAnItem)
{
    // Names the title and the item, and needs no open menu.
    EXPECT_TRUE(Ask({"menu", Id(), "File", "Quit"})["ok"].AsBool());
    EXPECT_TRUE(window->WaitForCode('mfq_'));
    EXPECT_EQ(Ask({"menu", Id(), "File", "Nothing"})["error"].AsString(),
              "no menu item File / Nothing");
}

TEST_F(MenuTest, ScreenshotOfAnOpenMenu)
{
    int32 menu = OpenMenu("File");
    ASSERT_NE(menu, 0);
    TypeInto(menu, B_DOWN_ARROW);
    WaitIdle();
    std::string path = vorn::test::ShotPath("open-menu");
    ASSERT_EQ(display::Automate().ScreenshotScreen(path), B_OK);
    vorn::test::Image shot(path);
    ASSERT_TRUE(shot.Valid());
    BRect frame = vorn::test::ShownWindows("File")[0].frame;
    // The menu's grey, its highlighted first item darker, both above the
    // window's white.
    EXPECT_EQ(shot.At(int(frame.right) - 3, int(frame.bottom) - 3),
              ui_color(B_MENU_BACKGROUND_COLOR));
    EXPECT_EQ(shot.At(int(frame.right) - 3, int(frame.top) + 6),
              ui_color(B_MENU_SELECTION_BACKGROUND_COLOR));
    BPoint bar = window->ConvertToScreen(BPoint(380, 10));
    EXPECT_EQ(shot.At(int(bar.x), int(bar.y)), ui_color(B_MENU_BACKGROUND_COLOR));
    printf("screenshot: %s\n", path.c_str());
    TypeInto(menu, B_ESCAPE);
    EXPECT_TRUE(WaitGone(menu));
}

// A window that opens a pop-up menu when told, as a link view does after a
// click with the secondary button, and keeps what Go returned.
class PopUpCaller : public RecordingWindow
{
public:
    using RecordingWindow::RecordingWindow;

    enum : uint32
    {
        kGo = 'go__',
        kGoAsync = 'goas',
    };

    // Runs on the window's own thread, so a synchronous Go holds up this window while the test's
    // thread plays the user. The two codes handled here never reach the base class and so do not
    // appear in Codes.
    void MessageReceived(BMessage* message) override
    {
        if (message->what != kGo && message->what != kGoAsync) {
            RecordingWindow::MessageReceived(message);
            return;
        }
        bool async = message->what == kGoAsync;
        bool deliver = message->GetBool("deliver");
        auto* menu = new BPopUpMenu("URLView Popup", false, false, B_ITEMS_IN_COLUMN);
        // Lets the menu delete itself after an asynchronous Go. In the synchronous case it is
        // deleted by hand below.
        menu->SetAsyncAutoDestruct(true);
        menu->AddItem(new BMenuItem("Open this link using Browser", new BMessage('open')));
        menu->AddItem(new BMenuItem("Copy this link to the clipboard", new BMessage('copy')));
        // Messages of chosen items come back to this window, where the base class records them.
        menu->SetTargetForItems(this);
        BMenuItem* chosen = menu->Go(BPoint(300, 300), deliver, true, async);
        {
            std::lock_guard guard(lock);
            // The label is copied into a string while the menu still exists, since the item goes
            // away with it. A null item becomes "(none)", which is also what an asynchronous Go
            // leads to.
            result = chosen ? chosen->Label() : "(none)";
            returned = true;
        }
        done.notify_all();
        // Only after a synchronous Go is the menu finished with. Otherwise it is still open and in
        // use.
        if (!async)
            delete menu;
    }

    // What the last Go returned, once it has; "(timeout)" when it did not
    // return within the limit.
    std::string WaitResult()
    {
        // The flag is tested as well as the signal, so a Go that returned before this call is not
        // missed. Clearing it afterwards makes the next call wait for the next Go.
        std::unique_lock guard(lock);
        if (!done.wait_for(guard, vorn::test::kWaitLimit, [&] { return returned; }))
            return "(timeout)";
        returned = false;
        return result;
    }

private:
    // Guards the flag and the result, which the window's thread writes and the test's thread
    // reads. It is separate from the private lock of the base class.
    std::mutex lock;
    std::condition_variable done;
    bool returned = false;
    std::string result;
};

class PopUpTest : public ::testing::Test
{
protected:
    // The caller is shown last, so it starts as the active window. The two windows lie side by
    // side without overlapping.
    void SetUp() override
    {
        caller = new PopUpCaller(BRect(100, 100, 399, 299), "Link");
        other = new RecordingWindow(BRect(600, 100, 799, 299), "Other");
        other->Show();
        caller->Show();
        WaitIdle();
    }

    void TearDown() override
    {
        vorn::test::CloseWindow(caller);
        vorn::test::CloseWindow(other);
        WaitIdle();
    }

    // Posts a message instead of calling Go, so that the menu runs on the caller's thread and this
    // one stays free. The wait accepts the caller as the one busy looper, which it is during a
    // synchronous Go, and also accepts complete idleness, as in the asynchronous case. It returns
    // 0 when no menu appeared.
    int32 Open(uint32 what = PopUpCaller::kGo, bool deliver = false)
    {
        BMessage go(what);
        go.AddBool("deliver", deliver);
        caller->PostMessage(&go);
        int32 id = WaitForWindow("URLView Popup");
        EXPECT_TRUE(vorn::test::WaitActive(id));
        EXPECT_TRUE(vorn::test::WaitIdleBut(caller->ScreenId()));
        return id;
    }

    PopUpCaller* caller = nullptr;
    RecordingWindow* other = nullptr;
};

TEST_F(PopUpTest, GoReturnsTheChosenItemWhileOtherWindowsWork)
{
    int32 popup = Open();
    ASSERT_NE(popup, 0);
    EXPECT_EQ(vorn::test::ShownWindows("URLView Popup")[0].frame.LeftTop(), BPoint(300, 300));
    EXPECT_TRUE(vorn::test::ActiveIs(popup));

    // The caller waits in Go; every other window goes on.
    other->PostMessage('ping');
    EXPECT_TRUE(other->WaitForCode('ping'));
    JsonValue windows = Ask({"windows"})["windows"];
    for (size_t i = 0; i < windows.Size(); i++) {
        if (windows[i]["id"].AsInt() == caller->ScreenId()) {
            EXPECT_TRUE(windows[i]["busy"].AsBool());
        }
    }
    JsonValue menus = Ask({"menus", std::to_string(popup)})["menus"];
    ASSERT_EQ(menus.Size(), 1u);
    EXPECT_EQ(menus[0]["label"].AsString(), "URLView Popup");
    EXPECT_EQ(menus[0]["items"].Size(), 2u);

    JsonValue item =
        vorn::test::ItemNamed(vorn::test::OpenMenuItems(popup), "Copy this link to the clipboard");
    display::Automate().PressPointer(popup, Middle(FrameOf(item["frame"])), 1, 1, 0);
    display::Automate().ReleasePointer(popup, Middle(FrameOf(item["frame"])), 0);
    EXPECT_EQ(caller->WaitResult(), "Copy this link to the clipboard");
    EXPECT_TRUE(WaitGone(popup));
    WaitIdle();
    EXPECT_TRUE(vorn::test::ActiveIs(caller->ScreenId()));
    EXPECT_TRUE(caller->Codes().empty()) << "Go without deliversMessage posts nothing";
}

TEST_F(PopUpTest, ClosedWithoutAChoiceGoReturnsNull)
{
    struct Case
    {
        const char* name;
        std::function<void(int32 popup)> close;
    };
    const Case cases[] = {
        {"Escape",
         [](int32 popup) {
             display::KeyEvent key;
             key.bytes = std::string(1, char(B_ESCAPE));
             display::Automate().TypeKey(popup, key);
         }},
        {"click in another window",
         [this](int32) {
             display::Automate().PressPointer(other->ScreenId(), BPoint(50, 50), 1, 1, 0);
             display::Automate().ReleasePointer(other->ScreenId(), BPoint(50, 50), 0);
         }},
        {"close request",
         [](int32 popup) {
             Ask({"close", std::to_string(popup)});
         }},
    };
    for (const Case& c : cases) {
        int32 popup = Open();
        ASSERT_NE(popup, 0) << c.name;
        c.close(popup);
        EXPECT_EQ(caller->WaitResult(), "(none)") << c.name;
        EXPECT_TRUE(WaitGone(popup)) << c.name;
        WaitIdle();
    }
    EXPECT_TRUE(caller->Codes().empty());
}

TEST_F(PopUpTest, DeliveredAndAsynchronousChoicesPostTheItemsMessage)
{
    // With delivery on, the choice arrives twice: as the value Go returns and as the item's
    // message, and both are checked.
    int32 popup = Open(PopUpCaller::kGo, true);
    ASSERT_NE(popup, 0);
    EXPECT_TRUE(
        Ask({"menu", std::to_string(popup), "URLView Popup", "Open this link using Browser"})["ok"]
            .AsBool());
    EXPECT_EQ(caller->WaitResult(), "Open this link using Browser");
    EXPECT_TRUE(caller->WaitForCode('open'));
    EXPECT_TRUE(WaitGone(popup));

    // Asynchronous: Go returns at once, the menu lives on and deletes
    // itself once it has closed.
    popup = Open(PopUpCaller::kGoAsync, true);
    ASSERT_NE(popup, 0);
    // Comes while the menu is still open: Go has returned without an item, so the later choice can
    // only be learned from its message.
    EXPECT_EQ(caller->WaitResult(), "(none)");
    // Complete idleness can be asked for here, because the caller no longer waits in Go.
    WaitIdle();
    EXPECT_TRUE(Ask({"menu", std::to_string(popup), "URLView Popup",
                     "Copy this link to the clipboard"})["ok"]
                    .AsBool());
    EXPECT_TRUE(caller->WaitForCode('copy'));
    EXPECT_TRUE(WaitGone(popup));
}

} // namespace
