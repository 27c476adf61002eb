// The window model both screens share.
#include <WindowModel.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include <Renderer.h>

namespace display {

namespace {

// Microseconds on the steady clock, which does not jump when the system time is set, so the times
// of two events can be subtracted. It is no time of day.
bigtime_t Now()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

WindowModel::WindowModel(int32 width, int32 height) : width(width), height(height) {}

WindowModel::~WindowModel()
{
    // The pixels are plain cairo pointers that Window does not free itself. RemoveWindow destroys
    // those of windows that go earlier, this loop those of the windows still listed.
    for (auto& window : windows)
        cairo_surface_destroy(window->pixels);
}

BRect WindowModel::ScreenFrame() const
{
    // A BRect counts its last pixel in, hence the minus one: a screen 800 wide runs from 0 to 799.
    return BRect(0, 0, float(width - 1), float(height - 1));
}

// The caller holds the lock. A window under removal counts as gone although it is still listed, so
// no new call is queued for it while RemoveWindow waits. Ids start at 1, so 0, which the id fields
// use for none, finds nothing.
std::shared_ptr<WindowModel::Window> WindowModel::Find(int32 id) const
{
    for (auto& window : windows) {
        if (window->id == id && !window->removed)
            return window;
    }
    return nullptr;
}

status_t WindowModel::FindShown(int32 id, std::shared_ptr<Window>& window) const
{
    // The pointer is set even when the answer is B_NOT_ALLOWED, so callers go by the status.
    window = Find(id);
    if (!window)
        return B_BAD_VALUE;
    return window->shown ? B_OK : B_NOT_ALLOWED;
}

std::shared_ptr<WindowModel::Window>
WindowModel::PointerTarget(const std::shared_ptr<Window>& window) const
{
    // A grab whose id no longer finds a window falls back to the window passed in.
    std::shared_ptr<Window> grabbed = grabWindow ? Find(grabWindow) : nullptr;
    return grabbed ? grabbed : window;
}

// The mutex is not recursive, so clients are called with it open and may call back into the model.
// The state may have changed by the time this returns, which is why callers finish their own
// changes first. Calls run in the order they were queued.
void WindowModel::Deliver(std::unique_lock<std::mutex>& locked, std::vector<Delivery>& deliveries)
{
    // Counted before unlocking, so that a RemoveWindow that gets the lock next sees the calls and
    // waits. A window with two deliveries is counted twice.
    for (auto& delivery : deliveries)
        delivery.window->inUse++;
    locked.unlock();
    for (auto& delivery : deliveries) {
        // The client is read without the lock here; RemoveWindow clears it only once inUse is 0.
        if (delivery.window->client)
            delivery.call(delivery.window->client);
    }
    locked.lock();
    for (auto& delivery : deliveries)
        delivery.window->inUse--;
    // Several threads may be waiting, each for a different window, so all are woken to check their
    // own count.
    released.notify_all();
    deliveries.clear();
}

int32 WindowModel::AddWindow(WindowClient* client, BRect frame, const std::string& title)
{
    std::lock_guard guard(lock);
    auto window = std::make_shared<Window>();
    window->id = nextId++;
    window->client = client;
    window->frame = frame;
    window->title = title;
    windows.push_back(window);
    return window->id;
}

// Once the wait is over the model no longer calls the client for this window. Do not call this
// from within a call to the same window's client: inUse stays above 0 until that call returns, so
// the wait would not end.
void WindowModel::RemoveWindow(int32 id)
{
    std::unique_lock locked(lock);
    auto window = Find(id);
    if (!window)
        return;
    // Set before the wait, which opens the lock: from here on Find passes the window over, and a
    // second removal of the same id returns at once.
    window->removed = true;
    // Calls already on their way finish first; none start any more.
    released.wait(locked, [&] { return window->inUse == 0; });
    window->client = nullptr;
    windows.erase(std::find(windows.begin(), windows.end(), window));
    cairo_surface_destroy(window->pixels);
    window->pixels = nullptr;
    // The ids are cleared silently; unlike in Hide, the client gets no Exited and no deactivation.
    if (activeId == id)
        activeId = 0;
    if (pointerWindow == id)
        pointerWindow = 0;
    if (grabWindow == id) {
        grabWindow = 0;
        heldButtons = 0;
    }
}

void WindowModel::MakePixels(int32 id)
{
    std::shared_ptr<Window> window;
    BRect frame;
    {
        std::lock_guard guard(lock);
        window = Find(id);
        if (!window || window->pixels || window->makingPixels)
            return;
        window->makingPixels = true;
        frame = window->frame;
    }
    cairo_surface_t* made = NewWhiteSurface(frame);
    {
        std::lock_guard guard(lock);
        window->makingPixels = false;
        if (!window->removed && !window->pixels && frame == window->frame) {
            window->pixels = made;
            made = nullptr;
        }
    }
    pixelsMade.notify_all();
    cairo_surface_destroy(made);
}

cairo_surface_t* WindowModel::PixelsOf(std::unique_lock<std::mutex>& locked, Window& window)
{
    pixelsMade.wait(locked, [&] { return !window.makingPixels; });
    if (window.removed)
        return nullptr;
    if (!window.pixels)
        window.pixels = NewWhiteSurface(window.frame);
    return window.pixels;
}

void WindowModel::SetFrame(int32 id, BRect frame)
{
    std::unique_lock locked(lock);
    auto window = Find(id);
    if (!window)
        return;
    pixelsMade.wait(locked, [&] { return !window->makingPixels; });
    bool resized = PixelSize(frame.Width()) != PixelSize(window->frame.Width()) ||
                   PixelSize(frame.Height()) != PixelSize(window->frame.Height());
    window->frame = frame;
    if (resized && window->pixels) {
        cairo_surface_t* pixels = NewWhiteSurface(frame);
        cairo_t* cr = cairo_create(pixels);
        cairo_set_source_surface(cr, window->pixels, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(window->pixels);
        window->pixels = pixels;
    }
}

void WindowModel::SetTitle(int32 id, const std::string& title)
{
    std::lock_guard guard(lock);
    if (auto window = Find(id))
        window->title = title;
}

// The last place in the list is the topmost. Pass a pointer of your own, not a reference to the
// list's element, which the erase would destroy before it is pushed back.
void WindowModel::Raise(const std::shared_ptr<Window>& window)
{
    auto found = std::find(windows.begin(), windows.end(), window);
    if (found == windows.end())
        return;
    windows.erase(found);
    windows.push_back(window);
}

// Raises the window but does not activate it; that takes Activate, a press or a key.
void WindowModel::Show(int32 id)
{
    std::lock_guard guard(lock);
    if (auto window = Find(id)) {
        window->shown = true;
        Raise(window);
    }
}

void WindowModel::Hide(int32 id)
{
    std::unique_lock locked(lock);
    auto window = Find(id);
    if (!window)
        return;
    window->shown = false;
    std::vector<Delivery> out;
    if (pointerWindow == id) {
        // Made before the grab is cleared below, so the event still carries the held buttons. Its
        // place is where the pointer was last seen.
        PointerEvent event = MakeEvent(PointerEvent::Kind::Exited, *window, pointer, 0);
        out.push_back({window, [event](WindowClient* c) { c->DisplayPointer(event); }});
        pointerWindow = 0;
    }
    // A hidden window has to give up the grab, or moves and presses in other windows would still
    // be routed to it.
    if (grabWindow == id) {
        grabWindow = 0;
        heldButtons = 0;
    }
    if (activeId == id) {
        activeId = 0;
        out.push_back({window, [](WindowClient* c) { c->DisplayActivated(false); }});
    }
    Deliver(locked, out);
}

// Only queues the calls: the caller holds the lock and passes them to Deliver. The old window
// hears of it before the new one. Id 0 leaves no window active, and the window already active gets
// neither a call nor a raise.
void WindowModel::ActivateLocked(int32 id, std::vector<Delivery>& out)
{
    if (activeId == id)
        return;
    if (auto previous = Find(activeId))
        out.push_back({previous, [](WindowClient* c) { c->DisplayActivated(false); }});
    activeId = id;
    if (auto window = Find(id)) {
        Raise(window);
        out.push_back({window, [](WindowClient* c) { c->DisplayActivated(true); }});
    }
}

void WindowModel::Activate(int32 id, bool active)
{
    std::unique_lock locked(lock);
    auto window = Find(id);
    if (!window || !window->shown)
        return;
    std::vector<Delivery> out;
    // Deactivating a window that is not the active one does nothing, so it cannot take the
    // activation from another.
    if (active)
        ActivateLocked(id, out);
    else if (activeId == id)
        ActivateLocked(0, out);
    Deliver(locked, out);
}

void WindowModel::Present(int32 id, cairo_surface_t* surface, BRect dirty)
{
    std::unique_lock locked(lock);
    auto window = Find(id);
    if (!window)
        return;
    cairo_surface_t* pixels = PixelsOf(locked, *window);
    if (!pixels)
        return;
    cairo_surface_flush(surface);
    cairo_t* cr = cairo_create(pixels);
    int left = int(std::floor(dirty.left));
    int top = int(std::floor(dirty.top));
    int right = int(std::ceil(dirty.right));
    int bottom = int(std::ceil(dirty.bottom));
    cairo_rectangle(cr, left, top, right - left + 1, bottom - top + 1);
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
}

void WindowModel::SetCursor(std::shared_ptr<const CursorImage> newCursor)
{
    std::lock_guard guard(lock);
    cursor = std::move(newCursor);
}

// The shared pointer keeps the image alive for the reader when SetCursor replaces it meanwhile.
std::shared_ptr<const CursorImage> WindowModel::Cursor() const
{
    std::lock_guard guard(lock);
    return cursor;
}

void WindowModel::Beep()
{
    std::lock_guard guard(lock);
    beeps++;
}

int32 WindowModel::Beeps() const
{
    std::lock_guard guard(lock);
    return beeps;
}

status_t WindowModel::SetClipboard(const std::string& text)
{
    std::lock_guard guard(lock);
    clipboard = text;
    return B_OK;
}

std::string WindowModel::Clipboard() const
{
    std::lock_guard guard(lock);
    return clipboard;
}

std::vector<WindowInfo> WindowModel::Windows() const
{
    std::lock_guard guard(lock);
    std::vector<WindowInfo> result;
    for (auto& window : windows) {
        if (window->removed)
            continue;
        WindowInfo info;
        info.id = window->id;
        info.title = window->title;
        info.frame = window->frame;
        info.shown = window->shown;
        info.active = window->id == activeId;
        info.client = window->client;
        result.push_back(info);
    }
    // Raising reorders the list; sorted by id, the result keeps the order in which the windows
    // were added.
    std::sort(result.begin(), result.end(),
              [](const WindowInfo& a, const WindowInfo& b) { return a.id < b.id; });
    return result;
}

// True means the window was found and the call has run before this returns. It goes through
// Deliver, so RemoveWindow waits for it as it does for input.
bool WindowModel::WithClient(int32 id, const std::function<void(WindowClient*)>& call)
{
    std::unique_lock locked(lock);
    auto window = Find(id);
    if (!window)
        return false;
    std::vector<Delivery> out;
    out.push_back({window, call});
    Deliver(locked, out);
    return true;
}

PointerEvent WindowModel::MakeEvent(PointerEvent::Kind kind, const Window& window, BPoint screen,
                                    uint32 modifiers) const
{
    PointerEvent event;
    event.kind = kind;
    event.screenWhere = screen;
    // Relative to the window that gets the event, which in a drag need not be the one under the
    // pointer. With its left edge at 100 and the pointer at 90, where.x is -10.
    event.where = BPoint(screen.x - window.frame.left, screen.y - window.frame.top);
    // Taken as they stand now, so callers update heldButtons before making the event.
    event.buttons = heldButtons;
    event.modifiers = modifiers;
    event.when = Now();
    return event;
}

// Queues Exited for the window the pointer was over, then Moved for the target. During a grab the
// target is the grabbing window, so windows the pointer crosses hear nothing.
void WindowModel::MoveLocked(const std::shared_ptr<Window>& window, BPoint screen, uint32 modifiers,
                             std::vector<Delivery>& out)
{
    std::shared_ptr<Window> target = PointerTarget(window);
    if (pointerWindow && pointerWindow != target->id) {
        if (auto previous = Find(pointerWindow)) {
            PointerEvent event =
                MakeEvent(PointerEvent::Kind::Exited, *previous, screen, modifiers);
            out.push_back({previous, [event](WindowClient* c) { c->DisplayPointer(event); }});
        }
    }
    pointerWindow = target->id;
    pointer = screen;
    PointerEvent event = MakeEvent(PointerEvent::Kind::Moved, *target, screen, modifiers);
    out.push_back({target, [event](WindowClient* c) { c->DisplayPointer(event); }});
}

status_t WindowModel::MovePointer(int32 id, BPoint where, uint32 modifiers)
{
    std::unique_lock locked(lock);
    std::shared_ptr<Window> window;
    if (status_t status = FindShown(id, window); status != B_OK)
        return status;
    std::vector<Delivery> out;
    // The position is relative to the window that reported the input, so it becomes a screen
    // position before a grab can send the event elsewhere.
    MoveLocked(window, BPoint(window->frame.left + where.x, window->frame.top + where.y), modifiers,
               out);
    Deliver(locked, out);
    return B_OK;
}

status_t WindowModel::PressPointer(int32 id, BPoint where, uint32 buttons, int32 clicks,
                                   uint32 modifiers)
{
    std::unique_lock locked(lock);
    std::shared_ptr<Window> window;
    if (status_t status = FindShown(id, window); status != B_OK)
        return status;
    if (buttons == 0)
        return B_BAD_VALUE;
    BPoint screen(window->frame.left + where.x, window->frame.top + where.y);
    std::vector<Delivery> out;
    // A press at a new place is preceded by a move there. At the same place a move is needed only
    // if the pointer was not yet over this window and no grab decides the target.
    if (!(screen == pointer) || (pointerWindow != id && !grabWindow))
        MoveLocked(window, screen, modifiers, out);
    std::shared_ptr<Window> target = PointerTarget(window);
    // Further buttons pressed during a grab do not change the activation.
    if (!grabWindow)
        ActivateLocked(target->id, out);
    // Buttons add up: 2 pressed while 1 is held gives 3. Set before MakeEvent, so that Down
    // includes the new button.
    heldButtons |= buttons;
    grabWindow = target->id;
    PointerEvent event = MakeEvent(PointerEvent::Kind::Down, *target, screen, modifiers);
    event.clicks = std::max(1, clicks);
    out.push_back({target, [event](WindowClient* c) { c->DisplayPointer(event); }});
    Deliver(locked, out);
    return B_OK;
}

status_t WindowModel::ReleasePointer(int32 id, BPoint where, uint32 modifiers)
{
    std::unique_lock locked(lock);
    std::shared_ptr<Window> window;
    if (status_t status = FindShown(id, window); status != B_OK)
        return status;
    BPoint screen(window->frame.left + where.x, window->frame.top + where.y);
    std::vector<Delivery> out;
    if (!(screen == pointer))
        MoveLocked(window, screen, modifiers, out);
    // Looked up before the grab is cleared, so that Up reaches the window holding it.
    std::shared_ptr<Window> target = PointerTarget(window);
    // One release lets go of all buttons, so Up carries none.
    heldButtons = 0;
    grabWindow = 0;
    PointerEvent event = MakeEvent(PointerEvent::Kind::Up, *target, screen, modifiers);
    out.push_back({target, [event](WindowClient* c) { c->DisplayPointer(event); }});
    Deliver(locked, out);
    return B_OK;
}

void WindowModel::PointerLeft(int32 id, uint32 modifiers)
{
    std::unique_lock locked(lock);
    auto window = Find(id);
    // Leaving is ignored during a grab, as the grabbing window goes on receiving the pointer.
    if (!window || pointerWindow != id || grabWindow)
        return;
    pointerWindow = 0;
    std::vector<Delivery> out;
    PointerEvent event = MakeEvent(PointerEvent::Kind::Exited, *window, pointer, modifiers);
    out.push_back({window, [event](WindowClient* c) { c->DisplayPointer(event); }});
    Deliver(locked, out);
}

status_t WindowModel::TypeKey(int32 id, const KeyEvent& key)
{
    std::unique_lock locked(lock);
    std::shared_ptr<Window> window;
    if (status_t status = FindShown(id, window); status != B_OK)
        return status;
    std::vector<Delivery> out;
    // Keys go to the active window; typing into another one makes it active
    // first, as clicking on it would.
    ActivateLocked(id, out);
    KeyEvent event = key;
    // Replaces the caller's time, so that keys and pointer events share one clock.
    event.when = Now();
    out.push_back({window, [event](WindowClient* c) { c->DisplayKey(event); }});
    Deliver(locked, out);
    return B_OK;
}

// Only passes the request on: the window stays in the model until RemoveWindow. A hidden window
// can be asked too.
status_t WindowModel::RequestClose(int32 id)
{
    std::unique_lock locked(lock);
    auto window = Find(id);
    if (!window)
        return B_BAD_VALUE;
    std::vector<Delivery> out;
    out.push_back({window, [](WindowClient* c) { c->DisplayCloseRequested(); }});
    Deliver(locked, out);
    return B_OK;
}

status_t WindowModel::Screenshot(int32 id, const std::string& path)
{
    cairo_surface_t* copy;
    {
        std::unique_lock locked(lock);
        auto window = Find(id);
        if (!window)
            return B_BAD_VALUE;
        cairo_surface_t* pixels = PixelsOf(locked, *window);
        if (!pixels)
            return B_BAD_VALUE;
        copy = cairo_surface_reference(pixels);
        // The window may present again while the file is written; take a copy.
        cairo_surface_t* snapshot =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, cairo_image_surface_get_width(copy),
                                       cairo_image_surface_get_height(copy));
        cairo_t* cr = cairo_create(snapshot);
        cairo_set_source_surface(cr, copy, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(copy);
        copy = snapshot;
    }
    status_t status = WritePng(copy, path.c_str());
    cairo_surface_destroy(copy);
    return status;
}

status_t WindowModel::ScreenshotScreen(const std::string& path)
{
    cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    {
        std::unique_lock locked(lock);
        cairo_t* cr = cairo_create(screen);
        cairo_set_source_rgb(cr, 51 / 255.0, 102 / 255.0, 152 / 255.0);
        cairo_paint(cr);
        // A window's pixels may be waited for, and the list change meanwhile.
        std::vector<std::shared_ptr<Window>> shown = windows;
        for (auto& window : shown) {
            if (!window->shown || !PixelsOf(locked, *window))
                continue;
            double x = std::floor(window->frame.left);
            double y = std::floor(window->frame.top);
            int w = cairo_image_surface_get_width(window->pixels);
            int h = cairo_image_surface_get_height(window->pixels);
            // A plain border, darker around the active window.
            double border = window->id == activeId ? 0.2 : 0.5;
            cairo_set_source_rgb(cr, border, border, border);
            cairo_rectangle(cr, x - 1, y - 1, w + 2, h + 2);
            cairo_fill(cr);
            cairo_set_source_surface(cr, window->pixels, x, y);
            cairo_paint(cr);
        }
        cairo_destroy(cr);
    }
    status_t status = WritePng(screen, path.c_str());
    cairo_surface_destroy(screen);
    return status;
}

} // namespace display
