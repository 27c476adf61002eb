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
#include <Sdl.h>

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

// VORN_SCALE=N (1 to 4): screen pixels per window pixel on the real
// screen; without it the desktop's own scale.
int32 Scale()
{
    const char* value = getenv("VORN_SCALE");
    if (!value || !*value)
        return 0;
    int scale = 0;
    char extra = 0;
    if (sscanf(value, "%d%c", &scale, &extra) != 1 || scale < 1 || scale > 4) {
        fprintf(stderr, "display: ignoring VORN_SCALE=%s (expected 1 to 4)\n", value);
        return 0;
    }
    return scale;
}

Display* Make()
{
    const char* choice = getenv("VORN_DISPLAY");
    bool chosen = choice && *choice;
    if (chosen && strcmp(choice, "sdl") != 0 && strcmp(choice, "headless") != 0)
        fprintf(stderr, "display: unknown VORN_DISPLAY=%s, using headless\n", choice);
    // The real screen where asked for, or by default where a desktop is
    // reachable.
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    bool reachable = (x11 && *x11) || (wayland && *wayland);
    if ((chosen && strcmp(choice, "sdl") == 0) || (!chosen && reachable)) {
#ifdef VORN_HAVE_SDL2
        if (Display* sdl = Sdl::Create(Scale()))
            return sdl;
        fprintf(stderr, "display: no screen could be opened, using headless\n");
#else
        fprintf(stderr, "display: built without SDL2, using headless\n");
#endif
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
