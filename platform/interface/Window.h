// A window: a looper whose thread starts at its first Show(), with a frame
// on the screen, a title and a tree of views that draw into the window's
// pixels. Input from the screen arrives as messages and is routed to the
// views here.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <InterfaceDefs.h>
#include <Looper.h>
#include <Rect.h>

class BButton;
class BMenuBar;
class BMessage;
class BView;
struct _cairo_surface;

namespace display {
class Painter;
}

namespace vorn {
class WindowLink;
// Brings the first window that is shown to the front (the application's
// ActivateMainWindow).
void ActivateMainWindow();
} // namespace vorn

class BWindow : public BLooper
{
public:
    BWindow(BRect frame, const char* title, window_type type, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    ~BWindow() override;

    // Hooks.
    virtual void WindowActivated(bool active);
    virtual void FrameMoved(BPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);
    void MessageReceived(BMessage* message) override;
    void DispatchMessage(BMessage* message, BHandler* target) override;
    bool QuitRequested() override;
    // Hides the window, takes it off the screen and ends its looper.
    void Quit() override;

    // Show and Hide nest: a window hidden twice needs two Shows.
    virtual void Show();
    virtual void Hide();
    bool IsHidden() const;
    void Activate(bool active = true);
    bool IsActive() const { return active; }

    BRect Bounds() const;
    BRect Frame() const { return frame; }
    void MoveBy(float dx, float dy);
    void MoveTo(BPoint where);
    void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
    void ResizeBy(float dx, float dy);
    void ResizeTo(float width, float height);
    const char* Title() const { return title.c_str(); }
    void SetTitle(const char* newTitle);
    window_type Type() const { return type; }
    uint32 Flags() const { return flags; }
    uint32 Workspaces() const { return workspaces; }

    void AddChild(BView* child, BView* before = nullptr);
    bool RemoveChild(BView* child);
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* FindView(const char* name) const;
    BView* FindView(BPoint where) const;
    BView* CurrentFocus() const { return focus; }
    // The menu bar that F10 opens: the first one in the window's views.
    BMenuBar* KeyMenuBar() const;

    BPoint ConvertToScreen(BPoint point) const;
    BRect ConvertToScreen(BRect rect) const;
    BPoint ConvertFromScreen(BPoint point) const;
    BRect ConvertFromScreen(BRect rect) const;

    // The button that answers the Enter key (defined with the button class).
    void SetDefaultButton(BButton* button);
    BButton* DefaultButton() const;

    // Command-key shortcuts: the message is posted to the target (null:
    // the window) when the key is typed with the command key.
    void AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target = nullptr);
    void RemoveShortcut(uint32 key, uint32 modifiers);

    // Draws what became dirty and puts it on the screen now.
    void UpdateIfNeeded();
    // The id of the window on the screen (the remote control's window id).
    int32 ScreenId() const { return screenId; }

protected:
    void QueueEmptied() override;

private:
    friend class BView;
    friend class BButton;
    friend class vorn::WindowLink;

    struct Shortcut
    {
        std::unique_ptr<BMessage> message;
        BHandler* target = nullptr;
    };

    void HandlePointer(BMessage* message);
    void HandleKey(BMessage* message);
    void HandleActivation(bool nowActive);
    void DeliverMoved(BView* view, BMessage* message, BPoint windowWhere, uint32 transit);
    void CallActivated(BView* view, bool nowActive);
    // A view leaves the window: nothing may point at it any more.
    void ViewDetached(BView* view);
    void SetFocus(BView* view);
    void Navigate(BView* from, bool forward);
    void AddDirty(BRect rect);
    void NoteDrawn(BRect rect);
    void RequestUpdate();
    void Present();
    void PaintView(BView* view, const std::vector<BRect>& areas);

    std::string title;
    window_type type;
    uint32 flags;
    uint32 workspaces;
    BRect frame;
    int32 showLevel = 1;
    bool active = false;
    int32 screenId = 0;
    std::unique_ptr<vorn::WindowLink> link;
    _cairo_surface* surface = nullptr;
    BView* top = nullptr;

    BView* focus = nullptr;
    BView* defaultButton = nullptr;
    BView* lastMouseView = nullptr;
    BView* mouseCapture = nullptr;
    std::vector<BView*> pointerListeners;
    // Receivers of the message being routed; cleared of views that go away.
    std::vector<BView*> routing;
    std::map<std::pair<uint32, uint32>, Shortcut> shortcuts;

    std::vector<BRect> dirty;
    std::vector<BRect> drawn;
    display::Painter* painter = nullptr;
    const BView* paintingView = nullptr;
    std::atomic<bool> updatePosted{false};
    bool updating = false;
    std::vector<BRect> toPresent;

    // The pointer as the screen last reported it, for GetMouse.
    mutable std::mutex pointerLock;
    BPoint pointerWhere;
    uint32 pointerButtons = 0;
};
