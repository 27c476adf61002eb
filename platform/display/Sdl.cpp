// The real screen on SDL2.
#include <Sdl.h>

#ifdef VORN_HAVE_SDL2

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>

#include <FileUri.h>
#include <Renderer.h>
#include <SdlNative.h>
#include <X11Desktop.h>
#include <X11Drag.h>

#include <SDL.h>

namespace display {

namespace {

// How long a call into the SDL thread may take before the caller gives up.
constexpr bigtime_t kCallTimeout = 2'000'000;

// What a drag offers the desktop.
DesktopDragOffer OfferOf(const DragSession& session)
{
    DesktopDragOffer offer;
    offer.uri = session.url;
    offer.text = session.text;
    // A copy, since the loop below rewrites characters while the session stays as it is.
    std::string clipName = session.clipName;
    // Other programs get the boot volume's paths, not the program's /boot.
    auto desktop = [&](const std::string& address) {
        return session.desktopAddress ? session.desktopAddress(address) : address;
    };
    offer.uri = desktop(offer.uri);
    // An empty text takes the address here, before the uri may be cleared further down, so a web
    // address still reaches other programs as text.
    offer.text = desktop(offer.text.empty() ? offer.uri : offer.text);
    if (session.offersCopy && session.dropInFolder) {
        // A file name of one path component.
        for (char& c : clipName) {
            if (c == '/')
                c = '-';
        }
        // A clip named "a/b" arrives here as "a-b"; an empty name, "." and ".." cannot name a new
        // file, so they become "Link".
        offer.fileName =
            clipName.empty() || clipName == "." || clipName == ".." ? "Link" : clipName;
        offer.save = session.dropInFolder;
    }
    // File managers and editors take a text/uri-list entry as a file to copy
    // or open, and prefer it to a direct save: a web address is no such
    // file, and a drag that leaves a file of its own offers none.
    if (!offer.fileName.empty() || vorn::LocalPathOfUri(offer.uri).empty())
        offer.uri.clear();
    return offer;
}

} // namespace

Sdl::Sdl() = default;

namespace {

// The running backend, stopped when the process exits: its thread must not
// be inside SDL or Xlib while the process tears down what they use.
std::atomic<Sdl*> runningBackend{nullptr};

void StopBackendAtExit()
{
    // The exchange leaves null behind, so if the handler is registered more than once the later
    // runs find nothing to stop.
    if (Sdl* backend = runningBackend.exchange(nullptr))
        backend->Stop();
}

} // namespace

// Returns null when the screen cannot be opened. A backend that did start is registered for
// StopBackendAtExit, which stops its thread but does not delete the object.
Sdl* Sdl::Create(int32 requestedScale)
{
    auto* made = new Sdl;
    if (!made->Start(requestedScale)) {
        // Start has already joined its thread here, so the destructor's Stop finds nothing
        // joinable and returns at once.
        delete made;
        return nullptr;
    }
    runningBackend.store(made);
    atexit(StopBackendAtExit);
    return made;
}

void Sdl::Stop()
{
    // The SDL thread cannot join itself, so a call from there returns without stopping anything. A
    // second call finds the thread already joined.
    if (!thread.joinable() || std::this_thread::get_id() == thread.get_id())
        return;
    // The flag is set by queued work, not directly: the Post also wakes the SDL thread out of its
    // wait, and work queued earlier still runs before the loop ends.
    Post([this] { stopping = true; });
    thread.join();
}

bool Sdl::Start(int32 requestedScale)
{
    std::promise<bool> started;
    std::future<bool> result = started.get_future();
    thread = std::thread([this, requestedScale, &started] {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "1");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        // Before SDL's start, so that it is the handler SDL puts back when
        // it quits.
        InstallErrorHandler();
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            fprintf(stderr, "display: SDL cannot open the screen: %s\n", SDL_GetError());
            started.set_value(false);
            return;
        }
        // SDL falls back to drivers that show nothing when no desktop
        // answers (a DISPLAY whose server is gone): that is no screen, and
        // the headless one, which says so, is chosen instead.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0 ||
            strcmp(driver, "evdev") == 0) {
            fprintf(stderr,
                    "display: SDL found no desktop to show windows on (only its %s driver)\n",
                    driver);
            SDL_Quit();
            started.set_value(false);
            return;
        }
        wakeEvent = SDL_RegisterEvents(1);
        if (strcmp(driver, "x11") == 0)
            x11 = OpenQuietConnection();
        int32 chosen = requestedScale == 0 ? DesktopScale(x11) : requestedScale;
        scale = std::max(1, chosen);
        SDL_Rect bounds{0, 0, 1280, 1024};
        SDL_GetDisplayBounds(0, &bounds);
        screen = BRect(float(bounds.x / scale), float(bounds.y / scale),
                       float((bounds.x + bounds.w) / scale - 1),
                       float((bounds.y + bounds.h) / scale - 1));
        SDL_StartTextInput();
        started.set_value(true);
        Run();
    });
    if (!result.get()) {
        thread.join();
        return false;
    }
    return true;
}

Sdl::~Sdl()
{
    // Unregistered before the thread stops, so that the exit handler does not reach an object that
    // is being destroyed.
    if (runningBackend.load() == this)
        runningBackend.store(nullptr);
    Stop();
}

BRect Sdl::ScreenFrame() const
{
    return screen;
}

bool Sdl::Settled(uint64& askedSoFar) const
{
    // Post raises the count under this same lock, so the count handed out and the answer belong to
    // the same moment.
    std::lock_guard guard(queueLock);
    askedSoFar = asked;
    return queue.empty() && !working;
}

// Hands work to the SDL thread, from whichever thread calls, and returns without waiting. Work
// runs in the order it was posted.
void Sdl::Post(std::function<void()> work)
{
    bool wake = false;
    {
        std::lock_guard guard(queueLock);
        queue.push_back(std::move(work));
        asked++;
        // One wake event stands for all the work queued until RunQueued clears the flag, so a
        // burst of posts does not fill SDL's event queue.
        if (!wakePosted) {
            wakePosted = true;
            wake = true;
        }
    }
    // Pushed after queueLock is released, so SDL's own locking is not nested inside it.
    if (wake) {
        SDL_Event event{};
        event.type = wakeEvent;
        SDL_PushEvent(&event);
    }
}

// Runs work on the SDL thread and waits for it. False means it was not finished in time, not that
// it was cancelled: it stays queued and may still run after the caller has gone. The work must
// therefore own what it touches, which is why callers pass their results through shared pointers
// and not through references to locals.
bool Sdl::Call(std::function<void()> work, bigtime_t timeout) const
{
    // Waiting here for its own queue would hold the SDL thread up until the timeout, so the work
    // runs directly.
    if (std::this_thread::get_id() == thread.get_id()) {
        work();
        return true;
    }
    struct Done
    {
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
    };
    // Shared with the queued closure, which can outlive this stack frame after a timeout.
    auto done = std::make_shared<Done>();
    const_cast<Sdl*>(this)->Post([work = std::move(work), done] {
        work();
        std::lock_guard guard(done->lock);
        done->done = true;
        done->finished.notify_all();
    });
    std::unique_lock locked(done->lock);
    // The predicate is tested before the first wait, so work that finished before the lock was
    // taken is not missed.
    return done->finished.wait_for(locked, std::chrono::microseconds(timeout),
                                   [&] { return done->done; });
}

// The shared pointer keeps the record alive after RemoveWindow has taken it out of the map. Its
// SDL window may be gone by then, so work on the SDL thread tests window again.
std::shared_ptr<Sdl::Native> Sdl::FindNative(int32 id) const
{
    std::lock_guard guard(nativeLock);
    auto found = natives.find(id);
    return found == natives.end() ? nullptr : found->second;
}

uint32 Sdl::NativeWindow(int32 id) const
{
    auto native = FindNative(id);
    if (!native)
        return 0;
    // Stays 0 unless the window has been created and X11WindowOf finds its X11 window.
    auto result = std::make_shared<uint32>(0);
    Call(
        [native, result] {
            if (!native->window)
                return;
            void* connection = nullptr;
            unsigned long window = 0;
            if (X11WindowOf(native->window, connection, window))
                *result = uint32(window);
        },
        kCallTimeout);
    return *result;
}

// Windows.

int32 Sdl::AddWindow(WindowClient* client, BRect frame, const std::string& title)
{
    int32 id = model.AddWindow(client, frame, title);
    auto native = std::make_shared<Native>();
    native->id = id;
    if (auto* framing = dynamic_cast<WindowFraming*>(client)) {
        native->style = framing->DisplayStyle();
        native->hasFraming = true;
    }
    native->frame = frame;
    native->title = title;
    // Lets Present collect pixels before any SDL window exists.
    native->staging = NewWhiteSurface(frame);
    native->placed = frame;
    // Needed from here on: until it is in the map, no other thread can reach the new record.
    std::lock_guard guard(nativeLock);
    natives[id] = native;
    return id;
}

void Sdl::RemoveWindow(int32 id)
{
    model.RemoveWindow(id);
    std::shared_ptr<Native> native;
    {
        std::lock_guard guard(nativeLock);
        auto found = natives.find(id);
        if (found == natives.end())
            return;
        native = found->second;
        // Out of the map first, so later calls with this id find nothing. Work already queued
        // holds its own pointer and runs before the destruction posted below.
        natives.erase(found);
    }
    Post([this, native] {
        DestroyNative(*native);
        FocusWithoutWindowManager();
    });
}

void Sdl::SetFrame(int32 id, BRect frame)
{
    model.SetFrame(id, frame);
    auto native = FindNative(id);
    if (!native)
        return;
    {
        std::lock_guard guard(nativeLock);
        int32 width = PixelSize(frame.Width());
        int32 height = PixelSize(frame.Height());
        if (width != cairo_image_surface_get_width(native->staging) ||
            height != cairo_image_surface_get_height(native->staging)) {
            cairo_surface_t* resized = NewWhiteSurface(width, height);
            cairo_t* cr = cairo_create(resized);
            cairo_set_source_surface(cr, native->staging, 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_destroy(native->staging);
            native->staging = resized;
            native->pending = BRect(0, 0, float(width - 1), float(height - 1));
            native->hasPending = true;
        }
        native->frame = frame;
    }
    Post([this, native, frame] {
        if (!native->window)
            return;
        // A frame the desktop reported is where the window already is;
        // setting it again would only move it by its decoration.
        ScreenRect at = Placement(frame, native->style);
        if (frame.LeftTop() != native->placed.LeftTop())
            SDL_SetWindowPosition(native->window, at.x, at.y);
        if (PixelSize(frame.Width()) != PixelSize(native->placed.Width()) ||
            PixelSize(frame.Height()) != PixelSize(native->placed.Height()))
            SDL_SetWindowSize(native->window, at.w, at.h);
        native->placed = frame;
        if (at.x != int(frame.left) * scale || at.y != int(frame.top) * scale ||
            at.w != PixelSize(frame.Width()) * scale || at.h != PixelSize(frame.Height()) * scale)
            ReportPlacement(*native);
        UploadPending(*native);
        Render(*native);
    });
}

void Sdl::SetTitle(int32 id, const std::string& title)
{
    model.SetTitle(id, title);
    auto native = FindNative(id);
    if (!native)
        return;
    {
        std::lock_guard guard(nativeLock);
        // Kept for CreateNative as well, which uses it if the window does not exist yet.
        native->title = title;
    }
    Post([native, title] {
        if (native->window)
            SDL_SetWindowTitle(native->window, title.c_str());
    });
}

void Sdl::Show(int32 id)
{
    model.Show(id);
    auto native = FindNative(id);
    if (!native)
        return;
    Post([this, native] {
        // Created on the first Show. If that fails the work ends here, and the next Show tries
        // again.
        if (!native->window)
            CreateNative(*native);
        if (!native->window)
            return;
        // The pixels are uploaded before the window becomes visible, so that Render below has a
        // texture to draw.
        UploadPending(*native);
        SDL_ShowWindow(native->window);
        if (native->style.kind != WindowStyle::Kind::PopUp) {
            SDL_RaiseWindow(native->window);
        } else if (auto below = FindNative(lastFocused); below && below->window && below->shown) {
            // Without a window manager SDL gives a new window the keyboard;
            // a menu leaves it with the window it belongs to.
            SDL_SetWindowInputFocus(below->window);
        }
        native->shown = true;
        Render(*native);
    });
}

void Sdl::Hide(int32 id)
{
    model.Hide(id);
    auto native = FindNative(id);
    if (!native)
        return;
    Post([this, native] {
        if (native->window)
            SDL_HideWindow(native->window);
        // Cleared before the keyboard is passed on: FocusWithoutWindowManager skips windows that
        // are not shown and would otherwise pick this one again.
        native->shown = false;
        FocusWithoutWindowManager();
    });
}

void Sdl::Activate(int32 id, bool active)
{
    model.Activate(id, active);
    auto native = FindNative(id);
    if (!native || !active || native->style.avoidFocus ||
        native->style.kind == WindowStyle::Kind::PopUp)
        return;
    Post([native] {
        if (!native->window || !native->shown)
            return;
        // A window the person minimized is brought back first: raising an
        // iconic window only asks the window manager to activate what it
        // does not show.
        if (SDL_GetWindowFlags(native->window) & SDL_WINDOW_MINIMIZED)
            SDL_RestoreWindow(native->window);
        SDL_RaiseWindow(native->window);
        // Without a window manager nobody else gives the keyboard to it.
        SDL_SetWindowInputFocus(native->window);
    });
}

// Copies the dirty part into the staging surface and lets the SDL thread upload it later. That
// thread reads the copy and not the caller's surface, so the two need not agree on when it is
// drawn.
void Sdl::Present(int32 id, cairo_surface_t* surface, BRect dirty)
{
    model.Present(id, surface, dirty);
    auto native = FindNative(id);
    if (!native)
        return;
    bool post = false;
    {
        std::lock_guard guard(nativeLock);
        int32 width = cairo_image_surface_get_width(surface);
        int32 height = cairo_image_surface_get_height(surface);
        if (width != cairo_image_surface_get_width(native->staging) ||
            height != cairo_image_surface_get_height(native->staging)) {
            cairo_surface_destroy(native->staging);
            native->staging = NewWhiteSurface(width, height);
            // A new staging surface is blank, so the dirty part alone would leave the rest white.
            dirty = BRect(0, 0, float(width - 1), float(height - 1));
        }
        // Widened to whole pixels and cut to the surface: left 10.4 and right 20.2 become 10 and
        // 21, which is 12 pixels with both edges included.
        int left = std::max(0, int(std::floor(dirty.left)));
        int top = std::max(0, int(std::floor(dirty.top)));
        int right = std::min(width - 1, int(std::ceil(dirty.right)));
        int bottom = std::min(height - 1, int(std::ceil(dirty.bottom)));
        if (right < left || bottom < top)
            return;
        cairo_surface_flush(surface);
        cairo_t* cr = cairo_create(native->staging);
        cairo_rectangle(cr, left, top, right - left + 1, bottom - top + 1);
        cairo_clip(cr);
        // Replaces the pixels, alpha included, instead of blending them over the old ones.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        BRect area{float(left), float(top), float(right), float(bottom)};
        // Updates that come before the upload merge into one bounding rectangle: columns 0 to 9
        // and 20 to 29 are uploaded as 0 to 29.
        native->pending = native->hasPending ? (native->pending | area) : area;
        native->hasPending = true;
        // One posted upload serves every Present until UploadPending clears the flag.
        if (!native->uploadPosted) {
            native->uploadPosted = true;
            post = true;
        }
    }
    if (post) {
        Post([this, native] {
            UploadPending(*native);
            Render(*native);
        });
    }
}

// The desktop's services.

void Sdl::SetCursor(std::shared_ptr<const CursorImage> cursor)
{
    model.SetCursor(cursor);
    Post([this, cursor] {
        // Held as a member because ApplyCursor builds the SDL cursor from it on the SDL thread.
        wantedCursor = cursor;
        ApplyCursor();
    });
}

void Sdl::Beep()
{
    model.Beep();
    Post([this] { RingBell(x11); });
}

status_t Sdl::StartDrag(std::shared_ptr<DragSession> session)
{
    // Kept for the remote control as on the headless screen; with a button
    // of the real pointer held it goes out to the desktop as well.
    Display::StartDrag(session);
    // Posted because the drag loop occupies the SDL thread for as long as it runs. The B_OK below
    // therefore says nothing about how the drag on the desktop ends.
    Post([this, session] { DesktopDrag(session); });
    return B_OK;
}

void Sdl::DesktopDrag(const std::shared_ptr<DragSession>& session)
{
    // The session may have ended or been replaced while this work was queued. The dragging flag
    // matters because RunXdndDrag runs queued work, which can contain another DesktopDrag.
    if (dragging || buttonsDown == 0 || !sdlX11 || CurrentDrag() != session)
        return;
    auto native = FindNative(session->window);
    if (!native || !native->window || !native->xWindow)
        return;
    DesktopDragOffer offer = OfferOf(*session);
    std::vector<unsigned long> own;
    {
        // Released again before the drag starts, since Present and SetFrame on other threads need
        // this lock while it runs.
        std::lock_guard guard(nativeLock);
        for (auto& [id, each] : natives) {
            if (each->xWindow)
                own.push_back(each->xWindow);
        }
    }
    dragging = true;
    std::string detail;
    // The windows keep drawing while the drag runs.
    DesktopDragEnd end = RunXdndDrag(
        sdlX11, native->xWindow, own, offer, [this] { RunQueued(); }, detail);
    dragging = false;
    // The session ends here when something took the drop. In the other cases it is left as it was.
    switch (end) {
    case DesktopDragEnd::Saved:
        printf("display: dropped into a folder: %s\n", detail.c_str());
        EndDrag(session);
        break;
    case DesktopDragEnd::Delivered:
        EndDrag(session);
        break;
    case DesktopDragEnd::Failed:
        fprintf(stderr, "display: the drag failed: %s\n", detail.c_str());
        break;
    default:
        break;
    }
}

status_t Sdl::SetClipboard(const std::string& text)
{
    // The model keeps the text too, and Clipboard falls back on it when the SDL thread does not
    // answer.
    model.SetClipboard(text);
    auto status = std::make_shared<status_t>(B_ERROR);
    if (!Call(
            [text, status] { *status = SDL_SetClipboardText(text.c_str()) == 0 ? B_OK : B_ERROR; },
            kCallTimeout))
        return B_TIMED_OUT;
    return *status;
}

std::string Sdl::Clipboard() const
{
    auto text = std::make_shared<std::string>();
    bool answered = Call(
        [text] {
            // SDL returns a copy that the caller must release with SDL_free.
            if (char* clipboard = SDL_GetClipboardText()) {
                *text = clipboard;
                SDL_free(clipboard);
            }
        },
        kCallTimeout);
    return answered ? *text : model.Clipboard();
}

status_t Sdl::ScreenshotScreen(const std::string& path)
{
    if (x11) {
        // The capture runs on the SDL thread, while the PNG is written on the calling thread, so
        // file output does not hold up the windows.
        auto shot = std::make_shared<cairo_surface_t*>(nullptr);
        bool done = Call([this, shot] { *shot = CaptureScreen(x11); }, 5'000'000);
        if (!done || !*shot)
            return B_ERROR;
        status_t status = WritePng(*shot, path.c_str());
        cairo_surface_destroy(*shot);
        return status;
    }
    return model.ScreenshotScreen(path);
}

// The SDL thread.

void Sdl::Run()
{
    // SDL_QUIT (the last window closed, a signal) is not acted on: the
    // program decides when it ends.
    SDL_Event event;
    // SDL_WaitEvent blocks without a limit, so changing the flag alone would not end the loop; it
    // takes the wake event that comes with Stop's Post.
    while (!stopping) {
        if (SDL_WaitEvent(&event))
            HandleEvent(&event);
    }
    // Asked to stop: the process is ending, so the desktop windows go now,
    // on this thread, before anything they use is torn down.
    SDL_Quit();
}

// Runs the queue in batches until it is found empty, so work that posts more work has that done in
// the same call. DesktopDrag also calls this from inside a drag.
void Sdl::RunQueued()
{
    for (;;) {
        std::deque<std::function<void()>> work;
        {
            std::lock_guard guard(queueLock);
            // Cleared under the lock that takes the batch: a Post either lands in this batch or
            // sees the flag down and sends a new wake event. The working flag changes under it
            // too, so the batch does not leave the queue without being marked as running.
            wakePosted = false;
            work.swap(queue);
            working = !work.empty();
        }
        if (work.empty())
            return;
        // Run without queueLock, so an item may call Post itself.
        for (auto& item : work)
            item();
    }
}

// Returns 0 for an SDL window that is not in the map. CreateNative and DestroyNative change
// bySdlId without a lock, as posted work on the SDL thread, so lookups belong on that thread too.
int32 Sdl::WindowOf(uint32 sdlWindow) const
{
    auto found = bySdlId.find(sdlWindow);
    return found == bySdlId.end() ? 0 : found->second;
}

Sdl::ScreenRect Sdl::Placement(BRect frame, const WindowStyle& style) const
{
    ScreenRect at{int(frame.left) * scale, int(frame.top) * scale, PixelSize(frame.Width()) * scale,
                  PixelSize(frame.Height()) * scale};
    SDL_Rect work{};
    if (style.kind == WindowStyle::Kind::PopUp || SDL_GetDisplayUsableBounds(0, &work) != 0 ||
        work.w <= 0 || work.h <= 0)
        return at;
    at.w = std::min(at.w, work.w);
    at.h = std::min(at.h, work.h);
    at.x = std::clamp(at.x, work.x, work.x + work.w - at.w);
    at.y = std::clamp(at.y, work.y, work.y + work.h - at.h);
    return at;
}

void Sdl::CreateNative(Native& native)
{
    BRect frame;
    std::string title;
    {
        std::lock_guard guard(nativeLock);
        frame = native.frame;
        title = native.title;
    }
    const WindowStyle& style = native.style;
    uint32 flags = SDL_WINDOW_HIDDEN;
    switch (style.kind) {
    case WindowStyle::Kind::PopUp:
        flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP |
                 SDL_WINDOW_SKIP_TASKBAR;
        break;
    case WindowStyle::Kind::Borderless:
        flags |= SDL_WINDOW_BORDERLESS;
        break;
    case WindowStyle::Kind::Floating:
        flags |= SDL_WINDOW_UTILITY;
        break;
    default:
        break;
    }
    if (style.resizable && style.kind != WindowStyle::Kind::PopUp)
        flags |= SDL_WINDOW_RESIZABLE;
    ScreenRect at = Placement(frame, style);
    native.window = SDL_CreateWindow(title.c_str(), at.x, at.y, at.w, at.h, flags);
    if (!native.window) {
        fprintf(stderr, "display: cannot create the window \"%s\": %s\n", title.c_str(),
                SDL_GetError());
        return;
    }
    native.renderer = SDL_CreateRenderer(native.window, -1, SDL_RENDERER_SOFTWARE);
    if (!native.renderer) {
        fprintf(stderr, "display: no renderer for \"%s\": %s\n", title.c_str(), SDL_GetError());
        SDL_DestroyWindow(native.window);
        native.window = nullptr;
        return;
    }
    native.sdlId = SDL_GetWindowID(native.window);
    native.placed = frame;
    bySdlId[native.sdlId] = native.id;
    if (at.x != int(frame.left) * scale || at.y != int(frame.top) * scale ||
        at.w != PixelSize(frame.Width()) * scale || at.h != PixelSize(frame.Height()) * scale)
        ReportPlacement(native);

    void* connection = nullptr;
    unsigned long window = 0;
    if (X11WindowOf(native.window, connection, window)) {
        sdlX11 = connection;
        native.xWindow = window;
        DecorateWindow(connection, window, style);
    }
}

bool Sdl::KeyboardIsOurs() const
{
    unsigned long focus = FocusedWindow(sdlX11);
    // Without this test a focus of 0 would match a window whose xWindow is 0.
    if (!focus)
        return false;
    std::lock_guard guard(nativeLock);
    for (auto& [id, native] : natives) {
        if (native->xWindow == focus)
            return true;
    }
    return false;
}

bool Sdl::PointerOver(int32 id, int& x, int& y) const
{
    // Asked on the quiet connection: the window may be going (a menu that
    // closes), which only fails the request there.
    auto native = FindNative(id);
    return native && QueryPointer(x11, native->xWindow, x, y);
}

void Sdl::FocusWithoutWindowManager()
{
    // Another program has the keyboard, or a window manager hands it on by
    // itself.
    if (!sdlX11 || KeyboardIsOurs() || FocusedWindow(sdlX11) || WindowManagerRuns(sdlX11))
        return;
    // Without one the keyboard would go nowhere: it goes back to the window
    // that had it before.
    for (auto at = focusOrder.rbegin(); at != focusOrder.rend(); ++at) {
        auto native = FindNative(*at);
        if (native && native->window && native->shown) {
            SDL_SetWindowInputFocus(native->window);
            return;
        }
    }
}

void Sdl::DestroyNative(Native& native)
{
    // From the inside out: the texture belongs to the renderer and the renderer to the window.
    if (native.texture)
        SDL_DestroyTexture(native.texture);
    if (native.renderer)
        SDL_DestroyRenderer(native.renderer);
    if (native.window) {
        bySdlId.erase(native.sdlId);
        SDL_DestroyWindow(native.window);
    }
    // Work still queued for this window tests these pointers and does nothing once they are null.
    native.texture = nullptr;
    native.renderer = nullptr;
    native.window = nullptr;
}

// Brings the texture up to date with the staging surface. It must run before Render, which draws
// the texture alone.
void Sdl::UploadPending(Native& native)
{
    // With no window yet, uploadPosted stays set and further Presents just add to the pending
    // area. Show uploads it all once the window exists.
    if (!native.renderer)
        return;
    // Held to the end, because Present and SetFrame draw into or replace the staging surface on
    // other threads.
    std::lock_guard guard(nativeLock);
    native.uploadPosted = false;
    int32 width = cairo_image_surface_get_width(native.staging);
    int32 height = cairo_image_surface_get_height(native.staging);
    bool all = false;
    if (!native.texture || native.textureWidth != width || native.textureHeight != height) {
        if (native.texture)
            SDL_DestroyTexture(native.texture);
        native.texture = SDL_CreateTexture(native.renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!native.texture)
            return;
        SDL_SetTextureBlendMode(native.texture, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(native.texture, SDL_ScaleModeNearest);
        native.textureWidth = width;
        native.textureHeight = height;
        // A new texture has no contents yet, so the pending part would not be enough.
        all = true;
    }
    if (!all && !native.hasPending)
        return;
    BRect area = all ? BRect(0, 0, float(width - 1), float(height - 1)) : native.pending;
    // The pending area may reach past a staging surface that has since become smaller: a right
    // edge of 799 with a width of 400 becomes 399. Using left and top as lower bounds keeps the
    // rectangle at least one pixel in size.
    int left = std::clamp(int(area.left), 0, width - 1);
    int top = std::clamp(int(area.top), 0, height - 1);
    int right = std::clamp(int(area.right), left, width - 1);
    int bottom = std::clamp(int(area.bottom), top, height - 1);
    cairo_surface_flush(native.staging);
    const uint8* data = cairo_image_surface_get_data(native.staging);
    int stride = cairo_image_surface_get_stride(native.staging);
    SDL_Rect rect{left, top, right - left + 1, bottom - top + 1};
    // The pointer is moved to the first changed pixel, at four bytes a pixel: with a stride of
    // 400, top 10 and left 20 start at byte 4080. The full stride lets SDL step from row to row.
    SDL_UpdateTexture(native.texture, &rect, data + top * stride + left * 4, stride);
    native.hasPending = false;
}

void Sdl::Render(Native& native)
{
    if (!native.renderer || !native.texture)
        return;
    // Scaled by whole screen pixels per window pixel, nearest neighbour:
    // the fixed layouts keep their sharp edges.
    SDL_SetRenderDrawColor(native.renderer, 216, 216, 216, 255);
    // Fills whatever part of the window the texture does not cover.
    SDL_RenderClear(native.renderer);
    SDL_Rect target{0, 0, native.textureWidth * scale, native.textureHeight * scale};
    SDL_RenderCopy(native.renderer, native.texture, nullptr, &target);
    SDL_RenderPresent(native.renderer);
}

void Sdl::ApplyCursor()
{
    SDL_Cursor* made = nullptr;
    // Without a cursor, or with fewer pixels than its size calls for, the default cursor is used.
    if (wantedCursor && wantedCursor->width > 0 && wantedCursor->height > 0 &&
        wantedCursor->pixels.size() >= size_t(wantedCursor->width * wantedCursor->height)) {
        const CursorImage& image = *wantedCursor;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(
            0, image.width * scale, image.height * scale, 32, SDL_PIXELFORMAT_ARGB8888);
        if (surface) {
            SDL_LockSurface(surface);
            for (int y = 0; y < surface->h; y++) {
                // Rows are found by the pitch in bytes, which may be more than the width times
                // four.
                auto* row = reinterpret_cast<uint32*>(static_cast<uint8*>(surface->pixels) +
                                                      y * surface->pitch);
                for (int x = 0; x < surface->w; x++) {
                    // Each cursor pixel becomes a block of scale by scale: at scale 2 and width
                    // 16, x = 5 and y = 3 read pixel 1 * 16 + 2 = 18.
                    uint32 pixel = image.pixels[size_t((y / scale) * image.width + x / scale)];
                    // Premultiplied to straight alpha, as SDL takes it.
                    uint32 alpha = pixel >> 24;
                    if (alpha && alpha < 255) {
                        // With alpha 128 a stored red of 64 becomes 64 * 255 / 128 = 127. A colour
                        // larger than its alpha would go past 255, hence the limit below.
                        uint32 r = ((pixel >> 16) & 0xff) * 255 / alpha;
                        uint32 g = ((pixel >> 8) & 0xff) * 255 / alpha;
                        uint32 b = (pixel & 0xff) * 255 / alpha;
                        pixel = (alpha << 24) | (std::min(r, 255u) << 16) |
                                (std::min(g, 255u) << 8) | std::min(b, 255u);
                    }
                    row[x] = pixel;
                }
            }
            SDL_UnlockSurface(surface);
            made = SDL_CreateColorCursor(surface, image.hotX * scale, image.hotY * scale);
            SDL_FreeSurface(surface);
        }
    }
    if (made)
        SDL_SetCursor(made);
    else
        SDL_SetCursor(SDL_GetDefaultCursor());
    // Freed after the new cursor is set, so the one in use is not the one released. The member
    // stays null while SDL's default cursor is shown, as that one is not ours to free.
    if (sdlCursor)
        SDL_FreeCursor(static_cast<SDL_Cursor*>(sdlCursor));
    sdlCursor = made;
}

} // namespace display

// C linkage gives the function a plain exported name that can be looked up at run time. A scale of
// 0 asks for the desktop's own, and the result is null when the screen cannot be opened.
extern "C" __attribute__((visibility("default"))) display::Display* VornSdlScreenCreate(int32 scale)
{
    return display::Sdl::Create(scale);
}

#endif
