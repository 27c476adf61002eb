// Chooses and makes the process's display.
#include <Display.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <Beep.h>
#include <Headless.h>
#include <RemoteControl.h>

namespace display {

namespace {

std::atomic<Display*> instance{nullptr};

void RingBell()
{
    if (Display* display = instance.load())
        display->Beep();
}

// VORN_SCREEN=WxH, each between 64 and 16384; anything else keeps the default.
void ScreenSize(int32& width, int32& height)
{
    width = 1280;
    height = 1024;
    const char* value = getenv("VORN_SCREEN");
    if (!value || !*value)
        return;
    int w = 0, h = 0;
    char extra = 0;
    if (sscanf(value, "%dx%d%c", &w, &h, &extra) != 2 || w < 64 || h < 64 || w > 16384 ||
        h > 16384) {
        fprintf(stderr, "display: ignoring VORN_SCREEN=%s (expected WIDTHxHEIGHT)\n", value);
        return;
    }
    width = w;
    height = h;
}

Display* Make()
{
    const char* choice = getenv("VORN_DISPLAY");
    if (choice && *choice && strcmp(choice, "headless") != 0) {
        // The real screen backend comes with its own module; until it is
        // built in, every choice falls back to the headless screen.
        fprintf(stderr, "display: the %s display is not available, using headless\n", choice);
    }
    int32 width, height;
    ScreenSize(width, height);
    return new Headless(width, height);
}

} // namespace

Display& Get()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Never destroyed: window threads may still present while the
        // process exits.
        Display* display = Make();
        instance.store(display);
        vorn::SetBeepHandler(RingBell);
        const char* control = getenv("VORN_DISPLAY_CONTROL");
        if (control && *control)
            StartRemoteControl(*display, control);
    });
    return *instance.load();
}

bool Exists()
{
    return instance.load() != nullptr;
}

} // namespace display
