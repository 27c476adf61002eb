// The remote control's view of the kits: the window registry, the shared
// answers and the registration of every command the kits answer.
#include <RemoteView.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

#include <cairo.h>

#include <Display.h>
#include <Json.h>
#include <Message.h>
#include <RemoteControl.h>
#include <ScrollBar.h>
#include <View.h>
#include <Window.h>

namespace {

std::mutex windowsLock;
std::map<int32, BWindow*> windows;

// wheel ID X Y DY [DX]: turns the wheel with the pointer at X, Y of the
// window; the view there gets B_MOUSE_WHEEL_CHANGED.
std::string WheelCommand(display::Display& screen, const std::vector<std::string>& words)
{
    if (words.size() != 5 && words.size() != 6)
        return vorn::ErrorAnswer("usage: wheel ID X Y DY [DX]");
    int32 id;
    if (!vorn::ParseWindowId(words[1], id))
        return vorn::ErrorAnswer("bad window id: " + words[1]);
    float numbers[4] = {0, 0, 0, 0};
    for (size_t i = 2; i < words.size(); i++) {
        char* end = nullptr;
        numbers[i - 2] = strtof(words[i].c_str(), &end);
        if (*end || words[i].empty() || !std::isfinite(numbers[i - 2]))
            return vorn::ErrorAnswer("bad number: " + words[i]);
    }
    BPoint where(numbers[0], numbers[1]);
    status_t status = vorn::CallWithWindowLocked(screen, id, [&](BWindow* window) {
        BView* view = window->FindView(where);
        if (!view)
            return;
        BMessage message(B_MOUSE_WHEEL_CHANGED);
        message.AddFloat("be:wheel_delta_y", numbers[2]);
        message.AddFloat("be:wheel_delta_x", numbers[3]);
        message.AddPoint("where", view->ConvertFromScreen(window->ConvertToScreen(where)));
        window->PostMessage(&message, view);
    });
    if (status == B_NAME_NOT_FOUND)
        return vorn::ErrorAnswer("no window " + words[1] + " with a scrolling view");
    if (status == B_BUSY)
        return vorn::ErrorAnswer("busy");
    return "{\"ok\": true}";
}

// drag [PATH]: the drag under way, its image written to PATH as PNG.
std::string DragCommand(display::Display& screen, const std::vector<std::string>& words)
{
    if (words.size() > 2)
        return vorn::ErrorAnswer("usage: drag [PATH]");
    auto session = screen.CurrentDrag();
    if (!session)
        return "{\"drag\": null}";
    if (words.size() == 2) {
        if (!session->image)
            return vorn::ErrorAnswer("the drag has no image");
        if (cairo_surface_write_to_png(session->image, words[1].c_str()) != CAIRO_STATUS_SUCCESS)
            return vorn::ErrorAnswer("cannot write " + words[1]);
    }
    display::JsonWriter out;
    out.BeginObject().Key("drag").Raw(session->description);
    out.Key("window").Int(session->window);
    if (session->image) {
        out.Key("image").BeginArray();
        out.Int(cairo_image_surface_get_width(session->image));
        out.Int(cairo_image_surface_get_height(session->image));
        out.EndArray();
    }
    out.Key("hotspot").BeginArray().Number(session->hotSpot.x).Number(session->hotSpot.y);
    out.EndArray().EndObject();
    return out.Text();
}

// drop DIR NAME: drops the drag under way into the folder DIR as the file
// NAME, as a file manager would.
std::string DropCommand(display::Display& screen, const std::vector<std::string>& words)
{
    if (words.size() != 3)
        return vorn::ErrorAnswer("usage: drop DIR NAME");
    auto session = screen.CurrentDrag();
    if (!session)
        return vorn::ErrorAnswer("nothing is being dragged");
    std::string failure = session->dropInFolder(words[1], words[2]);
    if (!failure.empty())
        return vorn::ErrorAnswer(failure);
    screen.EndDrag(session);
    std::string path = words[1] + (words[1].back() == '/' ? "" : "/") + words[2];
    display::JsonWriter out;
    out.BeginObject().Key("ok").Bool(true).Key("path").String(path).EndObject();
    return out.Text();
}

// clipboard: the text the screen's clipboard holds.
std::string ClipboardCommand(display::Display& screen, const std::vector<std::string>& words)
{
    if (words.size() != 1)
        return vorn::ErrorAnswer("usage: clipboard");
    display::JsonWriter out;
    out.BeginObject().Key("clipboard").String(screen.Clipboard()).EndObject();
    return out.Text();
}

} // namespace

namespace vorn {

void RegisterRemoteViews()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        display::RegisterCommand("wheel", WheelCommand);
        display::RegisterCommand("drag", DragCommand);
        display::RegisterCommand("drop", DropCommand);
        display::RegisterCommand("clipboard", ClipboardCommand);
    });
}

void NoteWindow(BWindow* window)
{
    if (!window)
        return;
    std::lock_guard guard(windowsLock);
    windows[window->ScreenId()] = window;
}

status_t CallWithWindowLocked(display::Display& screen, int32 id,
                              const std::function<void(BWindow*)>& call)
{
    status_t status = B_NAME_NOT_FOUND;
    // While the screen calls back, the window's client stays valid: the
    // window removes itself from the screen before it goes away.
    screen.WithClient(id, [&](display::WindowClient*) {
        BWindow* window = nullptr;
        {
            std::lock_guard guard(windowsLock);
            auto found = windows.find(id);
            if (found != windows.end())
                window = found->second;
        }
        if (!window)
            return;
        if (window->LockWithTimeout(display::kLockTimeout) != B_OK) {
            status = B_BUSY;
            return;
        }
        call(window);
        window->Unlock();
        status = B_OK;
    });
    return status;
}

void RegisterCommand(const std::string& name, WindowCommand handler)
{
    display::RegisterCommand(name, std::move(handler));
}

std::string ErrorAnswer(const std::string& text)
{
    return display::Error(text);
}

bool ParseWindowId(const std::string& word, int32& id)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    long value = strtol(word.c_str(), &end, 10);
    if (*end)
        return false;
    id = int32(value);
    return true;
}

} // namespace vorn
