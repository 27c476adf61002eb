// The remote control's view of the kits: the window registry, the shared
// answers, the views' records and menus written as JSON, and the
// registration of every command the kits answer.
#include <RemoteView.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

#include <cairo.h>

#include <Automation.h>
#include <Describers.h>
#include <Display.h>
#include <Json.h>
#include <Message.h>
#include <RemoteControl.h>
#include <ScrollBar.h>
#include <View.h>
#include <Window.h>

namespace {

void WriteRecord(display::JsonWriter& out, const vorn::ViewRecord& record)
{
    out.BeginObject();
    out.Key("class").String(record.className);
    out.Key("name").String(record.name);
    out.Key("frame").Frame(record.frame);
    out.Key("shown").Bool(record.shown);
    if (record.label)
        out.Key("label").String(*record.label);
    if (record.text)
        out.Key("text").String(*record.text);
    if (record.value)
        out.Key("value").Int(*record.value);
    if (record.enabled)
        out.Key("enabled").Bool(*record.enabled);
    for (const auto& [key, json] : record.facts)
        out.Key(key).Raw(json);
    if (!record.children.empty()) {
        out.Key("children").BeginArray();
        for (const vorn::ViewRecord& child : record.children)
            WriteRecord(out, child);
        out.EndArray();
    }
    out.EndObject();
}

// A code of four printable characters is written as them, others as a number.
void WriteWhat(display::JsonWriter& out, uint32 what)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char((what >> shift) & 0xff);
        if (c < 0x20 || c > 0x7e) {
            out.Int(int64(what));
            return;
        }
        text += c;
    }
    out.String(text);
}

void WriteMenus(display::JsonWriter& out, const vorn::ViewRecord& record)
{
    for (const vorn::MenuDescription& menu : record.actions) {
        out.BeginObject();
        out.Key("label").String(menu.label);
        out.Key("enabled").Bool(menu.enabled);
        out.Key("items").BeginArray();
        for (const vorn::MenuItemDescription& item : menu.items) {
            out.BeginObject();
            if (item.separator) {
                out.Key("separator").Bool(true);
            } else {
                out.Key("label").String(item.label);
                out.Key("enabled").Bool(item.enabled);
                if (item.shortcut)
                    out.Key("shortcut").String(std::string(1, item.shortcut));
                out.Key("what");
                WriteWhat(out, item.what);
            }
            out.EndObject();
        }
        out.EndArray();
        out.EndObject();
    }
    for (const vorn::ViewRecord& child : record.children)
        WriteMenus(out, child);
}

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
// NAME (or the first free "NAME 2", "NAME 3" ...), as a file manager would.
std::string DropCommand(display::Display& screen, const std::vector<std::string>& words)
{
    if (words.size() != 3)
        return vorn::ErrorAnswer("usage: drop DIR NAME");
    auto session = screen.CurrentDrag();
    if (!session)
        return vorn::ErrorAnswer("nothing is being dragged");
    std::string name = words[2];
    std::string failure = session->dropInFolder(words[1], name);
    if (!failure.empty())
        return vorn::ErrorAnswer(failure);
    screen.EndDrag(session);
    std::string path = words[1] + (words[1].back() == '/' ? "" : "/") + name;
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
    RegisterInterfaceDescribers();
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
    display::Automation(screen).WithClient(id, [&](display::WindowClient*) {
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

std::string ViewsJson(const BView& top)
{
    display::JsonWriter out;
    out.BeginArray();
    for (int32 i = 0; i < top.CountChildren(); i++)
        WriteRecord(out, DescribeView(*top.ChildAt(i)));
    out.EndArray();
    return out.Text();
}

std::string MenusJson(const BView& top)
{
    display::JsonWriter out;
    out.BeginArray();
    WriteMenus(out, DescribeView(top));
    out.EndArray();
    return out.Text();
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
