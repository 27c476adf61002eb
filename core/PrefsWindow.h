// The preferences window: a shell that no command opens yet.
#pragma once

#include <Window.h>

class PrefsWindow : public BWindow
{
public:
    PrefsWindow(BRect frame, const char* title);
    ~PrefsWindow() override;

    // Building the window's contents is not implemented.
    status_t Init();
};
