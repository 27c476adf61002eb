// The preferences window shell.
#include "PrefsWindow.h"

#include <cstdio>

// The frame's size is final, as the flags bar resizing and zooming; nothing appears until the
// caller's Show().
PrefsWindow::PrefsWindow(BRect frame, const char* title)
    : BWindow(frame, title, B_TITLED_WINDOW, B_NOT_RESIZABLE | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE)
{
    printf("Creating Object: PrefsWindow\n");
}

// Reached through BWindow's Quit(), which deletes the window itself; no owner may delete it once
// shown.
PrefsWindow::~PrefsWindow()
{
    printf("Destroying Object: PrefsWindow\n");
}

status_t PrefsWindow::Init()
{
    printf("ERROR: PrefsWindow::Init() not implemented\n");
    return B_OK;
}
