// A window of the real screen on the desktop: what the sdl screen keeps of
// each of its windows for SDL and X11. Private to the sdl screen's files.
#pragma once

#include <string>

#include <cairo.h>

#include <SDL.h>

#include <Sdl.h>

namespace display {

struct Sdl::Native
{
    int32 id = 0;
    WindowStyle style;
    bool hasFraming = false;

    // Under nativeLock.
    BRect frame;
    std::string title;
    cairo_surface_t* staging = nullptr;
    BRect pending;
    bool hasPending = false;
    bool uploadPosted = false;

    // On the SDL thread only.
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int32 textureWidth = 0;
    int32 textureHeight = 0;
    uint32 sdlId = 0;
    // The frame the desktop window has, as last set or reported.
    BRect placed;
    bool shown = false;
    // Whether the window was fitted into the work area with its
    // decorations, which the desktop tells only once it shows the window;
    // tries counts the desktop's reports looked at for that.
    bool fitted = false;
    int fitTries = 0;
    unsigned long xWindow = 0;

    ~Native()
    {
        if (staging)
            cairo_surface_destroy(staging);
    }
};

} // namespace display
