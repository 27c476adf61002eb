// The bridge to the accessibility bus: a thread of its own runs a GLib main
// loop with the desktop's ATK bridge (loaded only when there is a bus to
// speak to), answers the bus from the ATK objects, and turns what the
// windows tell the observer into the events a screen reader hears. The
// windows' threads only queue what changed; they never wait for the bus.
#include <Accessibility.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <atk/atk.h>
#include <glib.h>

#include <AccessEvents.h>
#include <AccessTree.h>
#include <AtkObjects.h>
#include <Looper.h>

namespace vorn::access {

namespace {

struct Event
{
    Change change;
    Handle window;
    const BView* view = nullptr;
    int64 detail = 0;
};

// What the windows told, waiting for the bridge's thread.
class Queue final : public Observer
{
public:
    void Changed(Change change, BWindow* window, BView* view, int64 detail) override
    {
        Handle handle;
        if (!Window(change, window, handle))
            return;
        std::lock_guard guard(lock);
        // A burst of the same change (rows added one by one) is told once.
        if (change != Change::Focus && change != Change::WindowActivated &&
            change != Change::Selection) {
            for (const Event& waiting : events) {
                if (waiting.change == change && waiting.window.key == handle.key &&
                    waiting.view == view)
                    return;
            }
        }
        events.push_back({change, handle, view, detail});
        if (!scheduled) {
            scheduled = true;
            g_idle_add(Deliver, this);
        }
    }

private:
    // The handle of the window, found once and kept until the window goes.
    bool Window(Change change, BWindow* window, Handle& handle)
    {
        std::lock_guard guard(windowsLock);
        auto found = windows.find(window);
        if (found != windows.end()) {
            handle = found->second;
        } else if (!WindowHandle(window, handle)) {
            return false;
        } else {
            windows[window] = handle;
        }
        if (change == Change::WindowGone)
            windows.erase(window);
        return true;
    }

    static gboolean Deliver(gpointer data)
    {
        auto* queue = static_cast<Queue*>(data);
        std::vector<Event> taken;
        {
            std::lock_guard guard(queue->lock);
            taken.swap(queue->events);
            queue->scheduled = false;
        }
        for (const Event& event : taken)
            Tell(event);
        return G_SOURCE_REMOVE;
    }

    static void Tell(const Event& event);

    std::mutex lock;
    std::vector<Event> events;
    bool scheduled = false;
    std::mutex windowsLock;
    std::map<BWindow*, Handle> windows;
};

// The object that has the focus, as last told; a reference is held, so
// that an object forgotten meanwhile is still there to lose the focus.
AtkObject* focused = nullptr;

void SetFocused(AtkObject* object)
{
    if (object)
        g_object_ref(object);
    if (focused)
        g_object_unref(focused);
    focused = object;
}

// Keeps an object for as long as it is used, though a refresh may find its
// node gone and forget it meanwhile.
class Held
{
public:
    explicit Held(AtkObject* object) : object(object)
    {
        if (object)
            g_object_ref(object);
    }
    ~Held()
    {
        if (object)
            g_object_unref(object);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    AtkObject* get() const { return object; }
    explicit operator bool() const { return object != nullptr; }

private:
    AtkObject* object;
};

AtkObject* ExistingView(const Event& event)
{
    return ExistingObject(ViewHandle(event.window, event.view).key);
}

gint IndexAmongWindows(AtkObject* window)
{
    AtkObject* root = RootObject();
    gint count = atk_object_get_n_accessible_children(root);
    for (gint i = 0; i < count; i++) {
        AtkObject* child = atk_object_ref_accessible_child(root, i);
        if (child)
            g_object_unref(child);
        if (child == window)
            return i;
    }
    return -1;
}

void Queue::Tell(const Event& event)
{
    switch (event.change) {
    case Change::WindowShown: {
        Held window(ObjectFor(event.window));
        if (!window)
            return;
        Refresh(window.get());
        if (IsDefunct(window.get()))
            return;
        g_signal_emit_by_name(RootObject(), "children-changed::add",
                              IndexAmongWindows(window.get()), window.get());
        g_signal_emit_by_name(window.get(), "create");
        return;
    }
    case Change::WindowHidden:
    case Change::WindowGone: {
        Held window(ExistingObject(event.window.key));
        if (!window)
            return;
        if (focused && HandleOf(focused)->key.looper == event.window.key.looper)
            SetFocused(nullptr);
        g_signal_emit_by_name(window.get(), "destroy");
        g_signal_emit_by_name(RootObject(), "children-changed::remove", -1, window.get());
        if (event.change == Change::WindowGone)
            ForgetWindow(event.window.key);
        else
            Refresh(window.get());
        return;
    }
    case Change::WindowActivated: {
        Held window(ObjectFor(event.window));
        if (!window)
            return;
        Refresh(window.get());
        if (!IsDefunct(window.get()))
            g_signal_emit_by_name(window.get(), event.detail ? "activate" : "deactivate");
        return;
    }
    case Change::WindowTitle:
        if (AtkObject* window = ExistingObject(event.window.key))
            Refresh(window);
        return;
    case Change::Focus: {
        Held before(focused);
        SetFocused(nullptr);
        if (before) {
            bool had = ToldNode(before.get())->Has(ATK_STATE_FOCUSED);
            Refresh(before.get());
            // Told by the refresh when it saw the focus go, else here.
            if (!had && !IsDefunct(before.get()))
                atk_object_notify_state_change(before.get(), ATK_STATE_FOCUSED, FALSE);
        }
        if (!event.view)
            return;
        Held now(ObjectFor(ViewHandle(event.window, event.view)));
        if (!now)
            return;
        bool had = ToldNode(now.get())->Has(ATK_STATE_FOCUSED);
        Refresh(now.get());
        if (IsDefunct(now.get()))
            return;
        SetFocused(now.get());
        // Told once: by the refresh when it saw the change, else here.
        if (had || !LastNode(now.get())->Has(ATK_STATE_FOCUSED))
            atk_object_notify_state_change(now.get(), ATK_STATE_FOCUSED, TRUE);
        return;
    }
    case Change::Children: {
        AtkObject* parent = event.view ? ExistingView(event) : ExistingObject(event.window.key);
        if (parent)
            RefreshChildren(parent);
        return;
    }
    case Change::State:
    case Change::Name:
        // The view, and what it holds: a menu bar's menus and items.
        if (AtkObject* object = ExistingView(event)) {
            // A view that went is forgotten by its refresh: its parts too.
            NodeKey key = HandleOf(object)->key;
            Refresh(object);
            RefreshParts(key);
        }
        return;
    case Change::Selection: {
        Held view(ObjectFor(ViewHandle(event.window, event.view)));
        if (!view)
            return;
        NodeKey key = HandleOf(view.get())->key;
        if (atk_object_get_role(view.get()) == ATK_ROLE_MENU) {
            // An open menu's highlighted item has the keyboard's focus: an
            // item already met hears it in the refresh, a new one here.
            Handle item = *HandleOf(view.get());
            item.key = {NodeKind::MenuItem, item.key.looper, item.key.view, 0, int32(event.detail)};
            bool met = ExistingObject(item.key) != nullptr;
            RefreshParts(key);
            if (event.detail < 0)
                return;
            Held highlighted(ObjectFor(item));
            if (highlighted && !IsDefunct(highlighted.get())) {
                SetFocused(highlighted.get());
                if (!met)
                    atk_object_notify_state_change(highlighted.get(), ATK_STATE_FOCUSED, TRUE);
            }
            return;
        }
        RefreshParts(key);
        if (IsDefunct(view.get()))
            return;
        g_signal_emit_by_name(view.get(), "selection-changed");
        if (event.detail >= 0) {
            // The row's name cell stands for the row.
            Held cell(ObjectFor(CellHandle(*HandleOf(view.get()), int32(event.detail),
                                           LastNode(view.get())->nameColumn)));
            if (cell) {
                Refresh(cell.get());
                if (!IsDefunct(cell.get()))
                    g_signal_emit_by_name(view.get(), "active-descendant-changed", cell.get());
            }
        }
        return;
    }
    case Change::Rows:
        if (AtkObject* found = ExistingView(event)) {
            Held table(found);
            NodeKey key = HandleOf(table.get())->key;
            Refresh(table.get());
            RefreshParts(key);
            if (!IsDefunct(table.get()))
                g_signal_emit_by_name(table.get(), "model-changed");
        }
        return;
    case Change::Text:
        if (AtkObject* object = ExistingView(event))
            RefreshText(object);
        return;
    case Change::Caret:
        if (AtkObject* object = ExistingView(event))
            RefreshCaret(object);
        return;
    }
}

Queue* theQueue = nullptr;

// ---- AtkUtil: the root, the toolkit and the listeners the bridge adds ----

struct Listener
{
    guint signal;
    gulong hook;
};

std::map<guint, Listener>& Listeners()
{
    static auto* listeners = new std::map<guint, Listener>;
    return *listeners;
}

// "Atk:AtkObject:state-change" or "window:activate": a signal of ATK's
// types, whose every emission the listener hears.
guint AddGlobalListener(GSignalEmissionHook listener, const gchar* eventType)
{
    gchar** parts = g_strsplit(eventType, ":", 3);
    GType type = 0;
    const gchar* signal = nullptr;
    if (parts[0] && parts[1] && strcmp(parts[0], "window") == 0) {
        type = ATK_TYPE_WINDOW;
        signal = parts[1];
    } else if (parts[0] && parts[1] && parts[2]) {
        type = g_type_from_name(parts[1]);
        signal = parts[2];
    }
    guint id = 0;
    if (type) {
        // The signals of a type exist once its class or interface does.
        if (G_TYPE_IS_INTERFACE(type))
            g_type_default_interface_ref(type);
        else
            g_type_class_ref(type);
        guint signalId = g_signal_lookup(signal, type);
        if (signalId) {
            static guint next = 0;
            id = ++next;
            gulong hook = g_signal_add_emission_hook(signalId, 0, listener, nullptr, nullptr);
            Listeners()[id] = {signalId, hook};
        }
    }
    g_strfreev(parts);
    return id;
}

void RemoveGlobalListener(guint id)
{
    auto found = Listeners().find(id);
    if (found == Listeners().end())
        return;
    g_signal_remove_emission_hook(found->second.signal, found->second.hook);
    Listeners().erase(found);
}

AtkObject* GetRoot()
{
    return RootObject();
}

const gchar* ToolkitName()
{
    return "Vorn";
}

const gchar* ToolkitVersion()
{
    return "1.0";
}

void InstallUtil()
{
    auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
    util->add_global_event_listener = AddGlobalListener;
    util->remove_global_event_listener = RemoveGlobalListener;
    util->get_root = GetRoot;
    util->get_toolkit_name = ToolkitName;
    util->get_toolkit_version = ToolkitVersion;
}

// As GTK does: a bus named by the environment, or the user's bus at its
// usual place; NO_AT_BRIDGE=1 keeps the bridge off.
bool DesktopHasBus()
{
    const char* off = getenv("NO_AT_BRIDGE");
    if (off && strcmp(off, "1") == 0)
        return false;
    for (const char* name : {"AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"}) {
        const char* value = getenv(name);
        if (value && *value)
            return true;
    }
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    struct stat info;
    return runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &info) == 0 &&
           S_ISSOCK(info.st_mode);
}

// How long the bridge lets the program's start-up go first.
constexpr bigtime_t kStartUpAhead = 2'000'000;

void RunBridge()
{
    // Loading the bridge and its libraries holds the dynamic loader's lock
    // for milliseconds: the program's start-up, its first window shown and
    // idle, goes first (2.8 ms of 12.6 ms to idle when both went at once).
    WaitForLoopersIdle(kStartUpAhead);
    void* library = dlopen("libatk-bridge-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return;
    using Init = int (*)(int*, char***);
    auto init = reinterpret_cast<Init>(dlsym(library, "atk_bridge_adaptor_init"));
    if (!init)
        return;
    // The default main context is this thread's alone: no other part of
    // the program runs a GLib loop.
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context))
        return;
    InstallUtil();
    if (init(nullptr, nullptr) != 0)
        return;
    theQueue = new Queue;
    SetObserver(theQueue);
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    g_main_loop_run(loop);
}

} // namespace

void Start(const std::string& applicationName)
{
    SetApplicationName(applicationName);
    if (!DesktopHasBus())
        return;
    static std::once_flag started;
    std::call_once(started, [] { std::thread(RunBridge).detach(); });
}

} // namespace vorn::access
