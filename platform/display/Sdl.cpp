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
#include <InputModifiers.h>
#include <Renderer.h>
#include <X11Drag.h>

#include <SDL.h>
#include <SDL_syswm.h>

#ifdef VORN_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#endif

namespace display {

namespace {

#ifdef VORN_HAVE_X11
// The connection the drag and the bell use looks at other programs'
// windows, which may go away at any moment. Xlib's default answer to such
// an error ends the process; on this connection an error only fails the
// request. Errors of other connections go to the handler that was there.
::Display* quietConnection = nullptr;
XErrorHandler previousErrorHandler = nullptr;

int QuietErrors(::Display* display, XErrorEvent* error)
{
    if (display == quietConnection)
        return 0;
    // On the other connections too: a window of ours that is going (a menu
    // that closed while requests for it were on their way) is no reason to
    // end the program.
    if (error->error_code == BadWindow) {
        fprintf(stderr, "display: X request %d.%d on a window that has gone (ignored)\n",
                int(error->request_code), int(error->minor_code));
        return 0;
    }
    return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

void IgnoreErrorsOn(::Display* display)
{
    quietConnection = display;
    XErrorHandler previous = XSetErrorHandler(QuietErrors);
    if (previous != QuietErrors)
        previousErrorHandler = previous;
}

// The application's icons as _NET_WM_ICON: each one's width, height and
// pixels, one CARDINAL (a long to Xlib) per value.
void SetIconProperty(::Display* display, ::Window window)
{
    std::vector<IconImage> icons = ApplicationIcons();
    std::vector<long> values;
    for (const IconImage& icon : icons) {
        values.push_back(icon.width);
        values.push_back(icon.height);
        values.insert(values.end(), icon.pixels.begin(), icon.pixels.end());
    }
    if (values.empty())
        return;
    Atom property = XInternAtom(display, "_NET_WM_ICON", False);
    XChangeProperty(display, window, property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(values.data()), int(values.size()));
}
#endif

// The bytes of the special keys.
constexpr char kFunctionKey = 16;
// The key code of F1; F2 to F12 follow it.
constexpr int32 kF1Key = 0x02;

// How long a call into the SDL thread may take before the caller gives up.
constexpr bigtime_t kCallTimeout = 2'000'000;

// Ctrl is the command key here, as on the remote control's keyboard; Alt is
// the option key.
uint32 Modifiers(uint16 mod)
{
    uint32 result = 0;
    if (mod & KMOD_SHIFT)
        result |= kShiftKey;
    if (mod & KMOD_CTRL)
        result |= kCommandKey;
    if (mod & (KMOD_ALT | KMOD_MODE))
        result |= kOptionKey;
    if (mod & KMOD_CAPS)
        result |= kCapsLockKey;
    return result;
}

uint32 Button(uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return 1;
    case SDL_BUTTON_RIGHT:
        return 2;
    case SDL_BUTTON_MIDDLE:
        return 4;
    default:
        return 0;
    }
}

// The byte a special key gives, or 0 for a key that gives text.
char SpecialKey(SDL_Keycode key)
{
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 10;
    case SDLK_ESCAPE:
        return 27;
    case SDLK_TAB:
        return 9;
    case SDLK_BACKSPACE:
        return 8;
    case SDLK_DELETE:
        return 127;
    case SDLK_INSERT:
        return 5;
    case SDLK_UP:
        return 30;
    case SDLK_DOWN:
        return 31;
    case SDLK_LEFT:
        return 28;
    case SDLK_RIGHT:
        return 29;
    case SDLK_HOME:
        return 1;
    case SDLK_END:
        return 4;
    case SDLK_PAGEUP:
        return 11;
    case SDLK_PAGEDOWN:
        return 12;
    default:
        break;
    }
    if ((key >= SDLK_F1 && key <= SDLK_F12) || (key >= SDLK_F13 && key <= SDLK_F24))
        return kFunctionKey;
    return 0;
}

// The characters of a UTF-8 text, one by one.
std::vector<std::string> Characters(const char* text)
{
    std::vector<std::string> result;
    for (const char* at = text; *at;) {
        uint8 lead = uint8(*at);
        size_t length = lead < 0x80 ? 1 : (lead & 0xe0) == 0xc0 ? 2 : (lead & 0xf0) == 0xe0 ? 3 : 4;
        size_t available = strnlen(at, length);
        result.emplace_back(at, available);
        at += available;
    }
    return result;
}

int32 ParseScale(const char* value)
{
    if (!value || !*value)
        return 0;
    char* end = nullptr;
    long number = strtol(value, &end, 10);
    if (*end != 0 || number < 1 || number > 4)
        return 0;
    return int32(number);
}

// What a drag offers the desktop.
DesktopDragOffer OfferOf(const DragSession& session)
{
    DesktopDragOffer offer;
    offer.uri = session.url;
    offer.text = session.text;
    std::string clipName = session.clipName;
    // Other programs get the boot volume's paths, not the program's /boot.
    auto desktop = [&](const std::string& address) {
        return session.desktopAddress ? session.desktopAddress(address) : address;
    };
    offer.uri = desktop(offer.uri);
    offer.text = desktop(offer.text.empty() ? offer.uri : offer.text);
    if (session.offersCopy && session.dropInFolder) {
        // A file name of one path component.
        for (char& c : clipName) {
            if (c == '/')
                c = '-';
        }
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
    unsigned long xWindow = 0;

    ~Native()
    {
        if (staging)
            cairo_surface_destroy(staging);
    }
};

// The headless part's screen only matters where the desktop cannot be
// photographed (no X server); it keeps the headless screen's size.
Sdl::Sdl() : Headless(1280, 1024) {}

namespace {

// The running backend, stopped when the process exits: its thread must not
// be inside SDL or Xlib while the process tears down what they use.
std::atomic<Sdl*> runningBackend{nullptr};

void StopBackendAtExit()
{
    if (Sdl* backend = runningBackend.exchange(nullptr))
        backend->Stop();
}

} // namespace

Sdl* Sdl::Create(int32 requestedScale)
{
    auto* made = new Sdl;
    if (!made->Start(requestedScale)) {
        delete made;
        return nullptr;
    }
    runningBackend.store(made);
    atexit(StopBackendAtExit);
    return made;
}

void Sdl::Stop()
{
    if (!thread.joinable() || std::this_thread::get_id() == thread.get_id())
        return;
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
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            fprintf(stderr, "display: SDL cannot open the screen: %s\n", SDL_GetError());
            started.set_value(false);
            return;
        }
        wakeEvent = SDL_RegisterEvents(1);
#ifdef VORN_HAVE_X11
        if (strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
            x11 = XOpenDisplay(nullptr);
            if (x11)
                IgnoreErrorsOn(static_cast<::Display*>(x11));
        }
#endif
        int32 chosen = requestedScale;
#ifdef VORN_HAVE_X11
        // The desktop's scale: GDK_SCALE where the session sets it, else
        // the font resolution of the X resources in steps of 96 dpi.
        if (chosen == 0)
            chosen = ParseScale(getenv("GDK_SCALE"));
        if (chosen == 0 && x11) {
            XrmInitialize();
            if (const char* resources = XResourceManagerString(static_cast<::Display*>(x11))) {
                XrmDatabase database = XrmGetStringDatabase(resources);
                char* type = nullptr;
                XrmValue value;
                if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
                    double dpi = atof(value.addr);
                    if (dpi >= 144)
                        chosen = std::clamp(int32(std::lround(dpi / 96)), 1, 4);
                }
                XrmDestroyDatabase(database);
            }
        }
#endif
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
    if (runningBackend.load() == this)
        runningBackend.store(nullptr);
    Stop();
}

BRect Sdl::ScreenFrame() const
{
    return screen;
}

void Sdl::Post(std::function<void()> work)
{
    bool wake = false;
    {
        std::lock_guard guard(queueLock);
        queue.push_back(std::move(work));
        if (!wakePosted) {
            wakePosted = true;
            wake = true;
        }
    }
    if (wake) {
        SDL_Event event{};
        event.type = wakeEvent;
        SDL_PushEvent(&event);
    }
}

bool Sdl::Call(std::function<void()> work, bigtime_t timeout) const
{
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
    auto done = std::make_shared<Done>();
    const_cast<Sdl*>(this)->Post([work = std::move(work), done] {
        work();
        std::lock_guard guard(done->lock);
        done->done = true;
        done->finished.notify_all();
    });
    std::unique_lock locked(done->lock);
    return done->finished.wait_for(locked, std::chrono::microseconds(timeout),
                                   [&] { return done->done; });
}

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
    auto result = std::make_shared<uint32>(0);
    Call(
        [native, result] {
            if (!native->window)
                return;
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            if (SDL_GetWindowWMInfo(native->window, &info) && info.subsystem == SDL_SYSWM_X11)
                *result = uint32(info.info.x11.window);
        },
        kCallTimeout);
    return *result;
}

// Windows.

int32 Sdl::AddWindow(WindowClient* client, BRect frame, const std::string& title)
{
    int32 id = Headless::AddWindow(client, frame, title);
    auto native = std::make_shared<Native>();
    native->id = id;
    if (auto* framing = dynamic_cast<WindowFraming*>(client)) {
        native->style = framing->DisplayStyle();
        native->hasFraming = true;
    }
    native->frame = frame;
    native->title = title;
    native->staging = NewWhiteSurface(frame);
    native->placed = frame;
    std::lock_guard guard(nativeLock);
    natives[id] = native;
    return id;
}

void Sdl::RemoveWindow(int32 id)
{
    Headless::RemoveWindow(id);
    std::shared_ptr<Native> native;
    {
        std::lock_guard guard(nativeLock);
        auto found = natives.find(id);
        if (found == natives.end())
            return;
        native = found->second;
        natives.erase(found);
    }
    Post([this, native] {
        DestroyNative(*native);
        FocusWithoutWindowManager();
    });
}

void Sdl::SetFrame(int32 id, BRect frame)
{
    Headless::SetFrame(id, frame);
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
        if (frame.LeftTop() != native->placed.LeftTop())
            SDL_SetWindowPosition(native->window, int(frame.left) * scale, int(frame.top) * scale);
        if (PixelSize(frame.Width()) != PixelSize(native->placed.Width()) ||
            PixelSize(frame.Height()) != PixelSize(native->placed.Height()))
            SDL_SetWindowSize(native->window, PixelSize(frame.Width()) * scale,
                              PixelSize(frame.Height()) * scale);
        native->placed = frame;
        UploadPending(*native);
        Render(*native);
    });
}

void Sdl::SetTitle(int32 id, const std::string& title)
{
    Headless::SetTitle(id, title);
    auto native = FindNative(id);
    if (!native)
        return;
    {
        std::lock_guard guard(nativeLock);
        native->title = title;
    }
    Post([native, title] {
        if (native->window)
            SDL_SetWindowTitle(native->window, title.c_str());
    });
}

void Sdl::Show(int32 id)
{
    Headless::Show(id);
    auto native = FindNative(id);
    if (!native)
        return;
    Post([this, native] {
        if (!native->window)
            CreateNative(*native);
        if (!native->window)
            return;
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
    Headless::Hide(id);
    auto native = FindNative(id);
    if (!native)
        return;
    Post([this, native] {
        if (native->window)
            SDL_HideWindow(native->window);
        native->shown = false;
        FocusWithoutWindowManager();
    });
}

void Sdl::Activate(int32 id, bool active)
{
    Headless::Activate(id, active);
    auto native = FindNative(id);
    if (!native || !active || native->style.avoidFocus ||
        native->style.kind == WindowStyle::Kind::PopUp)
        return;
    Post([native] {
        if (!native->window || !native->shown)
            return;
        SDL_RaiseWindow(native->window);
        // Without a window manager nobody else gives the keyboard to it.
        SDL_SetWindowInputFocus(native->window);
    });
}

void Sdl::Present(int32 id, cairo_surface_t* surface, BRect dirty)
{
    Headless::Present(id, surface, dirty);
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
            dirty = BRect(0, 0, float(width - 1), float(height - 1));
        }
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
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        BRect area{float(left), float(top), float(right), float(bottom)};
        native->pending = native->hasPending ? (native->pending | area) : area;
        native->hasPending = true;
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
    Headless::SetCursor(cursor);
    Post([this, cursor] {
        wantedCursor = cursor;
        ApplyCursor();
    });
}

void Sdl::Beep()
{
    Headless::Beep();
    Post([this] {
#ifdef VORN_HAVE_X11
        if (x11) {
            XBell(static_cast<::Display*>(x11), 0);
            XFlush(static_cast<::Display*>(x11));
        }
#endif
    });
}

status_t Sdl::StartDrag(std::shared_ptr<DragSession> session)
{
    // Kept for the remote control as on the headless screen; with a button
    // of the real pointer held it goes out to the desktop as well.
    Display::StartDrag(session);
    Post([this, session] { DesktopDrag(session); });
    return B_OK;
}

void Sdl::DesktopDrag(const std::shared_ptr<DragSession>& session)
{
#ifdef VORN_HAVE_X11
    if (dragging || buttonsDown == 0 || !sdlX11 || CurrentDrag() != session)
        return;
    auto native = FindNative(session->window);
    if (!native || !native->window || !native->xWindow)
        return;
    DesktopDragOffer offer = OfferOf(*session);
    std::vector<unsigned long> own;
    {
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
#else
    (void)session;
#endif
}

status_t Sdl::SetClipboard(const std::string& text)
{
    Headless::SetClipboard(text);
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
            if (char* clipboard = SDL_GetClipboardText()) {
                *text = clipboard;
                SDL_free(clipboard);
            }
        },
        kCallTimeout);
    return answered ? *text : Headless::Clipboard();
}

status_t Sdl::ScreenshotScreen(const std::string& path)
{
#ifdef VORN_HAVE_X11
    if (x11) {
        auto shot = std::make_shared<cairo_surface_t*>(nullptr);
        bool done = Call(
            [this, shot] {
                auto* display = static_cast<::Display*>(x11);
                ::Window root = DefaultRootWindow(display);
                XWindowAttributes attributes;
                if (!XGetWindowAttributes(display, root, &attributes))
                    return;
                XImage* image = XGetImage(display, root, 0, 0, unsigned(attributes.width),
                                          unsigned(attributes.height), AllPlanes, ZPixmap);
                if (!image)
                    return;
                cairo_surface_t* surface = cairo_image_surface_create(
                    CAIRO_FORMAT_RGB24, attributes.width, attributes.height);
                uint8* data = cairo_image_surface_get_data(surface);
                int stride = cairo_image_surface_get_stride(surface);
                auto shift = [](unsigned long mask) {
                    int bits = 0;
                    while (mask && !(mask & 1)) {
                        mask >>= 1;
                        bits++;
                    }
                    return bits;
                };
                int redShift = shift(image->red_mask), greenShift = shift(image->green_mask),
                    blueShift = shift(image->blue_mask);
                for (int y = 0; y < attributes.height; y++) {
                    auto* row = reinterpret_cast<uint32*>(data + y * stride);
                    for (int x = 0; x < attributes.width; x++) {
                        unsigned long pixel = XGetPixel(image, x, y);
                        uint32 r = uint32((pixel & image->red_mask) >> redShift);
                        uint32 g = uint32((pixel & image->green_mask) >> greenShift);
                        uint32 b = uint32((pixel & image->blue_mask) >> blueShift);
                        row[x] = 0xff000000u | (r << 16) | (g << 8) | b;
                    }
                }
                cairo_surface_mark_dirty(surface);
                XDestroyImage(image);
                *shot = surface;
            },
            5'000'000);
        if (!done || !*shot)
            return B_ERROR;
        status_t status = WritePng(*shot, path.c_str());
        cairo_surface_destroy(*shot);
        return status;
    }
#endif
    return Headless::ScreenshotScreen(path);
}

// The SDL thread.

void Sdl::Run()
{
    // SDL_QUIT (the last window closed, a signal) is not acted on: the
    // program decides when it ends.
    SDL_Event event;
    while (!stopping) {
        if (SDL_WaitEvent(&event))
            HandleEvent(&event);
    }
    // Asked to stop: the process is ending, so the desktop windows go now,
    // on this thread, before anything they use is torn down.
    SDL_Quit();
}

void Sdl::RunQueued()
{
    for (;;) {
        std::deque<std::function<void()>> work;
        {
            std::lock_guard guard(queueLock);
            wakePosted = false;
            work.swap(queue);
        }
        if (work.empty())
            return;
        for (auto& item : work)
            item();
    }
}

int32 Sdl::WindowOf(uint32 sdlWindow) const
{
    auto found = bySdlId.find(sdlWindow);
    return found == bySdlId.end() ? 0 : found->second;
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
    int width = PixelSize(frame.Width());
    int height = PixelSize(frame.Height());
    native.window = SDL_CreateWindow(title.c_str(), int(frame.left) * scale, int(frame.top) * scale,
                                     width * scale, height * scale, flags);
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

#ifdef VORN_HAVE_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(native.window, &info) && info.subsystem == SDL_SYSWM_X11) {
        ::Display* display = info.info.x11.display;
        ::Window window = info.info.x11.window;
        sdlX11 = display;
        native.xWindow = window;
        // What the window manager may offer on the frame: no zoom button
        // where the window asks for none, and so on.
        struct
        {
            unsigned long flags, functions, decorations;
            long inputMode;
            unsigned long status;
        } hints{};
        constexpr unsigned long kFunctions = 1, kDecorations = 2;
        constexpr unsigned long kResize = 2, kMove = 4, kMinimize = 8, kMaximize = 16, kClose = 32;
        if (style.kind == WindowStyle::Kind::Normal || style.kind == WindowStyle::Kind::Modal ||
            style.kind == WindowStyle::Kind::Floating) {
            hints.flags = kFunctions | kDecorations;
            hints.decorations = 1; // all
            hints.functions = kMove;
            if (style.resizable)
                hints.functions |= kResize;
            if (style.minimizable && style.kind == WindowStyle::Kind::Normal)
                hints.functions |= kMinimize;
            if (style.zoomable && style.resizable)
                hints.functions |= kMaximize;
            if (style.closable)
                hints.functions |= kClose;
            Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
            XChangeProperty(display, window, motif, motif, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&hints), 5);
        }
        if (style.kind == WindowStyle::Kind::Modal) {
            Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
            Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
            XChangeProperty(display, window, type, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&dialog), 1);
        }
        if (style.avoidFocus || style.kind == WindowStyle::Kind::PopUp) {
            XWMHints* wmHints = XAllocWMHints();
            wmHints->flags = InputHint;
            wmHints->input = False;
            XSetWMHints(display, window, wmHints);
            XFree(wmHints);
        }
        // The program's name in the window's class, for task bars.
        XClassHint* classHint = XAllocClassHint();
        classHint->res_name = const_cast<char*>("VornManager");
        classHint->res_class = const_cast<char*>("VornManager");
        XSetClassHint(display, window, classHint);
        XFree(classHint);
        SetIconProperty(display, window);
    }
#endif
}

bool Sdl::KeyboardIsOurs() const
{
#ifdef VORN_HAVE_X11
    if (!sdlX11)
        return false;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(static_cast<::Display*>(sdlX11), &focus, &revert);
    if (focus == None || focus == PointerRoot)
        return false;
    std::lock_guard guard(nativeLock);
    for (auto& [id, native] : natives) {
        if (native->xWindow == focus)
            return true;
    }
#endif
    return false;
}

bool Sdl::PointerOver(int32 id, int& x, int& y) const
{
#ifdef VORN_HAVE_X11
    // Asked on the quiet connection: the window may be going (a menu that
    // closes), which only fails the request there.
    auto native = FindNative(id);
    if (!x11 || !native || !native->xWindow)
        return false;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0;
    unsigned mask = 0;
    return XQueryPointer(static_cast<::Display*>(x11), ::Window(native->xWindow), &root, &child,
                         &rootX, &rootY, &x, &y, &mask);
#else
    (void)id;
    (void)x;
    (void)y;
    return false;
#endif
}

void Sdl::FocusWithoutWindowManager()
{
#ifdef VORN_HAVE_X11
    if (!sdlX11 || KeyboardIsOurs())
        return;
    auto* display = static_cast<::Display*>(sdlX11);
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus != None && focus != PointerRoot)
        return; // another program has it
    // A window manager hands the keyboard on by itself.
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                               &type, &format, &count, &after, &data) == Success) {
            if (data)
                XFree(data);
            if (count > 0)
                return;
        }
    }
    // Without one the keyboard would go nowhere: it goes back to the window
    // that had it before.
    for (auto at = focusOrder.rbegin(); at != focusOrder.rend(); ++at) {
        auto native = FindNative(*at);
        if (native && native->window && native->shown) {
            SDL_SetWindowInputFocus(native->window);
            return;
        }
    }
#endif
}

void Sdl::DestroyNative(Native& native)
{
    if (native.texture)
        SDL_DestroyTexture(native.texture);
    if (native.renderer)
        SDL_DestroyRenderer(native.renderer);
    if (native.window) {
        bySdlId.erase(native.sdlId);
        SDL_DestroyWindow(native.window);
    }
    native.texture = nullptr;
    native.renderer = nullptr;
    native.window = nullptr;
}

void Sdl::UploadPending(Native& native)
{
    if (!native.renderer)
        return;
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
        all = true;
    }
    if (!all && !native.hasPending)
        return;
    BRect area = all ? BRect(0, 0, float(width - 1), float(height - 1)) : native.pending;
    int left = std::clamp(int(area.left), 0, width - 1);
    int top = std::clamp(int(area.top), 0, height - 1);
    int right = std::clamp(int(area.right), left, width - 1);
    int bottom = std::clamp(int(area.bottom), top, height - 1);
    cairo_surface_flush(native.staging);
    const uint8* data = cairo_image_surface_get_data(native.staging);
    int stride = cairo_image_surface_get_stride(native.staging);
    SDL_Rect rect{left, top, right - left + 1, bottom - top + 1};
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
    SDL_RenderClear(native.renderer);
    SDL_Rect target{0, 0, native.textureWidth * scale, native.textureHeight * scale};
    SDL_RenderCopy(native.renderer, native.texture, nullptr, &target);
    SDL_RenderPresent(native.renderer);
}

void Sdl::ApplyCursor()
{
    SDL_Cursor* made = nullptr;
    if (wantedCursor && wantedCursor->width > 0 && wantedCursor->height > 0 &&
        wantedCursor->pixels.size() >= size_t(wantedCursor->width * wantedCursor->height)) {
        const CursorImage& image = *wantedCursor;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(
            0, image.width * scale, image.height * scale, 32, SDL_PIXELFORMAT_ARGB8888);
        if (surface) {
            SDL_LockSurface(surface);
            for (int y = 0; y < surface->h; y++) {
                auto* row = reinterpret_cast<uint32*>(static_cast<uint8*>(surface->pixels) +
                                                      y * surface->pitch);
                for (int x = 0; x < surface->w; x++) {
                    uint32 pixel = image.pixels[size_t((y / scale) * image.width + x / scale)];
                    // Premultiplied to straight alpha, as SDL takes it.
                    uint32 alpha = pixel >> 24;
                    if (alpha && alpha < 255) {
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
    if (sdlCursor)
        SDL_FreeCursor(static_cast<SDL_Cursor*>(sdlCursor));
    sdlCursor = made;
}

void Sdl::HandleEvent(const void* any)
{
    const SDL_Event& event = *static_cast<const SDL_Event*>(any);
    if (event.type == wakeEvent) {
        RunQueued();
        return;
    }
    switch (event.type) {
    case SDL_WINDOWEVENT: {
        int32 id = WindowOf(event.window.windowID);
        auto native = FindNative(id);
        if (!native)
            return;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
            Render(*native);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            RequestClose(id);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: {
            // An open pop-up menu keeps the activation while the window
            // under it has the desktop's keyboard (it gets it back from us
            // when the menu comes up).
            if (native->style.avoidFocus || native->style.kind == WindowStyle::Kind::PopUp)
                break;
            lastFocused = id;
            focusOrder.erase(std::remove(focusOrder.begin(), focusOrder.end(), id),
                             focusOrder.end());
            focusOrder.push_back(id);
            bool menuOpen = false;
            for (auto& info : Windows()) {
                auto active = FindNative(info.id);
                if (info.active && active && active->style.kind == WindowStyle::Kind::PopUp)
                    menuOpen = true;
            }
            if (!menuOpen)
                Headless::Activate(id, true);
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // The keyboard went to another program: the window loses the
            // activation, and so does an open pop-up menu. Moves of the
            // keyboard between windows of this program are not losses.
            if (KeyboardIsOurs())
                break;
            for (auto& info : Windows()) {
                if (!info.active)
                    continue;
                auto active = FindNative(info.id);
                if (info.id == id || (active && active->style.kind == WindowStyle::Kind::PopUp))
                    Headless::Activate(info.id, false);
            }
            break;
        case SDL_WINDOWEVENT_LEAVE:
            // By the time this is handled, SDL's mouse state may already be
            // the pointer's place in the window it went on to (an open
            // menu's, say): the window that was left hears it leave where
            // the pointer was last over it, in its own coordinates.
            if (buttonsDown == 0)
                PointerLeft(id, Modifiers(uint16(SDL_GetModState())));
            break;
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            int x = 0, y = 0, w = 0, h = 0;
            SDL_GetWindowPosition(native->window, &x, &y);
            SDL_GetWindowSize(native->window, &w, &h);
            BRect frame(float(x / scale), float(y / scale), float(x / scale + w / scale - 1),
                        float(y / scale + h / scale - 1));
            if (!native->style.resizable) {
                frame.right = frame.left + native->placed.Width();
                frame.bottom = frame.top + native->placed.Height();
            }
            native->placed = frame;
            BRect known;
            {
                std::lock_guard guard(nativeLock);
                known = native->frame;
            }
            if (frame != known && native->hasFraming) {
                WithClient(id, [&](WindowClient* client) {
                    if (auto* framing = dynamic_cast<WindowFraming*>(client))
                        framing->DisplayFrameChanged(frame);
                });
            }
            Render(*native);
            break;
        }
        default:
            break;
        }
        return;
    }
    case SDL_MOUSEMOTION: {
        if (event.motion.which == SDL_TOUCH_MOUSEID)
            return;
        int32 id = WindowOf(event.motion.windowID);
        if (!id)
            return;
        // SDL names the window that has its mouse focus, and the position
        // may be in another of its windows (an open menu over it); the X
        // server tells where the pointer is in the named window itself.
        int x = event.motion.x, y = event.motion.y;
        if (!PointerOver(id, x, y)) {
            x = event.motion.x;
            y = event.motion.y;
        }
        BPoint where(float(x) / float(scale), float(y) / float(scale));
        MovePointer(id, where, Modifiers(uint16(SDL_GetModState())));
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (event.button.which == SDL_TOUCH_MOUSEID)
            return;
        int32 id = WindowOf(event.button.windowID);
        uint32 bit = Button(event.button.button);
        if (!id || !bit)
            return;
        BPoint where(float(event.button.x) / float(scale), float(event.button.y) / float(scale));
        uint32 modifiers = Modifiers(uint16(SDL_GetModState()));
        if (event.type == SDL_MOUSEBUTTONDOWN) {
            if (buttonsDown == 0)
                pressWindow = id;
            buttonsDown |= bit;
            PressPointer(id, where, bit, std::max<int32>(1, event.button.clicks), modifiers);
        } else {
            if (!(buttonsDown & bit))
                return;
            buttonsDown &= ~bit;
            // The release is reported when the last button comes up.
            if (buttonsDown == 0) {
                ReleasePointer(id, where, modifiers);
                pressWindow = 0;
            }
        }
        return;
    }
    case SDL_MOUSEWHEEL: {
        if (event.wheel.which == SDL_TOUCH_MOUSEID)
            return;
        int32 id = WindowOf(event.wheel.windowID);
        if (!id)
            return;
        float dx = event.wheel.preciseX;
        float dy = -event.wheel.preciseY;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            dx = -dx;
            dy = -dy;
        }
        BPoint where(float(event.wheel.mouseX) / float(scale),
                     float(event.wheel.mouseY) / float(scale));
        uint32 modifiers = Modifiers(uint16(SDL_GetModState()));
        WithClient(id, [&](WindowClient* client) {
            if (auto* framing = dynamic_cast<WindowFraming*>(client))
                framing->DisplayWheel(dx, dy, where, modifiers);
        });
        return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT: {
        // Keys go to the active window, whichever window the desktop thinks
        // has the keyboard (without a window manager it may be none).
        int32 id = 0;
        for (auto& info : Windows()) {
            if (info.active)
                id = info.id;
        }
        if (!id) {
            id = WindowOf(event.type == SDL_TEXTINPUT ? event.text.windowID : event.key.windowID);
        }
        if (!id)
            return;
        if (event.type == SDL_TEXTINPUT) {
            uint32 modifiers = Modifiers(uint16(SDL_GetModState()));
            for (const std::string& character : Characters(event.text.text)) {
                KeyEvent key;
                key.bytes = character;
                key.key = uint8(character[0]) < 0x80 ? uint8(character[0]) : 0;
                key.modifiers = modifiers;
                TypeKey(id, key);
                if (textScancode >= 0) {
                    keysDown[textScancode] = character;
                } else {
                    key.down = false;
                    TypeKey(id, key);
                }
            }
            textScancode = -1;
            return;
        }
        const SDL_Keysym& sym = event.key.keysym;
        uint32 modifiers = Modifiers(sym.mod);
        if (event.type == SDL_KEYUP) {
            auto found = keysDown.find(int32(sym.scancode));
            if (found == keysDown.end())
                return;
            KeyEvent key;
            key.down = false;
            key.bytes = found->second;
            key.key = uint8(key.bytes[0]) < 0x80 ? uint8(key.bytes[0]) : 0;
            key.modifiers = modifiers;
            keysDown.erase(found);
            TypeKey(id, key);
            return;
        }
        std::string bytes;
        if (char special = SpecialKey(sym.sym)) {
            bytes = std::string(1, special);
        } else if ((modifiers & kCommandKey) && sym.sym >= 32 && sym.sym < 127) {
            // A shortcut: the text input gives nothing while Ctrl is held.
            bytes = std::string(1, char(sym.sym));
        } else {
            // The character comes with the text input that follows.
            textScancode = int32(sym.scancode);
            return;
        }
        KeyEvent key;
        key.bytes = bytes;
        key.key = sym.sym >= 32 && sym.sym < 127 ? int32(sym.sym) : int32(uint8(bytes[0]));
        if (bytes[0] == kFunctionKey)
            key.key = sym.sym >= SDLK_F1 && sym.sym <= SDLK_F12 ? kF1Key + int32(sym.sym - SDLK_F1)
                                                                : int32(sym.scancode);
        key.modifiers = modifiers;
        keysDown[int32(sym.scancode)] = bytes;
        TypeKey(id, key);
        return;
    }
    default:
        return;
    }
}

} // namespace display

#else // no SDL2

namespace display {

Sdl* Sdl::Create(int32)
{
    return nullptr;
}

} // namespace display

#endif
