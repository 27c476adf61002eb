// The windows and views as an assistive technology reads them: a key for
// each thing a person can meet (the application, a window, a view, a menu
// of a menu bar and its items, a cell of a list, an alert's text) and what
// the kits tell of it now, read with its window locked. Nothing here knows
// ATK's objects or the bus; it knows ATK's roles and states only as the
// words both sides share.
#pragma once

#include <compare>
#include <memory>
#include <string>
#include <vector>

#include <atk/atk.h>

#include <Rect.h>
#include <SupportDefs.h>

class BView;
class BWindow;

namespace vorn {
struct LooperState;
}

namespace vorn::access {

enum class NodeKind : uint8
{
    Application,
    Window,
    View,
    // A menu of a menu bar: first is its index.
    Menu,
    // An item: first is its menu's index in the view's menus, second the
    // item's index in it.
    MenuItem,
    // A cell of a list: first is the shown row, second the column from the
    // left.
    Cell,
    // The text of an alert, a label of its own beside the alert's buttons.
    AlertText,
    // A column's heading of a list: first is the column from the left.
    Header
};

struct NodeKey
{
    NodeKind kind = NodeKind::Application;
    // Identity only; the handle keeps the state alive.
    const LooperState* looper = nullptr;
    const BView* view = nullptr;
    int32 first = -1;
    int32 second = -1;

    auto operator<=>(const NodeKey&) const = default;
};

// A key with what it takes to reach its window.
struct Handle
{
    NodeKey key;
    std::shared_ptr<LooperState> looper;
};

// The interfaces a node offers besides the object and the component.
enum Interface : uint32
{
    kAction = 1 << 0,
    kText = 1 << 1,
    kValue = 1 << 2,
    kTable = 1 << 3,
    kSelection = 1 << 4,
    kWindow = 1 << 5
};

struct Node
{
    AtkRole role = ATK_ROLE_UNKNOWN;
    std::string name;
    std::string description;
    // One bit for each AtkStateType.
    uint64 states = 0;
    // On the screen.
    BRect frame;
    Handle parent;
    // Not filled for a table, whose children are its cells.
    std::vector<Handle> children;
    // A label ending in a colon names the view after it: "Author Name:"
    // and its link.
    std::vector<Handle> labelledBy;
    std::vector<Handle> labelFor;
    uint32 interfaces = 0;
    std::vector<std::string> actions;
    // The shortcut of a menu item, as ATK writes key bindings.
    std::string keyBinding;

    double value = 0;
    double minimum = 0;
    double maximum = 0;

    std::string text;
    // In bytes of the text.
    int32 selectionStart = 0;
    int32 selectionEnd = 0;

    int32 rows = 0;
    int32 columns = 0;
    int32 selectedRow = -1;
    // The column of the rows' names, whose cell says whether a row is open.
    int32 nameColumn = 0;
    std::vector<std::string> columnNames;

    bool Has(AtkStateType state) const { return states & (uint64(1) << state); }
    void Set(AtkStateType state, bool on = true)
    {
        if (on)
            states |= uint64(1) << state;
        else
            states &= ~(uint64(1) << state);
    }
};

enum class ReadResult
{
    Done,
    // The window was busy for longer than a reader waits.
    Busy,
    // The thing is no longer there.
    Gone
};

// The application's node has this name.
void SetApplicationName(const std::string& name);

Handle ApplicationHandle();
ReadResult Read(const Handle& handle, Node& node);

// Does the named action as a person would: a click where the pointer
// would click, a menu item chosen as a click on it chooses it.
bool DoAction(const Handle& handle, const std::string& action);
bool GrabFocus(const Handle& handle);
bool SetValue(const Handle& handle, double value);
// In bytes of the text.
bool SetTextSelection(const Handle& handle, int32 start, int32 end);

// The handle of a window's node, when the window is one the kits know.
bool WindowHandle(BWindow* window, Handle& handle);
Handle ViewHandle(const Handle& window, const BView* view);
Handle CellHandle(const Handle& table, int32 row, int32 column);
Handle HeaderHandle(const Handle& table, int32 column);

} // namespace vorn::access
