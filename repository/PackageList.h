// The package list of the main window: a hierarchical column list of the
// categories, sub-categories, applications and versions found below
// /boot/vorn/packages, filled by Init.
#pragma once

#include <ColumnListView.h>

class BBitmap;
class CLVContainerView;

class PackageList : public ColumnListView
{
public:
    // The list is made inside its container (header and scroll bars),
    // returned through containerView; the columns are added by the caller.
    PackageList(BRect frame, CLVContainerView** containerView);
    // Wipes the list.
    ~PackageList() override;

    // Scans the tree and adds a row per directory found; 0 when the whole
    // tree was scanned, else the first failure status. Rows already in the
    // list stay.
    int Init();
    // Removes and deletes every row, last first, so children go before
    // their parents; each row's removal is logged.
    void Wipe();
    // The column list's sort, its comparisons' log lines gathered in large
    // blocks and written together.
    void SortItems() override;

    BBitmap* folderIcon;
    BBitmap* paperIcon;

    // The levels of the tree: category, sub-category, application, version.
    static constexpr int kLevelCount = 4;
    static constexpr int kVersionLevel = 3;
};
