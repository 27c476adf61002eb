// Descriptions of views and menus for the remote control, as JSON.
#include <ViewDescription.h>

#include <Json.h>

namespace vorn {

void ViewDescription::SetJson(const std::string& key, const std::string& json)
{
    for (auto& entry : entries) {
        if (entry.first == key) {
            entry.second = json;
            return;
        }
    }
    entries.emplace_back(key, json);
}

void ViewDescription::SetString(const std::string& key, const char* value)
{
    SetJson(key, display::JsonQuote(value ? value : ""));
}

void ViewDescription::SetEnabled(bool enabled)
{
    SetJson("enabled", enabled ? "true" : "false");
}

void ViewDescription::SetLabel(const char* label)
{
    SetString("label", label);
}

void ViewDescription::SetText(const char* text)
{
    SetString("text", text);
}

void ViewDescription::SetValue(int32 value)
{
    SetJson("value", std::to_string(value));
}

namespace {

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

} // namespace

std::string MenuListDescription::Json() const
{
    display::JsonWriter out;
    out.BeginArray();
    for (auto& menu : menus) {
        out.BeginObject();
        out.Key("label").String(menu.label);
        out.Key("enabled").Bool(menu.enabled);
        out.Key("items").BeginArray();
        for (auto& item : menu.items) {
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
    out.EndArray();
    return out.Text();
}

} // namespace vorn
