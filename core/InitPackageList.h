// The main window's package list, built into any window: what
// ManagerApp::InitPackageList does, in two steps that tests and benchmarks
// can take apart.
#pragma once

#include <SupportDefs.h>

class BWindow;
class PackageList;

namespace vorn {

// The background view, the list and its seven columns, added to the window;
// nothing is scanned yet.
PackageList* BuildPackageList(BWindow* window);
// BuildPackageList, then the scan and the list's messages; the list made is
// stored in *list before the scan. Always 0.
status_t InitPackageListInto(BWindow* window, PackageList** list);

} // namespace vorn
