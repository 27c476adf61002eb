// Layout of the package window and its install, remove and location actions.
#include "PackageWindow.h"

#include <cstdio>
#include <cstring>

#include <Button.h>
#include <CheckBox.h>
#include <File.h>
#include <Font.h>
#include <Message.h>
#include <ScrollView.h>
#include <StringView.h>
#include <TextView.h>
#include <View.h>

#include "Components.h"
#include "DoTerminal.h"
#include "ManagerMessages.h"
#include "Package.h"
#include "PackageListItem.h"
#include "URLView.h"
#include "utilfuncs.h"

namespace {

// Shows one package version and lets the user install or remove its binary, source and
// documentation. Init loads the Package from the list row, then lays out the views from it and
// fills in the notes, so it has to succeed before the window is shown or receives commands. Button
// presses and the codes posted by the main window take the same path through MessageReceived to
// ComponentAction. That runs a terminal session, checks the result by a marker file, reloads the
// package, refreshes the views and asks the main window to rebuild its list. The kComponents table
// drives both the layout and the actions.
const rgb_color BeBackgroundGrey = {216, 216, 216, 255};
const uint32 kFollow = B_FOLLOW_LEFT | B_FOLLOW_TOP;

// The button of a component: remove when installed (only with a revert
// archive), install when there is something to install, else the bare word.
void ApplyComponentRule(BButton* button, Package* package, const ComponentInfo& info)
{
    PackageComponent state = package->Component(info.code);
    if (state.installed) {
        button->SetLabel(info.removeLabel);
        button->SetEnabled(state.canRevert);
    } else if (state.present || state.hasURL) {
        button->SetLabel(info.installLabel);
        button->SetEnabled(true);
    } else {
        button->SetLabel(info.title);
        button->SetEnabled(false);
    }
}

// Values outside the known ones, 0 included, give an empty string, so the cell stays blank.
// RevertText and RestartText follow the same rule.
const char* TypeText(uint8 value)
{
    switch (value) {
    case 1:
        return "Single";
    case 2:
        return "Multi";
    default:
        return "";
    }
}

// Here 2 means no and 0 means not stated, unlike the plain flags given to YesNo, where 0 means no.
// The two functions are not interchangeable.
const char* RevertText(uint8 value)
{
    switch (value) {
    case 1:
        return "Yes";
    case 2:
        return "No";
    default:
        return "";
    }
}

const char* RestartText(uint8 value)
{
    switch (value) {
    case 1:
        return "None";
    case 2:
        return "Running Shells";
    case 3:
        return "Network Server";
    case 4:
        return "Entire System";
    default:
        return "";
    }
}

const char* LicenseText(uint8 value)
{
    // A null result, meaning no text for this value, becomes an empty string so that the view gets
    // a valid one.
    const char* text = PackageLicenseText(value);
    return text ? text : "";
}

const char* YesNo(uint8 flag)
{
    return flag ? "Yes" : "No";
}

// Grid geometry: rows 15 high with 5 between them.
BRect Cell(int row, float left, float right)
{
    // Row 3 spans y 65 to 80. Row 16, the last one used, spans 325 to 340 and ends just above the
    // check box at 345; another row would run into it.
    float top = 5 + 20 * row;
    return BRect(left, top, right, top + 15);
}

} // namespace

// Nothing is loaded or laid out here. The package and its view stay null until Init, and the
// message handlers use both without a check.
PackageWindow::PackageWindow(BRect frame, const char* title, PackageListItem* item,
                             const Prefs& prefs)
    : BWindow(frame, title, B_TITLED_WINDOW, B_NOT_RESIZABLE | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE),
      item(item), package(nullptr), packageView(nullptr), prefs(prefs)
{
    // The row is kept for Init alone; the list may delete it afterwards.
    printf("Creating Object: PackageWindow\n");
}

PackageWindow::~PackageWindow()
{
    printf("Destroying Object: PackageWindow\n");
    // The window owns the package. If Init was never called the pointer is still null, and
    // deleting it does nothing.
    delete package;
}

status_t PackageWindow::Init()
{
    package = new Package(item->category, item->subCategory, item->app, item->version);
    // On failure no views are built and the error goes back to the caller; the package object is
    // left for the destructor to free.
    status_t status = package->Init();
    if (status != B_OK)
        return status;
    // The layout copies names, states and flags out of the package, so it must follow the load. It
    // also creates the notes view that is looked up next.
    BuildView();
    if (package->hasNotes) {
        auto notes = static_cast<BTextView*>(packageView->FindView("NotesView"));
        // An error while reading the notes becomes the result of Init, so the main window does not
        // open the package window in that case either.
        return package->ReadNotes(notes);
    }
    return B_OK;
}

void PackageWindow::BuildView()
{
    packageView = new BView(Bounds(), "PackageView", B_FOLLOW_ALL, B_WILL_DRAW);
    packageView->SetViewColor(BeBackgroundGrey);
    AddChild(packageView);

    const float R = packageView->Bounds().right;
    const float B = packageView->Bounds().bottom;
    const uint32 buttonFlags = B_WILL_DRAW | B_NAVIGABLE;

    BButton* close = new BButton(BRect(R - 110, B - 35, R - 10, B - 10), "Close", "Close",
                                 new BMessage(MSG_CLOSE), kFollow, buttonFlags);
    packageView->AddChild(close);
    close->MakeDefault(true);

    float left = 10;
    for (const ComponentInfo& info : PACKAGE_COMPONENT_TABLE) {
        BButton* button =
            new BButton(BRect(left, B - 35, left + 100, B - 10), info.buttonName, info.installLabel,
                        new BMessage(info.buttonCode), kFollow, buttonFlags);
        packageView->AddChild(button);
        ApplyComponentRule(button, package, info);
        left += 110;
    }

    auto addLabel = [this](int row, float left, float right, const char* name, const char* text) {
        BStringView* label =
            new BStringView(Cell(row, left, right), name, text, kFollow, B_WILL_DRAW);
        label->SetFont(be_bold_font, B_FONT_ALL);
        label->SetFontSize(11);
        packageView->AddChild(label);
    };
    auto addValue = [this](int row, float left, float right, const char* name, const char* text) {
        packageView->AddChild(
            new BStringView(Cell(row, left, right), name, text, kFollow, B_WILL_DRAW));
    };
    auto addLink = [](int row, float left, float right, const char* name, const char* label,
                      const char* url) {
        URLView* link = new URLView(Cell(row, left, right), name, label, url, kFollow, B_WILL_DRAW);
        return link;
    };
    auto personLink = [&](int row, const char* name, const char* person, const char* email,
                          const char* url) {
        URLView* link = addLink(row, 320, 620, name, person, email);
        link->AddAttribute("META:name", person);
        link->AddAttribute("META:email", email);
        link->AddAttribute("META:url", url);
        packageView->AddChild(link);
    };
    auto emailLink = [&](int row, const char* name, const char* email) {
        URLView* link = addLink(row, 320, 620, name, email, email);
        link->SetDraggable(false);
        packageView->AddChild(link);
    };
    auto webLink = [&](int row, float left, const char* name, const char* url,
                       const char* keyword) {
        URLView* link = addLink(row, left, 620, name, url, url);
        link->AddAttribute("META:keyw", keyword);
        packageView->AddChild(link);
    };

    Package* p = package;
    // A component's state row, rows 2 to 4; its right half is someone's link.
    auto stateRow = [&](int row, const ComponentInfo& info) {
        addLabel(row, 5, 105, info.stateLabelName, info.stateLabel);
        addValue(row, 105, 205, info.stateName, p->Component(info.code).StateText());
    };
    const auto& components = PACKAGE_COMPONENT_TABLE;
    addLabel(0, 5, 105, "Category", "Category:");
    addValue(0, 105, 205, "CategoryValue", p->packageCategory);
    addLabel(0, 220, 320, "AName", "Author Name:");
    personLink(0, "authorName", p->authorName, p->authorEmail, p->authorURL);

    addLabel(1, 5, 105, "SubCategory", "Sub-Category:");
    addValue(1, 105, 205, "SubCategoryValue", p->packageSubcategory);
    addLabel(1, 220, 320, "AEmail", "Author Email:");
    emailLink(1, "authorEmail", p->authorEmail);

    stateRow(2, components[0]);
    addLabel(2, 220, 320, "AURL", "Author URL:");
    webLink(2, 320, "authorURL", p->authorURL, "Author URL");

    stateRow(3, components[1]);
    addLabel(3, 220, 320, "PName", "Porter Name:");
    personLink(3, "porterName", p->porterName, p->porterEmail, p->porterURL);

    stateRow(4, components[2]);
    addLabel(4, 220, 320, "PEmail", "Porter Email:");
    emailLink(4, "porterEmail", p->porterEmail);

    addLabel(5, 5, 105, "Type", "Type:");
    addValue(5, 105, 205, "Type", TypeText(p->packageType));
    addLabel(5, 220, 320, "PURL", "Porter URL:");
    webLink(5, 320, "porterURL", p->porterURL, "Porter URL");

    addLabel(6, 5, 105, "Revert", "Can Revert:");
    addValue(6, 105, 205, "Revert", RevertText(p->packageRevert));
    addLabel(6, 220, 320, "MName", "Maint. Name:");
    personLink(6, "maintainerName", p->maintainerName, p->maintainerEmail, p->maintainerURL);

    addLabel(7, 5, 105, "Restart", "Restart:");
    addValue(7, 105, 205, "Restart", RestartText(p->packageRestart));
    addLabel(7, 220, 320, "MEmail", "Maint. Email:");
    emailLink(7, "maintainerEmail", p->maintainerEmail);

    addLabel(8, 5, 105, "License", "License:");
    addValue(8, 105, 205, "License", LicenseText(p->packageLicense));
    addLabel(8, 220, 320, "MURL", "Maint. URL:");
    webLink(8, 320, "maintainerURL", p->maintainerURL, "Maintainer URL");

    struct Presence
    {
        const char* leftLabel;
        const char* leftText;
        const char* leftValue;
        uint8 leftFlag;
        const char* rightLabel;
        const char* rightText;
        const char* rightValue;
        uint8 rightFlag;
    } presence[] = {
        {"PreInstall", "Preinstall:", "Preinstall", p->hasPreinstall, "PostInstall",
         "Postinstall:", "Postinstall", p->hasPostinstall},
        {"PreRemove", "Preremove:", "Preremove", p->hasPreremove, "PostRemove",
         "Postremove:", "Postremove", p->hasPostremove},
        {"PreUpgrade", "Preupgrade:", "Preupgrade", p->hasPreupgrade, "PostUpgrade",
         "Postupgrade:", "Postupgrade", p->hasPostupgrade},
        {"Incompatible", "Incompatible:", "Incompatible", p->hasIncompatible, "Prereqs",
         "Prereqs:", "Prereqs", p->hasPrerequisites},
        {"InstallText", "Installtext:", "Installtext", p->hasInstalltext, "RemoveText",
         "Removetext:", "Removetext", p->hasRemovetext},
    };
    for (int i = 0; i < 5; i++) {
        const Presence& row = presence[i];
        addLabel(9 + i, 5, 105, row.leftLabel, row.leftText);
        addValue(9 + i, 105, 205, row.leftValue, YesNo(row.leftFlag));
        addLabel(9 + i, 220, 320, row.rightLabel, row.rightText);
        addValue(9 + i, 320, 620, row.rightValue, YesNo(row.rightFlag));
    }

    // The download rows, 14 to 16, each a long link.
    int row = 14;
    for (const ComponentInfo& info : components) {
        addLabel(row, 5, 105, info.urlLabelName, info.urlLabel);
        webLink(row, 105, info.urlName, p->*info.url, info.urlKeyword);
        row++;
    }

    BCheckBox* location = new BCheckBox(
        BRect(5, 345, R - 5, 360), "InstallLoc",
        "Use System Home (/boot/beos) rather than User Home (/boot/home/config) directory",
        new BMessage(MSG_INSTALL_LOCATION), kFollow, B_WILL_DRAW | B_NAVIGABLE);
    packageView->AddChild(location);
    location->SetValue(p->systemPackage == 1 ? 1 : 0);
    if (strcmp(p->category, "system") == 0)
        location->SetEnabled(false);

    // The notes lie between the check box and the button row.
    BRect area(5, 360 + 5, R - 5, B - 35);
    BRect frame(5, area.top + 5, R - 5 - B_V_SCROLL_BAR_WIDTH, area.bottom - 15);
    BRect textRect(2, 2, frame.Width() - 2, frame.Height() - 2);
    BTextView* notes = new BTextView(frame, "NotesView", textRect, B_FOLLOW_ALL, B_WILL_DRAW);
    notes->MakeEditable(false);
    BScrollView* scroll =
        new BScrollView("ScrollView", notes, B_FOLLOW_ALL, 0, false, true, B_PLAIN_BORDER);
    FindView("PackageView")->AddChild(scroll);
}

void PackageWindow::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case MSG_CLOSE:
        PostMessage(B_QUIT_REQUESTED);
        break;
    case MSG_INSTALL_LOCATION:
        package->systemPackage = package->systemPackage == 2 ? 1 : 2;
        break;
    default:
        if (const ComponentInfo* info = FindComponent(&ComponentInfo::buttonCode, message->what))
            ComponentAction(*info);
        else
            BWindow::MessageReceived(message);
        break;
    }
}

void PackageWindow::ComponentAction(const ComponentInfo& info)
{
    char marker[2048];
    copyText(marker, package->registryPath);
    appendText(marker, "/");
    appendText(marker, info.folder);
    appendText(marker, "/install");

    bool remove = package->Component(info.code).installed;
    Hide();
    status_t status = DoTerminal(remove ? info.removeSession : info.installSession, package, prefs);
    if (status != B_OK) {
        // The line names the action that failed, an install or a remove.
        printf("ERROR: PackageWindow::MessageReceived() cannot %s files\n",
               remove ? "Remove" : "Install");
    } else {
        BFile markerFile(marker, B_READ_ONLY);
        bool exists = markerFile.InitCheck() == B_OK;
        if (remove == exists) {
            printf("ERROR: TERMINALSESSION_%s_%s failed\n", remove ? "REMOVE" : "INSTALL",
                   info.folder);
        } else {
            package->Init();
            auto button = static_cast<BButton*>(packageView->FindView(info.buttonName));
            auto state = static_cast<BStringView*>(packageView->FindView(info.stateName));
            if (button)
                ApplyComponentRule(button, package, info);
            if (state)
                state->SetText(package->Component(info.code).StateText());
            listWindow.SendMessage(MSG_REBUILD_LIST);
        }
        markerFile.Unset();
    }
    Show();
}
