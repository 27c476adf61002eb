// Helpers of the window tests: windows on the headless screen, waiting for
// the loopers, reading pixels of screenshots, recording input.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include <cairo.h>
#include <gtest/gtest.h>

#include <Automation.h>
#include <Display.h>
#include <Looper.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

namespace vorn::test {

// Waits (at most five seconds) until every looper is idle.
inline void WaitIdle()
{
    ASSERT_EQ(vorn::WaitForLoopersIdle(5'000'000), B_OK) << "loopers did not become idle";
}

// Ends a window that runs, from the test's thread.
inline void CloseWindow(BWindow* window)
{
    if (window->Lock())
        window->Quit();
}

// A PNG read back into memory.
class Image
{
public:
    explicit Image(const std::string& path)
        : surface(cairo_image_surface_create_from_png(path.c_str()))
    {
    }
    ~Image() { cairo_surface_destroy(surface); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    bool Valid() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
    int Width() const { return cairo_image_surface_get_width(surface); }
    int Height() const { return cairo_image_surface_get_height(surface); }
    rgb_color At(int x, int y) const
    {
        cairo_surface_flush(surface);
        const uint8* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        uint32 pixel = *reinterpret_cast<const uint32*>(data + y * stride + x * 4);
        return rgb_color{uint8(pixel >> 16), uint8(pixel >> 8), uint8(pixel), 255};
    }

private:
    cairo_surface_t* surface;
};

// A screenshot of the window's presented pixels, in a temporary file.
inline std::string ShotPath(const char* name)
{
    return std::string(::testing::TempDir()) + "vorn-" + name + "-" + std::to_string(getpid()) +
           ".png";
}

inline std::string Shoot(BWindow* window, const char* name)
{
    std::string path = ShotPath(name);
    EXPECT_EQ(display::Automate().Screenshot(window->ScreenId(), path), B_OK);
    return path;
}

struct PointerRecord
{
    std::string kind; // "down", "up", "moved"
    BPoint where;
    uint32 transit = 0;
    int32 buttons = 0;
    int32 clicks = 0;
    int32 modifiers = 0;
};

// A view that records the pointer and activation calls it gets.
class RecordingView : public BView
{
public:
    RecordingView(BRect frame, const char* name, bool captureOnDown = false)
        : BView(frame, name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW),
          captureOnDown(captureOnDown)
    {
    }

    void MouseDown(BPoint where) override
    {
        Record("down", where, 0);
        if (captureOnDown)
            SetMouseEventMask(B_POINTER_EVENTS, 0);
    }
    void MouseUp(BPoint where) override { Record("up", where, 0); }
    void MouseMoved(BPoint where, uint32 transit, const BMessage*) override
    {
        Record("moved", where, transit);
    }
    void WindowActivated(bool active) override { activations.push_back(active); }

    std::vector<PointerRecord> records;
    std::vector<bool> activations;

private:
    void Record(const char* kind, BPoint where, uint32 transit)
    {
        PointerRecord record;
        record.kind = kind;
        record.where = where;
        record.transit = transit;
        if (BMessage* message = Window()->CurrentMessage()) {
            record.buttons = message->GetInt32("buttons", -1);
            record.clicks = message->GetInt32("clicks", 0);
            record.modifiers = message->GetInt32("modifiers", -1);
        }
        records.push_back(record);
    }

    bool captureOnDown;
};

} // namespace vorn::test
