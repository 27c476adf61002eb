// The headless screen: windows keep their pixels in memory, input comes from
// the remote control and from tests, screenshots are PNG files. All of it is
// the shared window model's.
#pragma once

#include <Display.h>
#include <WindowModel.h>

namespace display {

// Carries out the Display interface by handing window, input, cursor, bell, clipboard and
// screenshot calls to one WindowModel, with no state or locking of its own. What the model returns
// goes back to the caller unchanged, so a status or a false from WithClient means what the model
// says it means. Finish, the three drag calls and Settled are not overridden here: a drag session
// therefore stays in the base class under its own lock, and Settled reports true with no work
// asked for.
class Headless : public Display
{
public:
    // The size is fixed here for the life of the screen, since no method changes it later.
    Headless(int32 width, int32 height) : model(width, height) {}

    // The same word that selects this screen in VORN_DISPLAY.
    const char* Name() const override { return "headless"; }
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

    // Moved on rather than copied, so that handing over the shared image takes no extra reference.
    void SetCursor(std::shared_ptr<const CursorImage> cursor) override
    {
        model.SetCursor(std::move(cursor));
    }
    std::shared_ptr<const CursorImage> Cursor() const override { return model.Cursor(); }
    void Beep() override { model.Beep(); }
    int32 Beeps() const override { return model.Beeps(); }
    status_t SetClipboard(const std::string& text) override { return model.SetClipboard(text); }
    std::string Clipboard() const override { return model.Clipboard(); }

    std::vector<WindowInfo> Windows() const override { return model.Windows(); }
    bool WithClient(int32 id, const std::function<void(WindowClient*)>& call) override
    {
        return model.WithClient(id, call);
    }

    status_t MovePointer(int32 id, BPoint where, uint32 modifiers) override
    {
        return model.MovePointer(id, where, modifiers);
    }
    status_t PressPointer(int32 id, BPoint where, uint32 buttons, int32 clicks,
                          uint32 modifiers) override
    {
        return model.PressPointer(id, where, buttons, clicks, modifiers);
    }
    status_t ReleasePointer(int32 id, BPoint where, uint32 modifiers) override
    {
        return model.ReleasePointer(id, where, modifiers);
    }
    status_t TypeKey(int32 id, const KeyEvent& key) override { return model.TypeKey(id, key); }
    status_t RequestClose(int32 id) override { return model.RequestClose(id); }

    status_t Screenshot(int32 id, const std::string& path) override
    {
        return model.Screenshot(id, path);
    }
    status_t ScreenshotScreen(const std::string& path) override
    {
        return model.ScreenshotScreen(path);
    }

private:
    // Held by value, so it exists before the first call can arrive and goes away with the screen.
    WindowModel model;
};

} // namespace display
