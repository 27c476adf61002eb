// XDND drags out of the program, with direct save.
#include <X11Drag.h>

#include <FileUri.h>

#include <algorithm>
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

#ifdef VORN_HAVE_X11

namespace {

// Carries one drag from the program's window to a window of another X client. RunXdndDrag builds a
// Drag, whose Run publishes the offer as properties on the source window, grabs the pointer, takes
// the drag selection and hands over to Loop. There pointer motion goes through Moved, which picks
// the target and talks to it, while the target's status messages pace the positions and settle
// whether a drop is sent. Answer serves the data requests and leaves behind the results from which
// Loop reports the end. Events that are not the drag's own are kept and put back on the queue
// after the grab.
constexpr long kVersion = 5;
// How long the target may stay silent after the release: no status, no
// request for the data, no change of our window's properties and no new
// window of its own (a question or an error it shows about the drop).
constexpr auto kSilenceTimeout = std::chrono::seconds(5);
// How often the target's windows are looked at while the drop goes on.
constexpr auto kLookInterval = std::chrono::milliseconds(100);

// The atoms are interned once for a drag and then compared by number throughout.
struct Atoms
{
    explicit Atoms(::Display* x)
    {
        // False makes the server create an atom nobody has named yet, so a missing name does not
        // come back as None and match an empty field.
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
        process = atom("_NET_WM_PID");
    }

    Atom aware, proxy, selection, enter, position, status, leave, drop, finished, actionCopy,
        typeList, directSave, uriList, plain, plainUtf8, utf8, targets, process;
};

// The XDND version a window speaks, 0 for none.
long AwareVersion(::Display* x, const Atoms& atoms, ::Window window)
{
    // Length 1 asks for a single 32-bit unit. The version is a plain number although the
    // property's type is ATOM.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long version = 0;
    if (XGetWindowProperty(x, window, atoms.aware, 0, 1, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        // A property of another type still counts as Success but brings no items, so type, format
        // and count are checked before the data is read. Xlib hands out format 32 items as longs,
        // even where a long has 64 bits, hence the cast.
        if (type == XA_ATOM && format == 32 && count == 1)
            version = long(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return version;
}

::Window ProxyOf(::Display* x, const Atoms& atoms, ::Window window)
{
    // The window that wants the messages in place of the target; None where the target names no
    // other, and Send then addresses the target itself.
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

// The process that shows the window or the nearest of its ancestors that
// says (_NET_WM_PID); 0 for none.
long ProcessOf(::Display* x, const Atoms& atoms, ::Window window)
{
    ::Window root = DefaultRootWindow(x);
    // Climbs from the window through its parents and stops below the root. The limit of 32 levels
    // bounds the number of round trips to the server.
    for (int depth = 0; depth < 32 && window != None && window != root; depth++) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long process = 0;
        if (XGetWindowProperty(x, window, atoms.process, 0, 1, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success &&
            data) {
            // The process number stays 0 when the property is missing or malformed, which sends
            // the climb on to the parent.
            if (type == XA_CARDINAL && format == 32 && count == 1)
                process = long(*reinterpret_cast<unsigned long*>(data));
            XFree(data);
        }
        if (process > 0)
            return process;
        ::Window parent = None, *children = nullptr;
        unsigned int number = 0;
        if (!XQueryTree(x, window, &root, &parent, &children, &number))
            return 0;
        // Only the parent is wanted, but Xlib allocates the list of children as well and the
        // caller has to free it.
        if (children)
            XFree(children);
        window = parent;
    }
    return 0;
}

// The shown top-level windows of a process that a person can see, inside
// window-manager frames or not.
std::vector<::Window> ShownWindowsOf(::Display* x, const Atoms& atoms, long process)
{
    // A process of 0 means unknown. Without this early return it would equal the 0 that ProcessOf
    // gives for windows that name no process, and all of those would be listed.
    std::vector<::Window> shown;
    if (process <= 0)
        return shown;
    // Toolkits map input-only windows of a pixel for their own purposes
    // (grabs, selections): those ask nothing.
    auto look = [&](::Window window) {
        // IsViewable also requires that the ancestors are mapped, so a window inside a hidden
        // frame does not count.
        XWindowAttributes attributes;
        if (XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable &&
            attributes.c_class == InputOutput && attributes.width > 1 && attributes.height > 1 &&
            ProcessOf(x, atoms, window) == process)
            shown.push_back(window);
    };
    ::Window root = DefaultRootWindow(x), parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, root, &root, &parent, &children, &count))
        return shown;
    for (unsigned int i = 0; i < count; i++) {
        ::Window* inner = nullptr;
        unsigned int innerCount = 0;
        // A top-level window with children is taken for a frame and its children are looked at
        // instead, one level down. A child that names no process still matches through its parent,
        // because ProcessOf climbs. A window without children is looked at itself.
        if (XQueryTree(x, children[i], &root, &parent, &inner, &innerCount) && innerCount > 0) {
            for (unsigned int j = 0; j < innerCount; j++)
                look(inner[j]);
        } else {
            look(children[i]);
        }
        if (inner)
            XFree(inner);
    }
    if (children)
        XFree(children);
    return shown;
}

// The innermost XDND-aware window under the pointer (through window-manager
// frames), or None.
::Window TargetAt(::Display* x, const Atoms& atoms, int rootX, int rootY, long& version)
{
    ::Window root = DefaultRootWindow(x);
    ::Window window = root;
    // Walks down from the root along the child under the pointer. The first window that speaks
    // version 3 or later ends the walk, so windows deeper inside it are not asked.
    for (int depth = 0; depth < 32; depth++) {
        if (window != root) {
            // The caller's version is overwritten at each level and means something only when a
            // window is returned.
            version = AwareVersion(x, atoms, window);
            if (version >= 3)
                return window;
        }
        int localX = 0, localY = 0;
        ::Window child = None;
        // The call answers which child of the window holds the point. No child means the pointer
        // is over a window without an aware ancestor, or over the bare root.
        if (!XTranslateCoordinates(x, root, window, rootX, rootY, &localX, &localY, &child) ||
            child == None)
            return None;
        window = child;
    }
    return None;
}

// Gives the bytes of a text property, or an empty string when it is missing, unreadable or not in
// 8-bit format. The length of 4096 counts 32-bit units, so at most 16384 bytes are read and the
// rest is left out.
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
    // The types stand in order of preference, since the first three travel in the enter message
    // itself. The text forms are added unconditionally, so types[0] exists even for an offer
    // without file or address.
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
        // Has to be in place before Loop sends the first enter message: a target told of more than
        // three types reads the full list from here.
        XChangeProperty(x, source, atoms.typeList, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(types.data()), int(types.size()));
        // Starts out as the suggested file name. The file manager later replaces it with the full
        // address, which Answer reads back from the same property.
        if (!offer.fileName.empty()) {
            XChangeProperty(x, source, atoms.directSave, atoms.plain, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offer.fileName.data()),
                            int(offer.fileName.size()));
        }
        Cursor cursor = XCreateFontCursor(x, XC_hand2);
        // With owner_events False the motion and the release are reported to the source window
        // even while the pointer is over other programs.
        int grabbed =
            XGrabPointer(x, source, False, ButtonReleaseMask | PointerMotionMask | ButtonMotionMask,
                         GrabModeAsync, GrabModeAsync, None, cursor, CurrentTime);
        if (grabbed != GrabSuccess) {
            XFreeCursor(x, cursor);
            detail = "the pointer could not be grabbed";
            return DesktopDragEnd::Failed;
        }
        // Targets fetch the data by converting this selection, so it must be owned before any of
        // them hears of the drag.
        XSetSelectionOwner(x, atoms.selection, source, CurrentTime);

        DesktopDragEnd end = Loop(idle, detail);

        // Does nothing if Loop has already given the pointer back because the target asked a
        // question.
        XUngrabPointer(x, CurrentTime);
        XFreeCursor(x, cursor);
        XDeleteProperty(x, source, atoms.typeList);
        XDeleteProperty(x, source, atoms.directSave);
        // Given up only while it is still ours; another program may have started a drag meanwhile,
        // and clearing the owner would take the selection from it.
        if (XGetSelectionOwner(x, atoms.selection) == source)
            XSetSelectionOwner(x, atoms.selection, None, CurrentTime);
        // What others should see still: the release after them, so the
        // window that started the drag ends its press, and only then the
        // crossings of a pointer given back early.
        for (auto at = afterRelease.rbegin(); at != afterRelease.rend(); ++at)
            XPutBackEvent(x, &*at);
        // XPutBackEvent puts an event at the head of the queue, so the last one put back is read
        // first. With held events A and B, release R and crossing C, the calls run C, R, B, A and
        // the program reads A, B, R, C.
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
        // then for the end of the drop (dropped). The wait lasts while the
        // target is heard from, and ends when it is silent for a while or
        // gone.
        bool released = false;
        bool dropped = false;
        // Only a starting value: the deadline is tested after the release, and the release moves
        // it on through heard().
        auto deadline = std::chrono::steady_clock::now();
        auto heard = [&] { deadline = std::chrono::steady_clock::now() + kSilenceTimeout; };
        // The target's process and the windows it showed at the drop; one
        // it shows after is about the drop.
        long process = 0;
        std::vector<::Window> shownAtDrop;
        bool asking = false;
        auto looked = std::chrono::steady_clock::now();
        // Acts on the target's last answer. False means it refused and was sent a leave; true
        // means the drop message is out and the wait for its end begins.
        auto decide = [&]() -> bool {
            if (!accepted) {
                Send(atoms.leave, 0, 0, 0, 0);
                return false;
            }
            // The target's windows are counted before it hears of the drop:
            // one it shows for the drop may come up at once.
            process = ProcessOf(x, atoms, target);
            shownAtDrop = ShownWindowsOf(x, atoms, process);
            Send(atoms.drop, 0, long(time), 0, 0);
            dropped = true;
            heard();
            return true;
        };
        for (;;) {
            auto now = std::chrono::steady_clock::now();
            // Each look costs many round trips to the server, so they are spaced out instead of
            // made on every pass.
            if (dropped && now - looked >= kLookInterval) {
                looked = now;
                XWindowAttributes attributes;
                // A target that has gone can send no finished message, so the drag ends here at
                // once and does not sit out the silence.
                if (!XGetWindowAttributes(x, target, &attributes)) {
                    detail = "the drop target is gone";
                    return DesktopDragEnd::Failed;
                }
                for (::Window window : ShownWindowsOf(x, atoms, process)) {
                    if (std::find(shownAtDrop.begin(), shownAtDrop.end(), window) !=
                        shownAtDrop.end())
                        continue;
                    // The target asks the person something: the pointer is
                    // theirs to answer with.
                    if (!asking)
                        XUngrabPointer(x, CurrentTime);
                    // Set so that the pointer is given back just once. The new window is not added
                    // to shownAtDrop, so each look that still finds it moves the deadline on, and
                    // a question may stay open for longer than five seconds.
                    asking = true;
                    heard();
                }
            }
            // Reached in two ways: the status awaited since the release never came, and a leave
            // closes the conversation, or the drop was sent and nothing more was heard.
            if (released && now > deadline) {
                if (!dropped)
                    Send(atoms.leave, 0, 0, 0, 0);
                detail = "the drop target did not answer";
                return DesktopDragEnd::Failed;
            }
            if (!XPending(x)) {
                if (idle)
                    idle();
                // Wakes as soon as the connection has data and after 20 ms at the latest, so idle,
                // the window look and the deadline keep running while X is quiet.
                pollfd wait{ConnectionNumber(x), POLLIN, 0};
                poll(&wait, 1, 20);
                continue;
            }
            XEvent event;
            XNextEvent(x, &event);
            switch (event.type) {
            case MotionNotify:
                // Motion after the release is swallowed: the drop belongs to the point where the
                // button came up.
                if (!released) {
                    time = event.xmotion.time;
                    Moved(event.xmotion.x_root, event.xmotion.y_root);
                }
                break;
            case ButtonRelease:
                // The first release ends the drag, whichever button it is; a later one is dropped.
                if (released)
                    break;
                release = event;
                haveRelease = true;
                time = event.xbutton.time;
                // The release may lie beyond the last motion seen. At an unchanged point no
                // further position is sent, as it would only start another wait for a status.
                if (event.xbutton.x_root != pointerX || event.xbutton.y_root != pointerY)
                    Moved(event.xbutton.x_root, event.xbutton.y_root);
                if (!target)
                    return DesktopDragEnd::Nowhere;
                released = true;
                heard();
                // With a status still outstanding the decision is left to the ClientMessage case
                // below, which calls decide when it arrives.
                if (!waitingStatus && !decide())
                    return DesktopDragEnd::Refused;
                break;
            case ClientMessage:
                // The sender's window is compared with the current target, so a late status from a
                // window the pointer has left does not change the answer.
                if (event.xclient.message_type == atoms.status &&
                    ::Window(event.xclient.data.l[0]) == target) {
                    heard();
                    waitingStatus = false;
                    // Bit 0 of the second word says whether the target would take a drop here.
                    accepted = (event.xclient.data.l[1] & 1) != 0;
                    if (released && !dropped) {
                        if (!decide())
                            return DesktopDragEnd::Refused;
                    } else if (pendingMove && !released) {
                        // Moves made during the wait collapse into one position, sent with the
                        // newest coordinates.
                        pendingMove = false;
                        SendPosition();
                    }
                } else if (event.xclient.message_type == atoms.finished &&
                           ::Window(event.xclient.data.l[0]) == target && dropped) {
                    // What Answer recorded decides the end: a written file comes first, then a
                    // failed save, then data handed over. A target that finishes without having
                    // fetched anything counts as having refused.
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
                // Served before the drop too, since a target may look at the data while the
                // pointer is still over it. Requests for other selections, such as the clipboard,
                // wait for the program.
                if (event.xselectionrequest.selection == atoms.selection &&
                    event.xselectionrequest.owner == source) {
                    heard();
                    Answer(event.xselectionrequest);
                } else {
                    deferred.push_back(event);
                }
                break;
            case SelectionClear:
                if (event.xselectionclear.selection != atoms.selection)
                    deferred.push_back(event);
                break;
            case EnterNotify:
            case LeaveNotify:
                // Those of the pointer given back while the target asks come
                // after the release, as at the end of any drag: the window
                // that started the drag sees its press end first.
                if (event.xcrossing.mode == NotifyUngrab)
                    afterRelease.push_back(event);
                else
                    deferred.push_back(event);
                break;
            case PropertyNotify:
                // A file manager names the folder of a direct save on our
                // window.
                if (event.xproperty.window == source && event.xproperty.atom == atoms.directSave)
                    heard();
                deferred.push_back(event);
                break;
            default:
                deferred.push_back(event);
            }
        }
    }

    // The program's own windows count as no target, so moving onto one sends a leave to the
    // previous target.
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
        // Stored even when no position goes out now, because a pending one is sent later from
        // these fields.
        pointerX = rootX;
        pointerY = rootY;
        long version = 0;
        ::Window under = TargetAt(x, atoms, rootX, rootY, version);
        if (under != None && Own(under))
            under = None;
        if (under != target) {
            // The leave must go out before target and proxy change, since Send takes its address
            // from them.
            if (target)
                Send(atoms.leave, 0, 0, 0, 0);
            target = under;
            accepted = false;
            // A status the old target still owes must not hold back positions for the new one.
            waitingStatus = false;
            pendingMove = false;
            if (!target)
                return;
            // The lower of both versions is spoken: a target of version 4 gets 4, one of version 6
            // gets 5.
            targetVersion = std::min(version, kVersion);
            proxy = ProxyOf(x, atoms, target);
            // The version sits in the top byte and bit 0 says there are more types than fit. An
            // offer with file and address has five types, so at version 5 the word is 0x05000001
            // and the message carries direct save, the address list and the UTF-8 text.
            Send(atoms.enter, (targetVersion << 24) | (types.size() > 3 ? 1 : 0), long(types[0]),
                 types.size() > 1 ? long(types[1]) : 0, types.size() > 2 ? long(types[2]) : 0);
        }
        // At most one position is unanswered at a time, so a slow target is not flooded with every
        // motion.
        if (waitingStatus)
            pendingMove = true;
        else
            SendPosition();
    }

    void SendPosition()
    {
        // Packs x into the upper and y into the lower 16 bits: the point 300, 200 becomes
        // 0x012C00C8. The mask keeps the sign bits of a negative y out of x.
        Send(atoms.position, 0, (long(pointerX) << 16) | (long(pointerY) & 0xffff), long(time),
             long(atoms.actionCopy));
        waitingStatus = true;
    }

    void Send(Atom type, long l1, long l2, long l3, long l4)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        // Names the real target even when the message is sent to its proxy, so the proxy can tell
        // which window is meant.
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
            std::string path = vorn::LocalPathOfUri(uri);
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
                    savedPath = (directory == "/" ? "" : directory) + "/" + name;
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
    // No real point yet: a release without any motion before it differs from -1, so Moved still
    // looks for a target under the pointer.
    int pointerX = -1;
    int pointerY = -1;
    // The server time of the last motion or the release, passed on in the position and drop
    // messages.
    Time time = CurrentTime;

    bool saved = false;
    bool delivered = false;
    std::string savedPath;
    std::string saveFailure;

    XEvent release{};
    bool haveRelease = false;
    // In order of arrival; Run puts them back for the program.
    std::vector<XEvent> deferred;
    std::vector<XEvent> afterRelease;
};

} // namespace

// Blocks until the drag is over, so the references Drag keeps to own and offer stay valid
// throughout.
DesktopDragEnd RunXdndDrag(void* display, unsigned long source,
                           const std::vector<unsigned long>& own, const DesktopDragOffer& offer,
                           const std::function<void()>& idle, std::string& detail)
{
    Drag drag(static_cast<::Display*>(display), ::Window(source), own, offer);
    return drag.Run(idle, detail);
}

#else

// Fails at once, without calling idle or reading the offer.
DesktopDragEnd RunXdndDrag(void*, unsigned long, const std::vector<unsigned long>&,
                           const DesktopDragOffer&, const std::function<void()>&,
                           std::string& detail)
{
    detail = "built without X11";
    return DesktopDragEnd::Failed;
}

#endif

} // namespace display
