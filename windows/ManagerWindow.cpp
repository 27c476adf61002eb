// Menus, status line, list events and list rebuilds of the main window.
#include "ManagerWindow.h"

#include <cstdio>
#include <cstring>
#include <set>

#include <Application.h>
#include <Beep.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <StringView.h>

#include "DoTerminal.h"
#include "ManagerApp.h"
#include "PackageList.h"
#include "PackageListItem.h"
#include "PackageWindow.h"

namespace {

const char kVersion[] = "1.0.1a2";

ManagerApp* App()
{
    return static_cast<ManagerApp*>(be_app);
}

BMenuItem* AddCommand(BMenu* menu, const char* label, uint32 what, char shortcut = 0,
                      bool enabled = true)
{
    BMenuItem* item =
        new BMenuItem(label, new BMessage(what), shortcut, shortcut ? uint32(B_COMMAND_KEY) : 0u);
    item->SetEnabled(enabled);
    menu->AddItem(item);
    return item;
}

} // namespace

ManagerWindow::ManagerWindow(BRect frame, const char* title)
    : BWindow(frame, title, B_DOCUMENT_WINDOW, 0, B_CURRENT_WORKSPACE), menuBar(nullptr)
{
    printf("Creating Object: ManagerWindow\n");
    BuildMenus();
    BuildView();
}

ManagerWindow::~ManagerWindow()
{
    printf("Destroying Object: ManagerWindow\n");
    // The package list goes with this window's views.
    if (ManagerApp* app = App(); app && app->managerWindow == this) {
        app->managerWindow = nullptr;
        app->packageList = nullptr;
    }
}

status_t ManagerWindow::Init()
{
    printf("ERROR: ManagerWindow::Init() not implemented\n");
    return B_OK;
}

void ManagerWindow::BuildMenus()
{
    BRect frame = Bounds();
    frame.bottom = frame.top + 18;
    menuBar = new BMenuBar(frame, "ManagerMenuBar", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
                           B_ITEMS_IN_ROW, true);
    AddChild(menuBar);

    ManagerApp* app = App();
    bool hasCVS = app && app->hasCVS;
    bool hasCVSDirectories = app && app->hasCVSDirectories;

    BMenu* file = new BMenu("File", B_ITEMS_IN_COLUMN);
    AddCommand(file, "New Terminal", 'mfn_', 'N');
    file->AddSeparatorItem();
    AddCommand(file, "Quit", 'mfq_', 'Q');
    menuBar->AddItem(file);

    BMenu* system = new BMenu("System", B_ITEMS_IN_COLUMN);
    AddCommand(system, "CVS Get", 'msg_', 'G', hasCVS && !hasCVSDirectories);
    AddCommand(system, "CVS Update", 'msu_', 'U', hasCVS && hasCVSDirectories);
    system->AddSeparatorItem();
    AddCommand(system, "Rebuild Be Menu", 'msbb', 'R');
    system->AddSeparatorItem();
    AddCommand(system, "Vorn System:", 'm___', 0, false);
    system->AddSeparatorItem();
    AddCommand(system, "Preferences ...", 'msp_', 'P', false);
    menuBar->AddItem(system);

    BMenu* package = new BMenu("Package", B_ITEMS_IN_COLUMN);
    AddCommand(package, "Install Binary ...", 'mpib', 0, false);
    AddCommand(package, "Install Source ...", 'mpis', 0, false);
    AddCommand(package, "Install Documentation ...", 'mpid', 0, false);
    package->AddSeparatorItem();
    AddCommand(package, "Remove Binary ...", 'mprb', 0, false);
    AddCommand(package, "Remove Source ...", 'mprs', 0, false);
    AddCommand(package, "Remove Documentation ...", 'mprd', 0, false);
    package->AddSeparatorItem();
    AddCommand(package, "Upgrade Binary ...", 'mpub', 0, false);
    AddCommand(package, "Upgrade Source ...", 'mpus', 0, false);
    AddCommand(package, "Upgrade Documentation ...", 'mpud', 0, false);
    package->AddSeparatorItem();
    AddCommand(package, "Package Information ...", 'mpi_', 'I', false);
    menuBar->AddItem(package);

    BMenu* about = new BMenu("About", B_ITEMS_IN_COLUMN);
    AddCommand(about, "About Vorn ...", 'mar_', 'A');
    AddCommand(about, "About Vorn Manager ...", 'mam_', 'M');
    AddCommand(about, "About Tolvik Development ...", 'mat_', 'T');
    about->AddSeparatorItem();
    AddCommand(about, "Vorn Manager Help ...", 'mah_', 'H');
    menuBar->AddItem(about);
}

void ManagerWindow::BuildView()
{
    BRect frame = Bounds();
    frame.top = frame.top + 18 + 2;
    frame.bottom = frame.top + 18 + 2;
    frame.left += 5;
    frame.right -= 5;

    char text[256] = "Vorn Manager, version ";
    strncat(text, kVersion, sizeof text - strlen(text) - 1);
    strncat(text, "; 2002 by Tolvik Development", sizeof text - strlen(text) - 1);
    strncat(text, "                                                  ",
            sizeof text - strlen(text) - 1);
    strncat(text, "DEBUG BUILD", sizeof text - strlen(text) - 1);

    BStringView* status =
        new BStringView(frame, "AppVersion", text, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
    AddChild(status);
}

bool ManagerWindow::QuitRequested()
{
    be_app->PostMessage(B_QUIT_REQUESTED);
    return true;
}

void ManagerWindow::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case 'aecg':
    case 'aecu':
    case 'msp_':
        break;
    case 'apli':
    case 'mpi_':
        DoPackageWindow();
        break;
    case 'apls':
        UpdatePackageMenu();
        break;
    case 'arpl':
        RebuildPackageList();
        UpdateCVSItems();
        break;
    case 'mar_':
        ShowPage(TERMINALSESSION_ABOUT_SYSTEM, "About Vorn");
        break;
    case 'mam_':
        ShowPage(TERMINALSESSION_ABOUT_MANAGER, "About Vorn Manager");
        break;
    case 'mat_':
        ShowPage(TERMINALSESSION_ABOUT_DEVELOPERS, "About Tolvik");
        break;
    case 'mah_':
        ShowPage(TERMINALSESSION_HELP, "Vorn Manager Help");
        break;
    case 'mfn_':
    case 'msbb':
    case 'msg_':
    case 'msu_':
        be_app->PostMessage(message);
        break;
    case 'mfq_':
        PostMessage(B_QUIT_REQUESTED);
        break;
    case 'mpib':
    case 'mprb':
    case 'mpub':
    case 'mpis':
    case 'mprs':
    case 'mpus':
    case 'mpid':
    case 'mprd':
    case 'mpud': {
        uint32 code = 'bid_';
        if (message->what == 'mpib' || message->what == 'mprb' || message->what == 'mpub')
            code = 'bib_';
        else if (message->what == 'mpis' || message->what == 'mprs' || message->what == 'mpus')
            code = 'bis_';
        if (PackageWindow* window = DoPackageWindow())
            window->PostMessage(code);
        break;
    }
    default:
        BWindow::MessageReceived(message);
        break;
    }
}

void ManagerWindow::ShowPage(char sessionType, const char* pageName)
{
    if (DoTerminal(sessionType, nullptr) != B_OK)
        printf("ERROR: ManagerWindow::MessageReceived() cannot show \"%s\" file\n", pageName);
}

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
    PackageList* list = App()->packageList;
    if (!list)
        return;
    int32 index = list->FullListCurrentSelection(0);
    if (index < 0)
        return;
    auto row = static_cast<PackageListItem*>(list->FullListItemAt(index));
    if (!row)
        return;

    if (!row->isPackage) {
        if (BMenuItem* info = menuBar->FindItem('mpi_'))
            info->SetEnabled(false);
        for (uint32 what : {'mpib', 'mpis', 'mpid', 'mprb', 'mprs', 'mprd'})
            SetItem(what, false, 0);
        return;
    }

    if (BMenuItem* info = menuBar->FindItem('mpi_'))
        info->SetEnabled(true);

    struct Component
    {
        const char* state;
        uint8 canRevert;
        uint32 install;
        uint32 remove;
        char key;
    } components[] = {
        {row->binaryState, row->binCanRevert, 'mpib', 'mprb', 'B'},
        {row->sourceState, row->srcCanRevert, 'mpis', 'mprs', 'S'},
        {row->documentationState, row->docCanRevert, 'mpid', 'mprd', 'D'},
    };
    for (const Component& c : components) {
        if (c.state[0] == '\0') {
            SetItem(c.install, false, 0);
            SetItem(c.remove, false, 0);
        } else if (strcmp(c.state, "installed") == 0) {
            if (c.canRevert) {
                SetItem(c.remove, true, c.key);
                SetItem(c.install, false, 0);
            } else {
                SetItem(c.install, false, 0);
                SetItem(c.remove, false, 0);
            }
        } else {
            SetItem(c.install, true, c.key);
            SetItem(c.remove, false, 0);
        }
    }
}

// A rebuild follows CVS Get and CVS Update, which make or keep the checkout:
// the directories are tested again, so that only the command that fits is
// offered without a restart. Without cvs neither is.
void ManagerWindow::UpdateCVSItems()
{
    ManagerApp* app = App();
    bool hasCVS = app && app->hasCVS;
    bool checkedOut = ManagerApp::HasCVSCheckout();
    if (BMenuItem* get = menuBar->FindItem('msg_'))
        get->SetEnabled(hasCVS && !checkedOut);
    if (BMenuItem* update = menuBar->FindItem('msu_'))
        update->SetEnabled(hasCVS && checkedOut);
}

void ManagerWindow::RebuildPackageList()
{
    PackageList* list = App()->packageList;
    if (!list)
        return;
    printf("wiping packageList\n");
    // Rows are taken from the end, so children go before their parents. A
    // row that cannot be removed is skipped, so the wipe always ends.
    std::set<CLVListItem*> failed;
    int32 index = list->FullListCountItems() - 1;
    while (index >= 0) {
        CLVListItem* row = list->FullListItemAt(index);
        if (!row || failed.count(row)) {
            index--;
            continue;
        }
        printf("removing \"%s\"\n", static_cast<PackageListItem*>(row)->name);
        if (list->RemoveItem(row)) {
            printf("\tremoved\n");
            delete row;
            index = list->FullListCountItems() - 1;
        } else {
            printf("\tfailed\n");
            failed.insert(row);
            index--;
        }
    }
    printf("finished\n");

    if (list->Init() != B_OK) {
        beep();
        printf("ERROR: packageList::Init() failed\n");
    } else if (!list->SelectionMessage()) {
        // A list whose first scan failed (no tree before the first CVS Get)
        // was left without its messages; once a scan succeeds it gets them,
        // so its rows can be selected and opened without a restart.
        list->SetSelectionMessage(new BMessage('apls'));
        list->SetInvocationMessage(new BMessage('apli'));
    }
}

PackageWindow* ManagerWindow::DoPackageWindow()
{
    PackageList* list = App()->packageList;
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
        strncat(title, parent->name, sizeof title - strlen(title) - 1);
    strncat(title, " ", sizeof title - strlen(title) - 1);
    strncat(title, row->version, sizeof title - strlen(title) - 1);

    PackageWindow* window = new PackageWindow(BRect(75, 100, 700, 575), title, row);
    window->SetListWindow(BMessenger(this));
    if (window->Init() != B_OK) {
        beep();
        printf("ERROR: PackageWindow::Init() failed\n");
        delete window;
        return nullptr;
    }
    window->Show();
    return window;
}
