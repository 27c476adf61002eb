// The real screen's input from the desktop, one handler per family of
// events: the windows' own (exposure, closing, focus, moves and sizes), the
// pointer's (motion, buttons, wheel) and the keyboard's (keys and text). All
// of it runs on the SDL thread.
#include <Sdl.h>

#ifdef VORN_HAVE_SDL2

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <InputModifiers.h>
#include <SdlNative.h>
#include <Utf8.h>
#include <X11Desktop.h>

#include <SDL.h>

namespace display {

namespace {

// The bytes of the special keys.
constexpr char kFunctionKey = 16;
// The key code of F1; F2 to F12 follow it.
constexpr int32 kF1Key = 0x02;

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

// The characters of a UTF-8 text (the desktop's input method gives valid
// UTF-8), one by one.
std::vector<std::string> Characters(const char* text)
{
    std::string_view all(text);
    std::vector<std::string> result;
    for (size_t at = 0; at < all.size();) {
        size_t next = vorn::utf8::NextCharacter(all, at);
        result.emplace_back(all.substr(at, next - at));
        at = next;
    }
    return result;
}

} // namespace

void Sdl::HandleEvent(const void* any)
{
    const SDL_Event& event = *static_cast<const SDL_Event*>(any);
    if (event.type == wakeEvent) {
        RunQueued();
        return;
    }
    switch (event.type) {
    case SDL_WINDOWEVENT:
        HandleWindowEvent(any);
        break;
    case SDL_MOUSEMOTION:
        HandlePointerMotion(any);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        HandlePointerButton(any);
        break;
    case SDL_MOUSEWHEEL:
        HandleWheel(any);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
        HandleKeyboard(any);
        break;
    default:
        break;
    }
}

void Sdl::HandleWindowEvent(const void* any)
{
    const SDL_Event& event = *static_cast<const SDL_Event*>(any);
    int32 id = WindowOf(event.window.windowID);
    auto native = FindNative(id);
    if (!native)
        return;
    switch (event.window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
        Render(*native);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        model.RequestClose(id);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: {
        // An open pop-up menu keeps the activation while the window
        // under it has the desktop's keyboard (it gets it back from us
        // when the menu comes up).
        if (native->style.avoidFocus || native->style.kind == WindowStyle::Kind::PopUp)
            break;
        lastFocused = id;
        focusOrder.erase(std::remove(focusOrder.begin(), focusOrder.end(), id), focusOrder.end());
        focusOrder.push_back(id);
        bool menuOpen = false;
        for (auto& info : model.Windows()) {
            auto active = FindNative(info.id);
            if (info.active && active && active->style.kind == WindowStyle::Kind::PopUp)
                menuOpen = true;
        }
        if (!menuOpen)
            model.Activate(id, true);
        break;
    }
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // The keyboard went to another program: the window loses the
        // activation, and so does an open pop-up menu. Moves of the
        // keyboard between windows of this program are not losses.
        if (KeyboardIsOurs())
            break;
        for (auto& info : model.Windows()) {
            if (!info.active)
                continue;
            auto active = FindNative(info.id);
            if (info.id == id || (active && active->style.kind == WindowStyle::Kind::PopUp))
                model.Activate(info.id, false);
        }
        break;
    case SDL_WINDOWEVENT_LEAVE:
        // By the time this is handled, SDL's mouse state may already be
        // the pointer's place in the window it went on to (an open
        // menu's, say): the window that was left hears it leave where
        // the pointer was last over it, in its own coordinates.
        if (buttonsDown == 0)
            model.PointerLeft(id, Modifiers(uint16(SDL_GetModState())));
        break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        FitToWorkArea(*native);
        ReportPlacement(*native);
        Render(*native);
        break;
    default:
        break;
    }
}

void Sdl::FitToWorkArea(Native& native)
{
    // A window manager tells the frame's size a moment after the window
    // shows; a window it has not framed after a few reports has no frame,
    // and one fitted once is the person's to move from then on.
    if (native.fitted || native.style.kind == WindowStyle::Kind::PopUp || !native.shown ||
        ++native.fitTries > 4)
        return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(native.window, &top, &left, &bottom, &right) != 0)
        return;
    if (top == 0 && left == 0 && bottom == 0 && right == 0 && WindowManagerRuns(x11))
        return;
    native.fitted = true;
    SDL_Rect work{};
    if (SDL_GetDisplayUsableBounds(0, &work) != 0 || work.w <= left + right ||
        work.h <= top + bottom)
        return;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(native.window, &x, &y);
    SDL_GetWindowSize(native.window, &w, &h);
    int width = std::min(w, work.w - left - right);
    int height = std::min(h, work.h - top - bottom);
    int fitX = std::clamp(x, work.x + left, work.x + work.w - right - width);
    int fitY = std::clamp(y, work.y + top, work.y + work.h - bottom - height);
    if (width != w || height != h)
        SDL_SetWindowSize(native.window, width, height);
    if (fitX != x || fitY != y)
        SDL_SetWindowPosition(native.window, fitX, fitY);
}

void Sdl::ReportPlacement(Native& native)
{
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(native.window, &x, &y);
    SDL_GetWindowSize(native.window, &w, &h);
    BRect frame(float(x / scale), float(y / scale), float(x / scale + w / scale - 1),
                float(y / scale + h / scale - 1));
    if (!native.style.resizable) {
        frame.right = frame.left + native.placed.Width();
        frame.bottom = frame.top + native.placed.Height();
    }
    native.placed = frame;
    BRect known;
    {
        std::lock_guard guard(nativeLock);
        known = native.frame;
    }
    if (frame != known && native.hasFraming) {
        model.WithClient(native.id, [&](WindowClient* client) {
            if (auto* framing = dynamic_cast<WindowFraming*>(client))
                framing->DisplayFrameChanged(frame);
        });
    }
}

void Sdl::HandlePointerMotion(const void* any)
{
    const SDL_Event& event = *static_cast<const SDL_Event*>(any);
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
    model.MovePointer(id, where, Modifiers(uint16(SDL_GetModState())));
}

void Sdl::HandlePointerButton(const void* any)
{
    const SDL_Event& event = *static_cast<const SDL_Event*>(any);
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
        model.PressPointer(id, where, bit, std::max<int32>(1, event.button.clicks), modifiers);
    } else {
        if (!(buttonsDown & bit))
            return;
        buttonsDown &= ~bit;
        // The release is reported when the last button comes up.
        if (buttonsDown == 0) {
            model.ReleasePointer(id, where, modifiers);
            pressWindow = 0;
        }
    }
}

void Sdl::HandleWheel(const void* any)
{
    const SDL_Event& event = *static_cast<const SDL_Event*>(any);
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
    model.WithClient(id, [&](WindowClient* client) {
        if (auto* framing = dynamic_cast<WindowFraming*>(client))
            framing->DisplayWheel(dx, dy, where, modifiers);
    });
}

void Sdl::HandleKeyboard(const void* any)
{
    const SDL_Event& event = *static_cast<const SDL_Event*>(any);
    // Keys go to the active window, whichever window the desktop thinks
    // has the keyboard (without a window manager it may be none).
    int32 id = 0;
    for (auto& info : model.Windows()) {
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
            model.TypeKey(id, key);
            if (textScancode >= 0) {
                keysDown[textScancode] = character;
            } else {
                key.down = false;
                model.TypeKey(id, key);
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
        model.TypeKey(id, key);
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
    model.TypeKey(id, key);
}

} // namespace display

#endif
