// What a view tells the remote control about itself. BView fills in its
// class, name, frame and shown state; a view that has a label, a text, a
// value or an enabled state adds them in its Describe. Menus are described
// the same way by the views that hold them (a menu bar).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <SupportDefs.h>

namespace vorn {

class ViewDescription
{
public:
    void SetEnabled(bool enabled);
    void SetLabel(const char* label);
    void SetText(const char* text);
    void SetValue(int32 value);
    // Any other key, with a value that is already JSON text (for example the
    // rows of a list).
    void SetJson(const std::string& key, const std::string& json);
    // A string value for any other key.
    void SetString(const std::string& key, const char* value);

    // Keys in the order they were set; a key set twice keeps its first place.
    const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries; }

private:
    std::vector<std::pair<std::string, std::string>> entries;
};

struct MenuItemDescription
{
    std::string label;
    bool enabled = true;
    // The shortcut character, 0 for none (the command key is implied).
    char shortcut = 0;
    uint32 what = 0;
    bool separator = false;
};

struct MenuDescription
{
    std::string label;
    bool enabled = true;
    std::vector<MenuItemDescription> items;
};

class MenuListDescription
{
public:
    void AddMenu(const MenuDescription& menu) { menus.push_back(menu); }
    const std::vector<MenuDescription>& Menus() const { return menus; }
    // The menus as a JSON array.
    std::string Json() const;

private:
    std::vector<MenuDescription> menus;
};

} // namespace vorn
