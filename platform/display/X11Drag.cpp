// XDND drags out of the program, with direct save.
#include <X11Drag.h>

#include <chrono>
#include <cstring>

#include <poll.h>
#include <unistd.h>

#ifdef VORN_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#endif

namespace display {

std::string LocalPathOfUri(const std::string& uri)
{
    const std::string scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0)
        return std::string();
    size_t slash = uri.find('/', scheme.size());
    if (slash == std::string::npos)
        return std::string();
    std::string host = uri.substr(scheme.size(), slash - scheme.size());
    if (!host.empty() && host != "localhost") {
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) != 0 || host != name)
            return std::string();
    }
    std::string path;
    for (size_t i = slash; i < uri.size(); i++) {
        char c = uri[i];
        if (c == '%') {
            if (i + 2 >= uri.size() || !isxdigit(uint8_t(uri[i + 1])) ||
                !isxdigit(uint8_t(uri[i + 2])))
                return std::string();
            c = char(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        // A path holds no zero byte and an address no line end.
        if (c == 0 || c == '\r' || c == '\n')
            return std::string();
        path += c;
    }
    return path;
}

#ifdef VORN_HAVE_X11

namespace {

constexpr long kVersion = 5;
// How long the target may take to finish after the drop.
constexpr auto kFinishTimeout = std::chrono::seconds(5);

struct Atoms
{
    explicit Atoms(::Display* x)
    {
        auto atom = [x](const char* name) { return XInternAtom(x, name, False); };
        aware = atom("XdndAware");
        proxy = atom("XdndProxy");
        selection = atom("XdndSelection");
        enter = atom("XdndEnter");
        position = atom("XdndPosition");
        status = atom("XdndStatus");
        leave = atom("XdndLeave");
        drop = atom("XdndDrop");
        finished = atom("XdndFinished");
        actionCopy = atom("XdndActionCopy");
        typeList = atom("XdndTypeList");
        directSave = atom("XdndDirectSave0");
        uriList = atom("text/uri-list");
        plain = atom("text/plain");
        plainUtf8 = atom("text/plain;charset=utf-8");
        utf8 = atom("UTF8_STRING");
        targets = atom("TARGETS");
    }

    Atom aware, proxy, selection, enter, position, status, leave, drop, finished, actionCopy,
        typeList, directSave, uriList, plain, plainUtf8, utf8, targets;
};

// The XDND version a window speaks, 0 for none.
long AwareVersion(::Display* x, const Atoms& atoms, ::Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long version = 0;
    if (XGetWindowProperty(x, window, atoms.aware, 0, 1, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (type == XA_ATOM && format == 32 && count == 1)
            version = long(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return version;
}

::Window ProxyOf(::Display* x, const Atoms& atoms, ::Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window proxy = None;
    if (XGetWindowProperty(x, window, atoms.proxy, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (type == XA_WINDOW && format == 32 && count == 1)
            proxy = ::Window(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return proxy;
}

// The innermost XDND-aware window under the pointer (through window-manager
// frames), or None.
::Window TargetAt(::Display* x, const Atoms& atoms, int rootX, int rootY, long& version)
{
    ::Window root = DefaultRootWindow(x);
    ::Window window = root;
    for (int depth = 0; depth < 32; depth++) {
        if (window != root) {
            version = AwareVersion(x, atoms, window);
            if (version >= 3)
                return window;
        }
        int localX = 0, localY = 0;
        ::Window child = None;
        if (!XTranslateCoordinates(x, root, window, rootX, rootY, &localX, &localY, &child) ||
            child == None)
            return None;
        window = child;
    }
    return None;
}

std::string ReadProperty(::Display* x, ::Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(x, window, property, 0, 4096, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        if (format == 8)
            value.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return value;
}

class Drag
{
public:
    Drag(::Display* x, ::Window source, const std::vector<unsigned long>& own,
         const DesktopDragOffer& offer)
        : x(x), atoms(x), source(source), own(own), offer(offer)
    {
        if (!offer.fileName.empty())
            types.push_back(atoms.directSave);
        if (!offer.uri.empty())
            types.push_back(atoms.uriList);
        types.push_back(atoms.plainUtf8);
        types.push_back(atoms.utf8);
        types.push_back(atoms.plain);
    }

    DesktopDragEnd Run(const std::function<void()>& idle, std::string& detail)
    {
        XChangeProperty(x, source, atoms.typeList, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(types.data()), int(types.size()));
        if (!offer.fileName.empty()) {
            XChangeProperty(x, source, atoms.directSave, atoms.plain, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offer.fileName.data()),
                            int(offer.fileName.size()));
        }
        Cursor cursor = XCreateFontCursor(x, XC_hand2);
        int grabbed =
            XGrabPointer(x, source, False, ButtonReleaseMask | PointerMotionMask | ButtonMotionMask,
                         GrabModeAsync, GrabModeAsync, None, cursor, CurrentTime);
        if (grabbed != GrabSuccess) {
            XFreeCursor(x, cursor);
            detail = "the pointer could not be grabbed";
            return DesktopDragEnd::Failed;
        }
        XSetSelectionOwner(x, atoms.selection, source, CurrentTime);

        DesktopDragEnd end = Loop(idle, detail);

        XUngrabPointer(x, CurrentTime);
        XFreeCursor(x, cursor);
        XDeleteProperty(x, source, atoms.typeList);
        XDeleteProperty(x, source, atoms.directSave);
        if (XGetSelectionOwner(x, atoms.selection) == source)
            XSetSelectionOwner(x, atoms.selection, None, CurrentTime);
        // What others should see still: the release last, so the window
        // that started the drag ends its press.
        if (haveRelease)
            XPutBackEvent(x, &release);
        for (auto at = deferred.rbegin(); at != deferred.rend(); ++at)
            XPutBackEvent(x, &*at);
        XFlush(x);
        return end;
    }

private:
    DesktopDragEnd Loop(const std::function<void()>& idle, std::string& detail)
    {
        // After the release: waiting for the target's last status (released),
        // then for the end of the drop (dropped); both are bounded.
        bool released = false;
        bool dropped = false;
        auto deadline = std::chrono::steady_clock::now();
        auto decide = [&]() -> bool {
            if (!accepted) {
                Send(atoms.leave, 0, 0, 0, 0);
                return false;
            }
            Send(atoms.drop, 0, long(time), 0, 0);
            dropped = true;
            deadline = std::chrono::steady_clock::now() + kFinishTimeout;
            return true;
        };
        for (;;) {
            if (released && std::chrono::steady_clock::now() > deadline) {
                if (!dropped)
                    Send(atoms.leave, 0, 0, 0, 0);
                detail = "the drop target did not answer";
                return DesktopDragEnd::Failed;
            }
            if (!XPending(x)) {
                if (idle)
                    idle();
                pollfd wait{ConnectionNumber(x), POLLIN, 0};
                poll(&wait, 1, 20);
                continue;
            }
            XEvent event;
            XNextEvent(x, &event);
            switch (event.type) {
            case MotionNotify:
                if (!released) {
                    time = event.xmotion.time;
                    Moved(event.xmotion.x_root, event.xmotion.y_root);
                }
                break;
            case ButtonRelease:
                if (released)
                    break;
                release = event;
                haveRelease = true;
                time = event.xbutton.time;
                if (event.xbutton.x_root != pointerX || event.xbutton.y_root != pointerY)
                    Moved(event.xbutton.x_root, event.xbutton.y_root);
                if (!target)
                    return DesktopDragEnd::Nowhere;
                released = true;
                deadline = std::chrono::steady_clock::now() + kFinishTimeout;
                if (!waitingStatus && !decide())
                    return DesktopDragEnd::Refused;
                break;
            case ClientMessage:
                if (event.xclient.message_type == atoms.status &&
                    ::Window(event.xclient.data.l[0]) == target) {
                    waitingStatus = false;
                    accepted = (event.xclient.data.l[1] & 1) != 0;
                    if (released && !dropped) {
                        if (!decide())
                            return DesktopDragEnd::Refused;
                    } else if (pendingMove && !released) {
                        pendingMove = false;
                        SendPosition();
                    }
                } else if (event.xclient.message_type == atoms.finished &&
                           ::Window(event.xclient.data.l[0]) == target && dropped) {
                    if (saved) {
                        detail = savedPath;
                        return DesktopDragEnd::Saved;
                    }
                    if (!saveFailure.empty()) {
                        detail = saveFailure;
                        return DesktopDragEnd::Failed;
                    }
                    return delivered ? DesktopDragEnd::Delivered : DesktopDragEnd::Refused;
                } else {
                    deferred.push_back(event);
                }
                break;
            case SelectionRequest:
                if (event.xselectionrequest.selection == atoms.selection &&
                    event.xselectionrequest.owner == source)
                    Answer(event.xselectionrequest);
                else
                    deferred.push_back(event);
                break;
            case SelectionClear:
                if (event.xselectionclear.selection != atoms.selection)
                    deferred.push_back(event);
                break;
            default:
                deferred.push_back(event);
            }
        }
    }

    bool Own(::Window window) const
    {
        for (unsigned long mine : own) {
            if (mine == window)
                return true;
        }
        return false;
    }

    void Moved(int rootX, int rootY)
    {
        pointerX = rootX;
        pointerY = rootY;
        long version = 0;
        ::Window under = TargetAt(x, atoms, rootX, rootY, version);
        if (under != None && Own(under))
            under = None;
        if (under != target) {
            if (target)
                Send(atoms.leave, 0, 0, 0, 0);
            target = under;
            accepted = false;
            waitingStatus = false;
            pendingMove = false;
            if (!target)
                return;
            targetVersion = std::min(version, kVersion);
            proxy = ProxyOf(x, atoms, target);
            Send(atoms.enter, (targetVersion << 24) | (types.size() > 3 ? 1 : 0), long(types[0]),
                 types.size() > 1 ? long(types[1]) : 0, types.size() > 2 ? long(types[2]) : 0);
        }
        if (waitingStatus)
            pendingMove = true;
        else
            SendPosition();
    }

    void SendPosition()
    {
        Send(atoms.position, 0, (long(pointerX) << 16) | (long(pointerY) & 0xffff), long(time),
             long(atoms.actionCopy));
        waitingStatus = true;
    }

    void Send(Atom type, long l1, long l2, long l3, long l4)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(source);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(x, proxy != None ? proxy : target, False, NoEventMask, &event);
        XFlush(x);
    }

    void Answer(const XSelectionRequestEvent& request)
    {
        Atom property = request.property != None ? request.property : request.target;
        bool answered = true;
        if (request.target == atoms.targets) {
            std::vector<Atom> all = types;
            all.push_back(atoms.targets);
            XChangeProperty(x, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(all.data()), int(all.size()));
        } else if (request.target == atoms.directSave && !offer.fileName.empty()) {
            // The folder's address, which the file manager put on our window.
            std::string uri = ReadProperty(x, source, atoms.directSave);
            std::string path = LocalPathOfUri(uri);
            std::string result = "E";
            size_t slash = path.rfind('/');
            if (path.empty() || path[0] != '/' || slash == std::string::npos) {
                saveFailure = "the folder's address is no local file: " + uri;
            } else {
                std::string directory = slash == 0 ? "/" : path.substr(0, slash);
                std::string name = path.substr(slash + 1);
                std::string failure = offer.save ? offer.save(directory, name) : "nothing to save";
                if (failure.empty()) {
                    result = "S";
                    saved = true;
                    savedPath = path;
                } else {
                    saveFailure = failure;
                }
            }
            XChangeProperty(x, request.requestor, property, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(result.data()), 1);
        } else if (request.target == atoms.uriList && !offer.uri.empty()) {
            std::string list = offer.uri + "\r\n";
            XChangeProperty(x, request.requestor, property, atoms.uriList, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
            delivered = true;
        } else if (request.target == atoms.plainUtf8 || request.target == atoms.utf8 ||
                   request.target == atoms.plain || request.target == XA_STRING) {
            XChangeProperty(x, request.requestor, property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offer.text.data()),
                            int(offer.text.size()));
            delivered = true;
        } else {
            answered = false;
        }
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.property = answered ? property : None;
        reply.xselection.time = request.time;
        XSendEvent(x, request.requestor, False, NoEventMask, &reply);
        XFlush(x);
    }

    ::Display* x;
    Atoms atoms;
    ::Window source;
    const std::vector<unsigned long>& own;
    const DesktopDragOffer& offer;
    std::vector<Atom> types;

    ::Window target = None;
    ::Window proxy = None;
    long targetVersion = 0;
    bool accepted = false;
    bool waitingStatus = false;
    bool pendingMove = false;
    int pointerX = -1;
    int pointerY = -1;
    Time time = CurrentTime;

    bool saved = false;
    bool delivered = false;
    std::string savedPath;
    std::string saveFailure;

    XEvent release{};
    bool haveRelease = false;
    std::vector<XEvent> deferred;
};

} // namespace

DesktopDragEnd RunXdndDrag(void* display, unsigned long source,
                           const std::vector<unsigned long>& own, const DesktopDragOffer& offer,
                           const std::function<void()>& idle, std::string& detail)
{
    Drag drag(static_cast<::Display*>(display), ::Window(source), own, offer);
    return drag.Run(idle, detail);
}

#else

DesktopDragEnd RunXdndDrag(void*, unsigned long, const std::vector<unsigned long>&,
                           const DesktopDragOffer&, const std::function<void()>&,
                           std::string& detail)
{
    detail = "built without X11";
    return DesktopDragEnd::Failed;
}

#endif

} // namespace display
