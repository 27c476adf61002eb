// The headless screen: windows keep their pixels in memory, input comes from
// the remote control and from tests through the automation layer,
// screenshots are PNG files. The screen is the shared window model alone.
#pragma once

#include <Display.h>
#include <WindowModel.h>

namespace display {

class Headless : public Display
{
public:
    // The size is fixed here for the life of the screen, since no method changes it later.
    Headless(int32 width, int32 height) : model(width, height) {}

    const char* Name() const override { return "headless"; }
    // Everything is in memory.
    bool SharesDescriptors() const override { return false; }
    BRect ScreenFrame() const override { return model.ScreenFrame(); }

    int32 AddWindow(WindowClient* client, BRect frame, const std::string& title) override
    {
        return model.AddWindow(client, frame, title);
    }
    void RemoveWindow(int32 id) override { model.RemoveWindow(id); }
    void SetFrame(int32 id, BRect frame) override { model.SetFrame(id, frame); }
    void SetTitle(int32 id, const std::string& title) override { model.SetTitle(id, title); }
    void Show(int32 id) override { model.Show(id); }
    void Hide(int32 id) override { model.Hide(id); }
    void Activate(int32 id, bool active) override { model.Activate(id, active); }
    void Present(int32 id, cairo_surface_t* surface, BRect dirty) override
    {
        model.Present(id, surface, dirty);
    }
    void PrepareFirstPresent(int32 id) override { model.MakePixels(id); }

    void SetCursor(std::shared_ptr<const CursorImage> cursor) override
    {
        model.SetCursor(std::move(cursor));
    }
    void Beep() override { model.Beep(); }
    status_t SetClipboard(const std::string& text) override { return model.SetClipboard(text); }
    std::string Clipboard() const override { return model.Clipboard(); }

    status_t ScreenshotScreen(const std::string& path) override
    {
        return model.ScreenshotScreen(path);
    }
    WindowModel& Model() override { return model; }

private:
    // Held by value, so it exists before the first call can arrive and goes away with the screen.
    WindowModel model;
};

} // namespace display
