// An XDND drop target on a connection and thread of its own.
#include "DropTarget.h"

#if defined(VORN_HAVE_SDL2) && defined(VORN_HAVE_X11)

#include <chrono>

#include <X11/Xatom.h>

namespace vorn::test {

// If the display can't be opened, x stays null, Ok() turns false and no thread starts; the
// destructor copes with both states.
DropTarget::DropTarget(const XServer& server, const std::string& folder, int questionMs)
    : folder(folder), questionMs(questionMs), x(XOpenDisplay(server.Name().c_str()))
{
    if (!x)
        return;
    window = XCreateSimpleWindow(x, DefaultRootWindow(x), 600, 400, 200, 150, 0, 0, 0xffffff);
    XStoreName(x, window, "Drop Target");
    // Xlib reads format 32 data as an array of longs, so the version sits in an Atom, which is an
    // unsigned long, and not in a 32-bit int.
    Atom version = 5;
    XChangeProperty(x, window, Intern("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&version), 1);
    SetProcess(window);
    XSelectInput(x, window, PropertyChangeMask);
    XMapWindow(x, window);
    // The server has handled the set-up before the thread starts. From then on the thread alone
    // uses the connection, until the destructor has joined it.
    XSync(x, False);
    thread = std::thread([this] { Serve(); });
}

DropTarget::~DropTarget()
{
    // The order matters: Serve() leaves its loop once it sees stop, and the connection may close
    // only after the join, as the thread uses it to the end.
    stop = true;
    if (thread.joinable())
        thread.join();
    if (x)
        XCloseDisplay(x);
}

std::string DropTarget::Result()
{
    std::lock_guard guard(lock);
    return result;
}

std::vector<std::string> DropTarget::Types()
{
    std::lock_guard guard(lock);
    return types;
}

Atom DropTarget::Intern(const char* name)
{
    return XInternAtom(x, name, False);
}

void DropTarget::SetProcess(::Window of)
{
    long process = long(getpid());
    XChangeProperty(x, of, Intern("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&process), 1);
}

// Runs on the serving thread, so no drag message is answered for questionMs; those that arrive
// wait in the connection's queue. The first XSync puts the window up before the sleep begins, the
// second takes it down before the data is asked for.
void DropTarget::Question()
{
    ::Window question =
        XCreateSimpleWindow(x, DefaultRootWindow(x), 300, 300, 160, 60, 0, 0, 0xff0000);
    XStoreName(x, question, "Drop Question");
    SetProcess(question);
    XMapWindow(x, question);
    XSync(x, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(questionMs));
    XDestroyWindow(x, question);
    XSync(x, False);
}

// Gives an empty string for a property that doesn't exist or isn't made of bytes. The length limit
// counts 32-bit units, so at most 65536 * 4 = 262144 bytes are read.
std::string DropTarget::Property(::Window from, Atom property)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(x, from, property, 0, 65536, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        if (format == 8)
            value.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return value;
}

void DropTarget::Reply(::Window to, Atom type, long l1, long l4)
{
    XEvent event{};
    // Clearing the event leaves the data fields not set below at zero.
    event.xclient.type = ClientMessage;
    event.xclient.window = to;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(window);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[4] = l4;
    // With an empty event mask the server delivers the message to the client that created the
    // window, whatever events that client selected.
    XSendEvent(x, to, False, NoEventMask, &event);
    XFlush(x);
}

bool DropTarget::Offered(const char* type)
{
    std::lock_guard guard(lock);
    for (auto& each : types) {
        if (each == type)
            return true;
    }
    return false;
}

// A drag runs through the branches from the bottom half up: XdndEnter notes the source and its
// types, XdndPosition is answered with yes or no, XdndDrop asks for the data, and SelectionNotify
// brings it and ends the drag.
void DropTarget::Serve()
{
    ::Window source = 0;
    while (!stop) {
        // Polling keeps the loop able to see stop; XNextEvent would block on an empty queue and
        // the destructor's join would hang.
        if (!XPending(x)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        XEvent event;
        XNextEvent(x, &event);
        if (event.type == SelectionNotify) {
            // A source that can't convert the selection sends no property. The value is then
            // empty, as it is for empty data, and the drop is reported as not accepted.
            std::string value =
                event.xselection.property ? Property(window, event.xselection.property) : "";
            {
                std::lock_guard guard(lock);
                result = value;
            }
            Reply(source, Intern("XdndFinished"), value.empty() ? 0 : 1,
                  long(Intern("XdndActionCopy")));
            // Set after the result is stored, so a test that sees Finished() can read Result() at
            // once. It is never cleared again.
            finished = true;
            continue;
        }
        if (event.type != ClientMessage)
            continue;
        const long* data = event.xclient.data.l;
        Atom kind = event.xclient.message_type;
        if (kind == Intern("XdndEnter")) {
            source = ::Window(data[0]);
            std::vector<Atom> atoms;
            // The lowest bit says that the source has more than three types and lists them in a
            // property of its window. Otherwise they come in the message itself, in fields 2 to 4,
            // with zero for an unused one.
            if (data[1] & 1) {
                Atom type;
                int format;
                unsigned long count, after;
                unsigned char* list = nullptr;
                XGetWindowProperty(x, source, Intern("XdndTypeList"), 0, 64, False, XA_ATOM, &type,
                                   &format, &count, &after, &list);
                for (unsigned long i = 0; list && i < count; i++)
                    atoms.push_back(reinterpret_cast<Atom*>(list)[i]);
                if (list)
                    XFree(list);
            } else {
                for (int i = 2; i < 5; i++) {
                    if (data[i])
                        atoms.push_back(Atom(data[i]));
                }
            }
            std::lock_guard guard(lock);
            // A new drag replaces the types of the one before. The guard ends with this branch,
            // which matters because Offered() takes the same lock and the mutex is not recursive.
            types.clear();
            for (Atom atom : atoms) {
                char* name = XGetAtomName(x, atom);
                types.push_back(name ? name : "");
                if (name)
                    XFree(name);
            }
        } else if (kind == Intern("XdndPosition")) {
            // An empty folder makes this a text field, which wants UTF8_STRING; a folder wants the
            // direct save. Anything else is refused with a zero flag and no action.
            bool take = folder.empty() ? Offered("UTF8_STRING") : Offered("XdndDirectSave0");
            Reply(::Window(data[0]), Intern("XdndStatus"), take ? 1 : 0,
                  take ? long(Intern("XdndActionCopy")) : 0);
        } else if (kind == Intern("XdndDrop")) {
            // The drop's own time goes into the conversion request, so that it refers to the
            // selection as it was owned at the drop.
            Time time = Time(data[2]);
            if (questionMs > 0)
                Question();
            if (folder.empty()) {
                XConvertSelection(x, Intern("XdndSelection"), Intern("UTF8_STRING"),
                                  Intern("VORN_DROP"), window, time);
            } else {
                // The direct save: the folder and the file name offered.
                std::string name = Property(source, Intern("XdndDirectSave0"));
                std::string uri = "file://" + folder + "/" + name;
                XChangeProperty(x, source, Intern("XdndDirectSave0"), Intern("text/plain"), 8,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(uri.data()),
                                int(uri.size()));
                XConvertSelection(x, Intern("XdndSelection"), Intern("XdndDirectSave0"),
                                  Intern("VORN_DROP"), window, time);
            }
            XFlush(x);
        }
    }
}

} // namespace vorn::test

#endif
