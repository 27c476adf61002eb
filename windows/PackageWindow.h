// The package window: everything known about one package version, with the
// buttons that install or remove each of its components.
#pragma once

#include <Messenger.h>
#include <Window.h>

class BView;
struct ComponentInfo;
class Package;
class PackageListItem;
class Prefs;

class PackageWindow : public BWindow
{
public:
    // The preferences are those of the window's sessions; they must outlive
    // the window.
    PackageWindow(BRect frame, const char* title, PackageListItem* item, const Prefs& prefs);
    ~PackageWindow() override;

    // Builds the window's own package record from the row, the views and
    // the notes; 0 on success.
    status_t Init();
    void BuildView();

    void MessageReceived(BMessage* message) override;

    // The window whose list shows this version: it is asked to rebuild the
    // list after an install or removal. Posting through a messenger stays
    // safe when that window has closed meanwhile.
    void SetListWindow(const BMessenger& window) { listWindow = window; }

    // The row the window was opened for, read only by Init, which copies
    // its four names into the window's own record before the window runs:
    // the main window deletes and rebuilds every row while this window is
    // open, so nothing after Init may touch it.
    PackageListItem* item;
    Package* package;
    BView* packageView;

private:
    void ComponentAction(const ComponentInfo& info);

    BMessenger listWindow;
    const Prefs& prefs;
};
