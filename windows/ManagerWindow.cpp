// Menus, status line, list events and list rebuilds of the main window.
#include "ManagerWindow.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include <Application.h>
#include <Beep.h>
#include <CLVColumn.h>
#include <CLVContainerView.h>
#include <Directory.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <Messenger.h>
#include <StringView.h>
#include <View.h>

#include "Components.h"
#include "DoTerminal.h"
#include "ManagerMessages.h"
#include "PackageList.h"
#include "PackageListItem.h"
#include "PackageWindow.h"
#include "utilfuncs.h"

namespace {

const char kVersion[] = VORN_VERSION_SHORT;

BMenuItem* AddCommand(BMenu* menu, const char* label, uint32 what, char shortcut = 0,
                      bool enabled = true)
{
    // The item takes ownership of the message and the menu takes ownership of the item, so callers
    // free neither. A shortcut of 0 also gets no modifier, which leaves the item without a key.
    BMenuItem* item =
        new BMenuItem(label, new BMessage(what), shortcut, shortcut ? uint32(B_COMMAND_KEY) : 0u);
    item->SetEnabled(enabled);
    menu->AddItem(item);
    return item;
}

// The component of a Package menu item, or null for any other code.
const ComponentInfo* MenuComponent(uint32 what)
{
    for (uint32 ComponentInfo::*item :
         {&ComponentInfo::installItem, &ComponentInfo::removeItem, &ComponentInfo::upgradeItem}) {
        if (const ComponentInfo* component = FindComponent(item, what))
            return component;
    }
    return nullptr;
}

} // namespace

// SetTo fails for a path that is missing or is not a directory, and the first failure settles the
// answer. With the packages and scripts directories present but the servers one absent the result
// is false, so the menu offers CVS Get rather than CVS Update.
bool HasCVSCheckout()
{
    BDirectory directory;
    for (const char* path : MANAGER_CVS_DIRECTORIES) {
        if (directory.SetTo(path) != B_OK)
            return false;
    }
    return true;
}

namespace vorn {

PackageList* BuildPackageList(BWindow* window)
{
    // Below the menu bar (18), a gap (2) and the status line's margin (5).
    BRect frame = window->Bounds();
    frame.top += 18 + 2 + 5;
    BView* background = new BView(frame, nullptr, B_FOLLOW_ALL_SIDES, B_WILL_DRAW);

    // The list's frame, in the background view's coordinates: room for the
    // vertical bar at the right and the horizontal one at the bottom.
    frame.right -= 14;
    frame.bottom -= 34;
    CLVContainerView* container = nullptr;
    PackageList* packages = new PackageList(frame, &container);

    // The icon and the expander stay at the start at their width; the
    // other columns keep their place and sort the list by a click.
    packages->AddColumn(new CLVColumn(
        nullptr, 20, CLV_EXPANDER_COLUMN | CLV_LOCKED_AT_START | CLV_FIXED_PLACE, 20));
    packages->AddColumn(new CLVColumn(nullptr, 20,
                                      CLV_SHIFTED | CLV_MERGED_RIGHT | CLV_LOCKED_AT_START |
                                          CLV_FIXED_WIDTH | CLV_FIXED_PLACE,
                                      20));
    packages->AddColumn(
        new CLVColumn("Name", 160, CLV_LOCKED_AT_START | CLV_FIXED_PLACE | CLV_SORTABLE, 20));
    for (const ComponentInfo& component : PACKAGE_COMPONENT_TABLE)
        packages->AddColumn(new CLVColumn(component.title, 100, CLV_SORTABLE, 20));
    packages->AddColumn(new CLVColumn("License", 100, CLV_SORTABLE, 20));

    background->AddChild(container);
    window->AddChild(background);
    return packages;
}

// The list is stored before the scan, so a failed scan still leaves a list that RebuildPackageList
// can wipe and scan again. The two messages are set only after a successful scan; their absence is
// what tells RebuildPackageList that they are still owed. A failed scan is reported by a beep and
// a log line, not by the return value.
status_t InitPackageListInto(BWindow* window, PackageList** list)
{
    PackageList* packages = BuildPackageList(window);
    *list = packages;

    if (packages->Init() != B_OK) {
        beep();
        fputs("ERROR: PackageList::Init() failed\n", stdout);
    } else {
        packages->SetSelectionMessage(new BMessage(MSG_LIST_SELECTION));
        packages->SetInvocationMessage(new BMessage(MSG_LIST_INVOCATION));
    }
    return B_OK;
}

} // namespace vorn

// The CVS state has to be stored before the body runs, because BuildMenus reads it to enable the
// CVS items. No package list exists yet: packageList stays null until InitPackageList is called.
ManagerWindow::ManagerWindow(BRect frame, const char* title, const Prefs& prefs, CVSState cvs)
    : BWindow(frame, title, B_DOCUMENT_WINDOW, 0, B_CURRENT_WORKSPACE), menuBar(nullptr),
      packageList(nullptr), prefs(prefs), cvs(cvs)
{
    printf("Creating Object: ManagerWindow\n");
    BuildMenus();
    BuildView();
}

ManagerWindow::~ManagerWindow()
{
    // The package list goes with this window's views.
    printf("Destroying Object: ManagerWindow\n");
}

status_t ManagerWindow::Init()
{
    printf("ERROR: ManagerWindow::Init() not implemented\n");
    return B_OK;
}

status_t ManagerWindow::InitPackageList()
{
    return vorn::InitPackageListInto(this, &packageList);
}

void ManagerWindow::BuildMenus()
{
    BRect frame = Bounds();
    frame.bottom = frame.top + 18;
    menuBar = new BMenuBar(frame, "ManagerMenuBar", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
                           B_ITEMS_IN_ROW, true);
    AddChild(menuBar);

    BMenu* file = new BMenu("File", B_ITEMS_IN_COLUMN);
    AddCommand(file, "New Terminal", MSG_NEW_TERMINAL, 'N');
    file->AddSeparatorItem();
    AddCommand(file, "Quit", MSG_QUIT, 'Q');
    menuBar->AddItem(file);

    BMenu* system = new BMenu("System", B_ITEMS_IN_COLUMN);
    AddCommand(system, "CVS Get", MSG_CVS_GET, 'G', cvs.hasCVS && !cvs.hasCVSDirectories);
    AddCommand(system, "CVS Update", MSG_CVS_UPDATE, 'U', cvs.hasCVS && cvs.hasCVSDirectories);
    system->AddSeparatorItem();
    AddCommand(system, "Rebuild Be Menu", MSG_BUILD_BEMENU, 'R');
    system->AddSeparatorItem();
    AddCommand(system, "Vorn System:", MSG_SYSTEM_LABEL, 0, false);
    system->AddSeparatorItem();
    AddCommand(system, "Preferences ...", MSG_PREFERENCES, 'P', false);
    menuBar->AddItem(system);

    BMenu* package = new BMenu("Package", B_ITEMS_IN_COLUMN);
    // A group of items per action, each with an item per component.
    for (auto [item, label] :
         {std::pair(&ComponentInfo::installItem, &ComponentInfo::installItemLabel),
          std::pair(&ComponentInfo::removeItem, &ComponentInfo::removeItemLabel),
          std::pair(&ComponentInfo::upgradeItem, &ComponentInfo::upgradeItemLabel)}) {
        for (const ComponentInfo& component : PACKAGE_COMPONENT_TABLE)
            AddCommand(package, component.*label, component.*item, 0, false);
        package->AddSeparatorItem();
    }
    AddCommand(package, "Package Information ...", MSG_PACKAGE_INFO, 'I', false);
    menuBar->AddItem(package);

    BMenu* about = new BMenu("About", B_ITEMS_IN_COLUMN);
    AddCommand(about, "About Vorn ...", MSG_ABOUT_SYSTEM, 'A');
    AddCommand(about, "About Vorn Manager ...", MSG_ABOUT_MANAGER, 'M');
    AddCommand(about, "About Tolvik Development ...", MSG_ABOUT_DEVELOPERS, 'T');
    about->AddSeparatorItem();
    AddCommand(about, "Vorn Manager Help ...", MSG_HELP, 'H');
    menuBar->AddItem(about);
}

void ManagerWindow::BuildView()
{
    BRect frame = Bounds();
    // The status line takes window y 20 to 40: 18 for the menu bar and 2 for the gap, then 20 of
    // height.
    frame.top = frame.top + 18 + 2;
    frame.bottom = frame.top + 18 + 2;
    frame.left += 5;
    frame.right -= 5;

    // The pieces are all constants and together come to roughly 120 characters, well within the
    // buffer. Recheck the total if a longer version string or text is added.
    char text[256] = "Vorn Manager, version ";
    appendText(text, kVersion);
    appendText(text, "; 2002 by Tolvik Development");
    appendText(text, "                                                  ");
    appendText(text, "DEBUG BUILD");

    BStringView* status =
        new BStringView(frame, "AppVersion", text, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
    AddChild(status);
}

bool ManagerWindow::QuitRequested()
{
    // The application runs in its own thread, so it is asked to quit by a message. Returning true
    // lets this window close without waiting for it.
    be_app->PostMessage(B_QUIT_REQUESTED);
    return true;
}

void ManagerWindow::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case MSG_CVS_GOT:
    case MSG_CVS_UPDATED:
    case MSG_PREFERENCES:
        break;
    case MSG_LIST_INVOCATION:
    case MSG_PACKAGE_INFO:
        DoPackageWindow();
        break;
    case MSG_LIST_SELECTION:
        UpdatePackageMenu();
        break;
    case MSG_REBUILD_LIST:
        RebuildPackageList();
        UpdateCVSItems();
        break;
    case MSG_ABOUT_SYSTEM:
        ShowPage(TERMINALSESSION_ABOUT_SYSTEM, "About Vorn");
        break;
    case MSG_ABOUT_MANAGER:
        ShowPage(TERMINALSESSION_ABOUT_MANAGER, "About Vorn Manager");
        break;
    case MSG_ABOUT_DEVELOPERS:
        ShowPage(TERMINALSESSION_ABOUT_DEVELOPERS, "About Tolvik");
        break;
    case MSG_HELP:
        ShowPage(TERMINALSESSION_HELP, "Vorn Manager Help");
        break;
    case MSG_NEW_TERMINAL:
    case MSG_BUILD_BEMENU:
    case MSG_CVS_GET:
    case MSG_CVS_UPDATE:
        be_app->PostMessage(message);
        break;
    case MSG_QUIT:
        PostMessage(B_QUIT_REQUESTED);
        break;
    default:
        if (const ComponentInfo* component = MenuComponent(message->what)) {
            // Install, remove and upgrade all post the button's code: the
            // package window decides from the component's state.
            BMessenger window;
            if (DoPackageWindow(&window))
                window.SendMessage(component->buttonCode);
        } else {
            BWindow::MessageReceived(message);
        }
        break;
    }
}

void ManagerWindow::ShowPage(char sessionType, const char* pageName)
{
    // The pages belong to no package, hence the null. A failure is only logged, and the window
    // carries on.
    if (DoTerminal(sessionType, nullptr, prefs) != B_OK)
        printf("ERROR: ManagerWindow::MessageReceived() cannot show \"%s\" file\n", pageName);
}

// Passing 0 as the shortcut takes the key away from the item. This matters because a component's
// install and remove commands are given the same letter, so the one not on offer has to lose it. A
// code with no menu item is ignored.
void ManagerWindow::SetItem(uint32 what, bool enabled, char shortcut)
{
    BMenuItem* item = menuBar->FindItem(what);
    if (!item)
        return;
    item->SetShortcut(shortcut, shortcut ? uint32(B_COMMAND_KEY) : 0u);
    item->SetEnabled(enabled);
}

void ManagerWindow::UpdatePackageMenu()
{
    PackageList* list = packageList;
    if (!list)
        return;
    int32 index = list->FullListCurrentSelection(0);
    if (index < 0)
        return;
    auto row = static_cast<PackageListItem*>(list->FullListItemAt(index));
    if (!row)
        return;

    if (BMenuItem* info = menuBar->FindItem(MSG_PACKAGE_INFO))
        info->SetEnabled(row->isPackage);

    for (const ComponentInfo& component : PACKAGE_COMPONENT_TABLE) {
        // Folder rows offer nothing; a version row offers the install of
        // a component that has a state but is not installed, and the
        // remove of one that is installed and can be reverted.
        const char* state = row->isPackage ? row->*component.rowState : "";
        bool installed = strcmp(state, "installed") == 0;
        bool install = state[0] != '\0' && !installed;
        bool remove = installed && row->*component.rowCanRevert;
        SetItem(component.installItem, install, install ? component.shortcut : 0);
        SetItem(component.removeItem, remove, remove ? component.shortcut : 0);
    }
}

// A rebuild follows CVS Get and CVS Update, which make or keep the checkout:
// the directories are tested again, so that only the command that fits is
// offered without a restart. Without cvs neither is.
void ManagerWindow::UpdateCVSItems()
{
    // The presence of the cvs tool is taken from the state given at construction; only the
    // directories are tested afresh.
    bool hasCVS = cvs.hasCVS;
    bool checkedOut = HasCVSCheckout();
    if (BMenuItem* get = menuBar->FindItem(MSG_CVS_GET))
        get->SetEnabled(hasCVS && !checkedOut);
    if (BMenuItem* update = menuBar->FindItem(MSG_CVS_UPDATE))
        update->SetEnabled(hasCVS && checkedOut);
}

void ManagerWindow::RebuildPackageList()
{
    PackageList* list = packageList;
    if (!list)
        return;
    // The old rows must go before the scan, or the new ones would be added to them. Row pointers
    // obtained earlier should not be used after this.
    list->Wipe();

    if (list->Init() != B_OK) {
        beep();
        printf("ERROR: packageList::Init() failed\n");
    } else if (!list->SelectionMessage()) {
        // A list whose first scan failed (no tree before the first CVS Get)
        // was left without its messages; once a scan succeeds it gets them,
        // so its rows can be selected and opened without a restart.
        list->SetSelectionMessage(new BMessage(MSG_LIST_SELECTION));
        list->SetInvocationMessage(new BMessage(MSG_LIST_INVOCATION));
    }
}

PackageWindow* ManagerWindow::DoPackageWindow(BMessenger* opened)
{
    PackageList* list = packageList;
    if (!list)
        return nullptr;
    int32 index = list->FullListCurrentSelection(0);
    if (index < 0)
        return nullptr;
    auto row = static_cast<PackageListItem*>(list->FullListItemAt(index));
    if (!row || !row->isPackage)
        return nullptr;

    char title[768] = "Vorn Package: ";
    auto parent = static_cast<PackageListItem*>(list->Superitem(row));
    if (parent)
        appendText(title, parent->name);
    appendText(title, " ");
    appendText(title, row->version);

    PackageWindow* window = new PackageWindow(BRect(75, 100, 700, 575), title, row, prefs);
    window->SetListWindow(BMessenger(this));
    if (window->Init() != B_OK) {
        beep();
        printf("ERROR: PackageWindow::Init() failed\n");
        delete window;
        return nullptr;
    }
    // Once shown the window runs on its own thread and may close at any
    // moment; it is reached afterwards only through this messenger, made
    // while the window cannot have gone.
    if (opened)
        *opened = BMessenger(window);
    window->Show();
    return window;
}
