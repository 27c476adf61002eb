// What a view is, as tests and assistive technologies read it: its role,
// name, frame and state, what it shows, its children, and the menus whose
// items it can choose as a click would. Each class of views fills in its
// part through the describer registered for it (Describers.h); the remote
// control writes its JSON from the record, and any other reader reads the
// same record.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <Rect.h>
#include <SupportDefs.h>

namespace vorn {

// What kind of thing a view is to a person using it.
enum class ViewRole
{
    Panel,
    Label,
    Text,
    PushButton,
    CheckBox,
    Control,
    ScrollBar,
    ScrollPane,
    List,
    Table,
    MenuBar,
    Menu,
    Alert,
    Link
};

struct MenuItemDescription
{
    std::string label;
    bool enabled = true;
    // The shortcut character, 0 for none (the command key is implied).
    char shortcut = 0;
    uint32 what = 0;
    bool separator = false;
    // The item the pointer or the keys are on in an open menu.
    bool highlighted = false;
};

struct MenuDescription
{
    std::string label;
    bool enabled = true;
    std::vector<MenuItemDescription> items;
};

struct ViewRecord
{
    ViewRole role = ViewRole::Panel;
    // The view's own most derived class, without namespaces ("URLView").
    std::string className;
    std::string name;
    // In the parent's coordinates, as Frame() gives it.
    BRect frame;
    // False when the view or one of its parents is hidden.
    bool shown = false;
    std::optional<std::string> label;
    std::optional<std::string> text;
    std::optional<int64> value;
    std::optional<bool> enabled;
    // What only this class of views has (a scroll bar's range, a text
    // view's selection), by key in the order they were added, each value
    // as JSON text.
    std::vector<std::pair<std::string, std::string>> facts;
    std::vector<ViewRecord> children;
    // The menus whose items the view chooses as a click on them would.
    std::vector<MenuDescription> actions;
    // Where a click does what the view is for, in its own coordinates
    // (a link's text); unset, anywhere in its bounds.
    std::optional<BRect> clickArea;

    // A fact added twice keeps its first place and takes the new value.
    void AddJson(const std::string& key, const std::string& json);
    void AddBool(const std::string& key, bool value);
    void AddNumber(const std::string& key, int64 value);
    void AddString(const std::string& key, const std::string& value);
    // The fact's JSON text, or "" when the record has none of that key.
    std::string Fact(const std::string& key) const;
};

} // namespace vorn
