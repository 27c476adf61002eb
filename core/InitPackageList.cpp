// ManagerApp::InitPackageList: the package list inside the main window.
#include "InitPackageList.h"
#include "ManagerApp.h"

#include <cstdio>

#include <Beep.h>
#include <CLVColumn.h>
#include <CLVContainerView.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

#include "ManagerWindow.h"
#include "PackageList.h"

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

    packages->AddColumn(new CLVColumn(nullptr, 20, 0x10A, 20));
    packages->AddColumn(new CLVColumn(nullptr, 20, 0x24E, 20));
    packages->AddColumn(new CLVColumn("Name", 160, 0x00B, 20));
    packages->AddColumn(new CLVColumn("Binary", 100, 0x001, 20));
    packages->AddColumn(new CLVColumn("Source", 100, 0x001, 20));
    packages->AddColumn(new CLVColumn("Documentation", 100, 0x001, 20));
    packages->AddColumn(new CLVColumn("License", 100, 0x001, 20));

    background->AddChild(container);
    window->AddChild(background);
    return packages;
}

status_t InitPackageListInto(BWindow* window, PackageList** list)
{
    PackageList* packages = BuildPackageList(window);
    *list = packages;

    if (packages->Init() != B_OK) {
        beep();
        fputs("ERROR: PackageList::Init() failed\n", stdout);
    } else {
        packages->SetSelectionMessage(new BMessage(FourCC('a', 'p', 'l', 's')));
        packages->SetInvocationMessage(new BMessage(FourCC('a', 'p', 'l', 'i')));
    }
    return B_OK;
}

} // namespace vorn

status_t ManagerApp::InitPackageList(ManagerWindow* window)
{
    return vorn::InitPackageListInto(window, &packageList);
}
