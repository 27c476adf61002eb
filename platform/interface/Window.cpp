// BWindow: the window's looper side (input routing, activation, updates)
// and its link to the screen.
#include <Window.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include <cairo.h>

#include <AccessEvents.h>
#include <Automation.h>
#include <Describers.h>
#include <Display.h>
#include <InputModifiers.h>
#include <InterfaceDefs.h>
#include <LooperState.h>
#include <MenuBar.h>
#include <Message.h>
#include <RemoteControl.h>
#include <RemoteView.h>
#include <Renderer.h>
#include <ScrollBar.h>
#include <View.h>
#include <WindowFraming.h>

// The screen's input events carry these modifier bits unchanged.
static_assert(display::kShiftKey == B_SHIFT_KEY && display::kCommandKey == B_COMMAND_KEY &&
              display::kControlKey == B_CONTROL_KEY && display::kCapsLockKey == B_CAPS_LOCK &&
              display::kOptionKey == B_OPTION_KEY);

namespace {

// Asks the window's thread to draw and present what is pending.
constexpr uint32 kUpdate = FourCC('_', 'U', 'P', 'D');
// The desktop moved or resized the window ("frame", in screen coordinates).
constexpr uint32 kScreenFrame = FourCC('_', 'S', 'F', 'R');

// Visits a view before its children, depth first. The child count is read again at each step, so a
// callback that changes the tree can shift what is visited; callers that run view hooks gather the
// views into a vector first.
template <typename F> void ForEachView(BView* view, F&& call)
{
    call(view);
    for (int32 i = 0; i < view->CountChildren(); i++)
        ForEachView(view->ChildAt(i), call);
}

// The remote control's idle test: every looper idle and the screen done
// with what they asked of it (a window shown, its pixels up), with no new
// work for the screen in between; otherwise the windows that are busy or
// have messages waiting (0 for another looper or the screen).
bool LoopersIdle(display::Display& screen, std::vector<int32>& busy)
{
    uint64 before = 0, after = 0;
    if (screen.Settled(before) && vorn::AllLoopersIdle() && screen.Settled(after) &&
        after == before)
        return true;
    display::Automation automation(screen);
    for (auto& info : automation.Windows()) {
        automation.WithAutomated(info.id, [&](display::AutomatedWindow* client) {
            if (client->DisplayBusy())
                busy.push_back(info.id);
        });
    }
    if (busy.empty())
        busy.push_back(0);
    return false;
}

} // namespace

namespace vorn {

// What the screen calls; it turns input into messages on the window's
// queue and reads the window's state under its lock for the remote control.
class WindowLink : public display::WindowClient,
                   public display::AutomatedWindow,
                   public display::WindowFraming
{
public:
    // The link borrows the window, which owns it through a unique_ptr. The window's destructor
    // takes itself off the screen before its members go.
    explicit WindowLink(BWindow* window) : window(window) {}

    display::WindowStyle DisplayStyle() override
    {
        using Kind = display::WindowStyle::Kind;
        display::WindowStyle style;
        uint32 flags = window->flags;
        switch (window->type) {
        case B_MODAL_WINDOW:
            style.kind = Kind::Modal;
            break;
        case B_FLOATING_WINDOW:
            style.kind = Kind::Floating;
            break;
        case B_BORDERED_WINDOW:
        case B_UNTYPED_WINDOW:
            // A frameless window that cannot be moved or does not take the
            // keyboard is a pop-up menu.
            style.kind = (flags & (B_AVOID_FOCUS | B_NOT_MOVABLE)) ? Kind::PopUp : Kind::Borderless;
            break;
        default:
            style.kind = Kind::Normal;
        }
        // One locked direction is enough to make the whole window fixed for the screen:
        // B_NOT_H_RESIZABLE alone gives false here.
        style.resizable = (flags & (B_NOT_H_RESIZABLE | B_NOT_V_RESIZABLE)) == 0;
        style.zoomable = !(flags & B_NOT_ZOOMABLE);
        style.closable = !(flags & B_NOT_CLOSABLE);
        style.minimizable = !(flags & B_NOT_MINIMIZABLE);
        style.avoidFocus = (flags & B_AVOID_FOCUS) != 0;
        return style;
    }

    // Only posts the new frame. The frame, the surface and the views change later, when
    // DispatchMessage handles kScreenFrame on the window's thread.
    void DisplayFrameChanged(BRect frame) override
    {
        BMessage message(kScreenFrame);
        message.AddRect("frame", frame);
        window->PostMessage(&message);
    }

    void DisplayWheel(float deltaX, float deltaY, BPoint where, uint32 modifiers) override
    {
        BMessage message(B_MOUSE_WHEEL_CHANGED);
        message.AddFloat("be:wheel_delta_x", deltaX);
        message.AddFloat("be:wheel_delta_y", deltaY);
        // The position goes under its own name because the view is not known yet; DispatchMessage
        // adds "where" in view coordinates once it has found one.
        message.AddPoint("be:window_where", where);
        message.AddInt32("modifiers", int32(modifiers));
        window->PostMessage(&message);
    }

    void DisplayPointer(const display::PointerEvent& event) override
    {
        using Kind = display::PointerEvent::Kind;
        // An Exited event also becomes B_MOUSE_MOVED. The extra "vorn:exited" field tells
        // HandlePointer to treat it as having no view under the pointer.
        uint32 what = event.kind == Kind::Down ? B_MOUSE_DOWN
                      : event.kind == Kind::Up ? B_MOUSE_UP
                                               : B_MOUSE_MOVED;
        BMessage message(what);
        message.AddInt64("when", event.when);
        message.AddPoint("where", event.where);
        message.AddPoint("screen_where", event.screenWhere);
        message.AddInt32("buttons", int32(event.buttons));
        message.AddInt32("modifiers", int32(event.modifiers));
        if (event.kind == Kind::Down)
            message.AddInt32("clicks", event.clicks);
        if (event.kind == Kind::Exited)
            message.AddBool("vorn:exited", true);
        {
            // The latest position and buttons are stored before the message is queued, so a reader
            // need not wait for the window to work through older moves. The inner block releases
            // the lock before the post.
            std::lock_guard guard(window->pointerLock);
            window->pointerWhere = event.where;
            window->pointerButtons = event.buttons;
        }
        window->PostMessage(&message);
    }

    void DisplayKey(const display::KeyEvent& event) override
    {
        BMessage message(event.down ? B_KEY_DOWN : B_KEY_UP);
        message.AddInt64("when", event.when);
        message.AddString("bytes", event.bytes.c_str());
        for (char byte : event.bytes)
            message.AddInt8("byte", int8(byte));
        message.AddInt32("key", event.key);
        // The cast to uint8 keeps bytes above 127 positive: a first byte of 0xC3 gives 195, not
        // -61. A key without bytes gives 0.
        message.AddInt32("raw_char", event.bytes.empty() ? 0 : int32(uint8(event.bytes[0])));
        message.AddInt32("modifiers", int32(event.modifiers));
        window->PostMessage(&message);
    }

    void DisplayActivated(bool active) override
    {
        BMessage message(B_WINDOW_ACTIVATED);
        message.AddBool("active", active);
        window->PostMessage(&message);
    }

    void DisplayCloseRequested() override { window->PostMessage(B_QUIT_REQUESTED); }

    bool DisplayBusy() override
    {
        return window->IsHandlingMessage() || window->CountQueuedMessages() > 0;
    }

    std::optional<std::string> DisplayDescribeViews(bigtime_t timeout) override
    {
        if (window->LockWithTimeout(timeout) != B_OK)
            return std::nullopt;
        std::string views = ViewsJson(*window->top);
        window->Unlock();
        return views;
    }

    std::optional<std::string> DisplayDescribeMenus(bigtime_t timeout) override
    {
        if (window->LockWithTimeout(timeout) != B_OK)
            return std::nullopt;
        std::string menus = MenusJson(*window->top);
        window->Unlock();
        return menus;
    }

    status_t DisplayInvokeMenu(const std::string& menu, const std::string& item,
                               bigtime_t timeout) override
    {
        if (window->LockWithTimeout(timeout) != B_OK)
            return B_BUSY;
        status_t status = ChooseMenuItem(*window->top, menu, item);
        window->RequestUpdate();
        window->Unlock();
        return status;
    }

private:
    BWindow* window;
};

} // namespace vorn

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BLooper(title), title(title ? title : ""), type(type), flags(flags), workspaces(workspace),
      frame(frame)
{
    surface = display::NewWhiteSurface(Bounds());
    top = new BView(Bounds(), "", B_FOLLOW_ALL, 0);
    top->isRoot = true;
    top->window = this;
    link = std::make_unique<vorn::WindowLink>(this);
    display::Display& screen = display::Get();
    static std::once_flag probeInstalled;
    std::call_once(probeInstalled, [] {
        display::SetIdleProbe(LoopersIdle);
        // A waiting `idle` request hears at once when a looper may have
        // become idle, instead of at its next look.
        vorn::SetIdleObserver(display::IdleMayHaveChanged);
        vorn::RegisterRemoteViews();
        vorn::SetMainWindowActivation(vorn::ActivateMainWindow);
    });
    screenId = screen.AddWindow(link.get(), frame, this->title);
    JoinWindowList(this);
}

BWindow::~BWindow()
{
    vorn::access::Tell(vorn::access::Change::WindowGone, this);
    // First off the screen, so that no input or remote request reaches the
    // window while it goes.
    display::Get().RemoveWindow(screenId);
    for (BView* child : std::vector<BView*>(top->children)) {
        child->CallDetached();
        child->DetachFrom();
    }
    delete top;
    top = nullptr;
    cairo_surface_destroy(surface);
}

void BWindow::WindowActivated(bool) {}
void BWindow::FrameMoved(BPoint) {}
void BWindow::FrameResized(float, float) {}

void BWindow::MessageReceived(BMessage* message)
{
    BLooper::MessageReceived(message);
}

bool BWindow::QuitRequested()
{
    return BLooper::QuitRequested();
}

void BWindow::Quit()
{
    display::Get().Hide(screenId);
    // This comes last, as ending a looper may delete it: no member may be used afterwards.
    BLooper::Quit();
}

void BWindow::Show()
{
    showLevel--;
    if (showLevel != 0)
        return;
    display::Display& screen = display::Get();
    screen.Show(screenId);
    vorn::access::Tell(vorn::access::Change::WindowShown, this);
    // Everything is painted once when the window comes up.
    if (Lock()) {
        AddDirty(Bounds());
        Unlock();
    }
    if (!(flags & B_AVOID_FOCUS))
        screen.Activate(screenId, true);
    // Once its thread runs, the window may quit and be deleted at any
    // moment (an alert that is answered at once): nothing here touches it
    // after this. The screen, told by id, makes what the first present
    // needs while the window's thread draws.
    int32 id = screenId;
    if (Thread() < 0)
        Run();
    else
        PostMessage(kUpdate);
    screen.PrepareFirstPresent(id);
}

void BWindow::Hide()
{
    showLevel++;
    if (showLevel == 1) {
        display::Get().Hide(screenId);
        vorn::access::Tell(vorn::access::Change::WindowHidden, this);
    }
}

bool BWindow::IsHidden() const
{
    return showLevel > 0;
}

// Only asks the screen. The active flag and the hooks follow when B_WINDOW_ACTIVATED comes back
// and reaches HandleActivation.
void BWindow::Activate(bool nowActive)
{
    display::Get().Activate(screenId, nowActive);
}

// The frame's size moved to the origin: a frame of (100, 50, 299, 149) gives (0, 0, 199, 99).
BRect BWindow::Bounds() const
{
    return BRect(0, 0, frame.Width(), frame.Height());
}

void BWindow::MoveBy(float dx, float dy)
{
    // A zero move ends here without SetFrame or a hook. A kScreenFrame message that repeats the
    // current frame therefore causes no further traffic with the screen.
    if (dx == 0 && dy == 0)
        return;
    frame.OffsetBy(dx, dy);
    display::Get().SetFrame(screenId, frame);
    FrameMoved(frame.LeftTop());
}

void BWindow::MoveTo(BPoint where)
{
    MoveBy(where.x - frame.left, where.y - frame.top);
}

void BWindow::ResizeBy(float dx, float dy)
{
    if (dx == 0 && dy == 0)
        return;
    frame.right += dx;
    frame.bottom += dy;
    // The frame has changed already, so Bounds gives the new size. The old pixels are copied to
    // the top left and any added strip stays white until the views repaint it.
    cairo_surface_t* resized = display::NewWhiteSurface(Bounds());
    cairo_t* cr = cairo_create(resized);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    surface = resized;
    // The views take their new sizes before everything is marked dirty, and FrameResized runs
    // last, when frame, surface and views agree.
    top->ResizeBy(dx, dy);
    display::Get().SetFrame(screenId, frame);
    AddDirty(Bounds());
    FrameResized(frame.Width(), frame.Height());
}

void BWindow::ResizeTo(float width, float height)
{
    ResizeBy(width - frame.Width(), height - frame.Height());
}

void BWindow::SetTitle(const char* newTitle)
{
    title = newTitle ? newTitle : "";
    SetName(title.c_str());
    display::Get().SetTitle(screenId, title);
    vorn::access::Tell(vorn::access::Change::WindowTitle, this);
}

void BWindow::AddChild(BView* child, BView* before)
{
    top->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child)
{
    return top->RemoveChild(child);
}

int32 BWindow::CountChildren() const
{
    return top->CountChildren();
}

BView* BWindow::ChildAt(int32 index) const
{
    return top->ChildAt(index);
}

BView* BWindow::FindView(const char* name) const
{
    return top->FindView(name);
}

// Walks down from the root to the deepest visible view at the point. The root itself is not
// returned, so a point over no child gives null.
BView* BWindow::FindView(BPoint where) const
{
    BView* found = nullptr;
    BView* view = top;
    BPoint point = where;
    for (;;) {
        BView* next = nullptr;
        // Later siblings are painted over earlier ones, so the search goes from the last to the
        // first and takes the one on top.
        for (auto child = view->children.rbegin(); child != view->children.rend(); ++child) {
            if (!(*child)->hidden && (*child)->frame.Contains(point)) {
                next = *child;
                break;
            }
        }
        if (!next)
            return found;
        // The point must be in the new view's coordinates before its children are tested: (50, 40)
        // becomes (30, 30) in an unscrolled child at (20, 10).
        point = next->ConvertFromParent(point);
        found = next;
        view = next;
    }
}

BPoint BWindow::ConvertToScreen(BPoint point) const
{
    return BPoint(point.x + frame.left, point.y + frame.top);
}

BRect BWindow::ConvertToScreen(BRect rect) const
{
    return rect.OffsetByCopy(frame.left, frame.top);
}

BPoint BWindow::ConvertFromScreen(BPoint point) const
{
    return BPoint(point.x - frame.left, point.y - frame.top);
}

BRect BWindow::ConvertFromScreen(BRect rect) const
{
    return rect.OffsetByCopy(-frame.left, -frame.top);
}

// Takes ownership of the message. Adding the same key again replaces the old entry and deletes its
// message; a null message leaves the old entry alone.
void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target)
{
    if (!message)
        return;
    // The command bit is left out, as HandleKey demands it for each shortcut. Letters are stored
    // in lower case, so 'S' and 's' are one key, while Shift still makes a separate entry.
    uint32 mask = B_SHIFT_KEY | B_CONTROL_KEY | B_OPTION_KEY;
    Shortcut& shortcut = shortcuts[{uint32(tolower(int(key))), modifiers & mask}];
    shortcut.message.reset(message);
    shortcut.target = target;
}

void BWindow::RemoveShortcut(uint32 key, uint32 modifiers)
{
    // The key must be built just as in AddShortcut, or the entry would not be found. Removing an
    // unknown shortcut does nothing.
    uint32 mask = B_SHIFT_KEY | B_CONTROL_KEY | B_OPTION_KEY;
    shortcuts.erase({uint32(tolower(int(key))), modifiers & mask});
}

void BWindow::DispatchMessage(BMessage* message, BHandler* target)
{
    switch (message->what) {
    case B_MOUSE_DOWN:
    case B_MOUSE_UP:
    case B_MOUSE_MOVED:
        HandlePointer(message);
        return;
    case B_KEY_DOWN:
    case B_KEY_UP:
        HandleKey(message);
        return;
    case B_WINDOW_ACTIVATED:
        HandleActivation(message->GetBool("active"));
        return;
    case kUpdate:
        // The work is done when the queue has run empty.
        return;
    case kScreenFrame: {
        BRect moved;
        if (message->FindRect("frame", &moved) == B_OK && moved.IsValid()) {
            // Resizing moves only the right and bottom edges, then the move shifts the rest. From
            // (10, 10, 109, 109) to (30, 20, 149, 119), the first step gives (10, 10, 129, 109)
            // and the second the wanted frame. FrameResized thus runs before FrameMoved.
            ResizeTo(moved.Width(), moved.Height());
            MoveTo(moved.LeftTop());
        }
        return;
    }
    case B_MOUSE_WHEEL_CHANGED: {
        // From the screen: to the view under the pointer, which passes it
        // up to its parents.
        BPoint where;
        // Only wheel messages meant for the window are routed by position, and they are dropped
        // when no view lies there. Those with another target go the looper's normal way.
        if ((!target || target == this) && message->FindPoint("be:window_where", &where) == B_OK) {
            if (BView* view = FindView(where)) {
                BPoint offset = view->SurfaceOffset();
                message->AddPoint("where", BPoint(where.x - offset.x, where.y - offset.y));
                view->MessageReceived(message);
            }
            return;
        }
        BLooper::DispatchMessage(message, target);
        return;
    }
    default:
        BLooper::DispatchMessage(message, target);
    }
}

void BWindow::DeliverMoved(BView* view, BMessage* message, BPoint windowWhere, uint32 transit)
{
    // The offset is read for each receiver at the last moment, as an earlier hook may have moved
    // or scrolled this view. With an offset of (100, 50), the window point (120, 80) becomes (20,
    // 30).
    BPoint offset = view->SurfaceOffset();
    BPoint where(windowWhere.x - offset.x, windowWhere.y - offset.y);
    message->ReplacePoint("where", where);
    view->MouseMoved(where, transit, nullptr);
}

void BWindow::HandlePointer(BMessage* message)
{
    BPoint windowWhere;
    if (message->FindPoint("where", &windowWhere) != B_OK)
        return;
    // Keeps the window position in the message, because "where" is overwritten with view
    // coordinates for each receiver.
    message->AddPoint("be:window_where", windowWhere);
    auto toView = [&](BView* view) {
        BPoint offset = view->SurfaceOffset();
        BPoint where(windowWhere.x - offset.x, windowWhere.y - offset.y);
        message->ReplacePoint("where", where);
        return where;
    };

    if (message->what == B_MOUSE_MOVED) {
        BView* target = message->GetBool("vorn:exited") ? nullptr : FindView(windowWhere);
        std::vector<std::pair<BView*, uint32>> moves;
        // The receivers are settled before a hook runs. Going from view A to view B gives A
        // B_EXITED_VIEW and then B B_ENTERED_VIEW; staying inside B gives B alone B_INSIDE_VIEW.
        if (target != lastMouseView) {
            if (lastMouseView)
                moves.push_back({lastMouseView, B_EXITED_VIEW});
            if (target)
                moves.push_back({target, B_ENTERED_VIEW});
        } else if (target) {
            moves.push_back({target, B_INSIDE_VIEW});
        }
        // Views that asked for the pointer hear of it wherever it is.
        std::vector<BView*> listeners = pointerListeners;
        if (mouseCapture)
            listeners.insert(listeners.begin(), mouseCapture);
        for (BView* view : listeners) {
            // A view gets one call per move: a listener that is already entered, left or inside is
            // passed over, and so is one that appears twice, such as a capturing view that also
            // listens.
            bool told = view == target || view == lastMouseView;
            for (auto& move : moves)
                told = told || move.first == view;
            if (!told)
                moves.push_back({view, B_OUTSIDE_VIEW});
        }
        // Set before the hooks run, so that ViewDetached can clear it if one of them removes the
        // new view.
        lastMouseView = target;
        // routing matches moves index for index. ViewDetached puts null in its slots, which the
        // delivery loop skips, while moves keeps the old pointers and is read only for the
        // transit.
        routing.clear();
        for (auto& move : moves)
            routing.push_back(move.first);
        for (size_t i = 0; i < moves.size(); i++) {
            // A hook may have removed a later receiver.
            if (routing[i])
                DeliverMoved(routing[i], message, windowWhere, moves[i].second);
        }
        routing.clear();
        return;
    }

    if (message->what == B_MOUSE_DOWN) {
        if (BView* target = FindView(windowWhere))
            target->MouseDown(toView(target));
        return;
    }

    // A capturing view gets the release even when the pointer has left it. The capture ends before
    // the hook is called, so one that MouseUp sets anew is kept.
    BView* target = mouseCapture ? mouseCapture : FindView(windowWhere);
    mouseCapture = nullptr;
    if (target)
        target->MouseUp(toView(target));
}

// Offers a key press in a fixed order: menu bar, F10, command shortcuts, default button, then the
// focused view. The first taker ends the search, so moving a step changes who wins. Releases go
// straight to the focused view.
void BWindow::HandleKey(BMessage* message)
{
    const char* bytes = message->GetString("bytes", "");
    int32 length = int32(strlen(bytes));
    int32 modifiers = message->GetInt32("modifiers", 0);
    if (message->what == B_KEY_UP) {
        if (focus)
            focus->KeyUp(bytes, length);
        return;
    }
    if (BMenuBar* bar = KeyMenuBar(); bar && bar->MenuKey(bytes))
        return;
    // F10 opens the menus from the keyboard, as desktops do.
    constexpr uint32 kAnyModifier = B_SHIFT_KEY | B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY;
    // The function keys share one byte, so the key code has to tell F10 from the others. Caps Lock
    // is not in the mask and does not prevent it.
    if (length == 1 && bytes[0] == B_FUNCTION_KEY && message->GetInt32("key", 0) == B_F10_KEY &&
        !(uint32(modifiers) & kAnyModifier)) {
        if (BMenuBar* bar = KeyMenuBar()) {
            bar->StartMenuBar(0);
            return;
        }
    }
    if ((uint32(modifiers) & B_COMMAND_KEY) && length == 1) {
        uint32 mask = B_SHIFT_KEY | B_CONTROL_KEY | B_OPTION_KEY;
        // Builds the same key as AddShortcut: Command-Shift-S arrives as 'S' and is looked up as
        // 's' with B_SHIFT_KEY.
        auto found = shortcuts.find({uint32(tolower(uint8(bytes[0]))), uint32(modifiers) & mask});
        if (found != shortcuts.end()) {
            // A copy is posted, so the stored message stays for the next time the key is typed.
            BMessage copy(*found->second.message);
            PostMessage(&copy, found->second.target);
            return;
        }
    }
    // Enter goes to the default button even while another view has the focus. If the button itself
    // has it, the normal path below delivers the key.
    if (length == 1 && bytes[0] == B_ENTER && defaultButton && defaultButton != focus) {
        defaultButton->KeyDown(bytes, length);
        return;
    }
    // Without a focused view, Tab starts the keyboard navigation at the first navigable view, or
    // at the last one with Shift.
    if (focus)
        focus->KeyDown(bytes, length);
    else if (length == 1 && bytes[0] == B_TAB)
        Navigate(nullptr, !(uint32(modifiers) & B_SHIFT_KEY));
}

BMenuBar* BWindow::KeyMenuBar() const
{
    BMenuBar* found = nullptr;
    ForEachView(top, [&](BView* view) {
        // Parents come before children and siblings go in order, so the first match in that order
        // wins. The cast also accepts classes derived from BMenuBar.
        if (!found)
            found = dynamic_cast<BMenuBar*>(view);
    });
    return found;
}

void BWindow::CallActivated(BView* view, bool nowActive)
{
    std::vector<BView*> views;
    ForEachView(view, [&](BView* each) { views.push_back(each); });
    // The list lives in routing while the hooks run, so that ViewDetached can blank the entry of a
    // view that a hook removes.
    routing = views;
    for (BView* each : routing) {
        if (each && each != top)
            each->WindowActivated(nowActive);
    }
    routing.clear();
}

void BWindow::HandleActivation(bool nowActive)
{
    if (active == nowActive)
        return;
    active = nowActive;
    vorn::access::Tell(vorn::access::Change::WindowActivated, this, nullptr, nowActive);
    WindowActivated(nowActive);
    CallActivated(top, nowActive);
}

void BWindow::ViewDetached(BView* view)
{
    if (focus == view)
        focus = nullptr;
    if (defaultButton == view)
        defaultButton = nullptr;
    if (lastMouseView == view)
        lastMouseView = nullptr;
    if (mouseCapture == view)
        mouseCapture = nullptr;
    pointerListeners.erase(std::remove(pointerListeners.begin(), pointerListeners.end(), view),
                           pointerListeners.end());
    // The slots are set to null instead of erased: HandlePointer relies on their positions, and
    // CallActivated is looping over the vector.
    std::replace(routing.begin(), routing.end(), view, static_cast<BView*>(nullptr));
}

void BWindow::SetFocus(BView* view)
{
    if (focus == view)
        return;
    BView* previous = focus;
    focus = view;
    if (previous)
        previous->MakeFocus(false);
    if (focus == view)
        vorn::access::Tell(vorn::access::Change::Focus, this, view);
}

void BWindow::Navigate(BView* from, bool forward)
{
    std::vector<BView*> navigable;
    ForEachView(top, [&](BView* view) {
        if (view != top && (view->Flags() & B_NAVIGABLE) && !view->IsHidden(nullptr))
            navigable.push_back(view);
    });
    if (navigable.empty())
        return;
    // A null, hidden or non-navigable starting view is not in the list; the walk then begins at
    // the first view, or at the last when going backwards.
    auto found = std::find(navigable.begin(), navigable.end(), from);
    size_t count = navigable.size();
    size_t next;
    if (found == navigable.end())
        next = forward ? 0 : count - 1;
    else
        next = (size_t(found - navigable.begin()) + (forward ? 1 : count - 1)) % count;
    navigable[next]->MakeFocus(true);
}

void BWindow::AddDirty(BRect rect)
{
    // Cuts the area to the window; what lies wholly outside is dropped.
    rect = rect & Bounds();
    if (!rect.IsValid())
        return;
    // An area that is covered already adds nothing, and areas that the new one covers are removed
    // below. So no entry contains another, though they may overlap.
    for (BRect& area : dirty) {
        if (area.Contains(rect))
            return;
    }
    dirty.erase(std::remove_if(dirty.begin(), dirty.end(),
                               [&](const BRect& area) { return rect.Contains(area); }),
                dirty.end());
    dirty.push_back(rect);
    // Many small areas are painted as one.
    if (dirty.size() > 16) {
        // The seventeenth area folds the list into one bounding rectangle. That may repaint pixels
        // nobody marked, but keeps the list and the clips short.
        BRect all = dirty.front();
        for (const BRect& area : dirty)
            all = all | area;
        dirty.assign(1, all);
    }
    RequestUpdate();
}

// For pixels that are already in the surface: they only need to reach the screen, so nothing
// becomes dirty and no Draw follows.
void BWindow::NoteDrawn(BRect rect)
{
    toPresent.push_back(rect);
    RequestUpdate();
}

void BWindow::RequestUpdate()
{
    // The exchange lets only the first caller post, so many requests share one message until
    // UpdateIfNeeded clears the flag. During painting nothing is posted; UpdateIfNeeded checks for
    // new dirty areas itself afterwards.
    if (updating || updatePosted.exchange(true))
        return;
    PostMessage(kUpdate);
}

void BWindow::QueueEmptied()
{
    // Painting waits for the end of the queue, so a burst of messages ends in one repaint instead
    // of one each.
    UpdateIfNeeded();
}

// Paints a view and then its children over it, within the given surface areas. A hidden view ends
// its whole branch.
void BWindow::PaintView(BView* view, const std::vector<BRect>& areas)
{
    if (view->hidden)
        return;
    BRect visible = view->VisibleSurfaceRect();
    std::vector<BRect> clips;
    BRect box;
    for (const BRect& area : areas) {
        BRect part = area & visible;
        if (!part.IsValid())
            continue;
        // The first part starts the box; a union with the empty default rectangle could stretch it
        // to the origin.
        box = clips.empty() ? part : (box | part);
        clips.push_back(part);
    }
    if (clips.empty())
        return;
    BPoint offset = view->SurfaceOffset();
    {
        display::Painter area(surface, offset, clips);
        // A transparent view keeps what its parent painted beneath it.
        if (!(view->viewColor == B_TRANSPARENT_COLOR)) {
            area.SetColors(view->viewColor, view->viewColor);
            area.SetDrawingMode(B_OP_COPY, B_PIXEL_ALPHA, B_ALPHA_OVERLAY);
            area.FillRect(view->Bounds(), B_SOLID_HIGH);
        }
        if (view->flags & B_WILL_DRAW) {
            // These two are set only while Draw runs, since the painter is a local object that is
            // gone after this block.
            painter = &area;
            paintingView = view;
            // Draw gets the box in view coordinates: (100, 50, 139, 79) with an offset of (100,
            // 40) becomes (0, 10, 39, 39).
            view->Draw(box.OffsetByCopy(-offset.x, -offset.y));
            painter = nullptr;
            paintingView = nullptr;
        }
    }
    // Draw may change the tree; paint the children it left.
    std::vector<BView*> children = view->children;
    for (BView* child : children) {
        // Compares pointers only, so a child that is gone is not touched. The others get this
        // view's clips and cannot paint beyond its visible part.
        if (std::find(view->children.begin(), view->children.end(), child) != view->children.end())
            PaintView(child, clips);
    }
}

void BWindow::UpdateIfNeeded()
{
    // Cleared before the work, so that a request made after this point can post a new message.
    updatePosted = false;
    if (IsHidden()) {
        // Nothing is presented while hidden, but the dirty areas are kept for the next Show.
        toPresent.clear();
        return;
    }
    if (!dirty.empty()) {
        std::vector<BRect> areas;
        // The list is taken out first, so that what Draw invalidates collects in a fresh one and
        // is not mixed with the areas being painted.
        areas.swap(dirty);
        updating = true;
        PaintView(top, areas);
        updating = false;
        toPresent.insert(toPresent.end(), areas.begin(), areas.end());
        // Draw called Invalidate: that is for the next round.
        if (!dirty.empty())
            RequestUpdate();
    }
    Present();
}

void BWindow::Present()
{
    if (toPresent.empty())
        return;
    // The screen gets one rectangle around all areas: (0, 0, 9, 9) and (90, 90, 99, 99) give (0,
    // 0, 99, 99).
    BRect all = toPresent.front();
    for (const BRect& area : toPresent)
        all = all | area;
    toPresent.clear();
    // Cairo may hold back drawing, so it is flushed before the pixels are read elsewhere.
    cairo_surface_flush(surface);
    display::Get().Present(screenId, surface, all);
}
