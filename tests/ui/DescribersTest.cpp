// The describers of view classes: the record each class of views gives, a
// subclass described by its nearest registered base, a subclass's own
// describer run after its bases', and a menu bar's menus as the actions
// that choose their items.
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Button.h>
#include <CheckBox.h>
#include <Describers.h>
#include <ListView.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <ScrollBar.h>
#include <StringView.h>
#include <TextView.h>

#include "UiSupport.h"

namespace {

using vorn::ViewRecord;
using vorn::ViewRole;

// Registers nothing: it is described as a button.
class WideButton : public BButton
{
public:
    WideButton(BRect frame) : BButton(frame, "wide", "Wide", nullptr) {}
};

// Registers a describer of its own, which runs after the button's.
class CountingButton : public BButton
{
public:
    CountingButton(BRect frame) : BButton(frame, "counting", "Count", nullptr)
    {
        static std::once_flag registered;
        std::call_once(registered, [] {
            vorn::RegisterDescriber<CountingButton, BButton>(
                {[](const CountingButton& button, ViewRecord& record) {
                    record.AddNumber("count", button.count);
                }});
        });
    }
    int32 count = 7;
};

std::vector<std::string> FactKeys(const ViewRecord& record)
{
    std::vector<std::string> keys;
    for (const auto& fact : record.facts)
        keys.push_back(fact.first);
    return keys;
}

std::string Fact(const ViewRecord& record, const std::string& key)
{
    for (const auto& fact : record.facts) {
        if (fact.first == key)
            return fact.second;
    }
    return "(none)";
}

TEST(Describers, EachClassOfViewsGivesItsRecord)
{
    BWindow* window = new BWindow(BRect(50, 50, 449, 349), "Records", B_TITLED_WINDOW, 0);
    auto* text = new BTextView(BRect(10, 100, 209, 149), "notes", BRect(0, 0, 199, 49),
                               B_FOLLOW_NONE, B_WILL_DRAW);
    auto* check = new BCheckBox(BRect(10, 40, 109, 59), "check", "Check me", nullptr);
    std::vector<BView*> views = {
        new BButton(BRect(10, 10, 89, 34), "press", "Press", nullptr),
        check,
        new BStringView(BRect(10, 70, 109, 89), "label", "A label"),
        text,
        new BScrollBar(BRect(300, 10, 313, 209), "bar", nullptr, 0, 100, B_VERTICAL),
        new BListView(BRect(220, 10, 289, 99), "list"),
        new WideButton(BRect(10, 160, 89, 184)),
        new CountingButton(BRect(100, 160, 189, 184)),
        new BView(BRect(10, 200, 49, 239), "plain", B_FOLLOW_NONE, 0),
    };
    for (BView* view : views)
        window->AddChild(view);
    ASSERT_TRUE(window->Lock());
    text->SetText("two\nlines");
    check->SetValue(B_CONTROL_ON);
    check->SetEnabled(false);

    struct Expected
    {
        const char* className;
        ViewRole role;
        const char* label; // null: none
        const char* text;  // null: none
        bool hasValue;
        int64 value;
        std::vector<std::string> facts;
    } expected[] = {
        {"BButton", ViewRole::PushButton, "Press", nullptr, true, 0, {"focus", "default"}},
        {"BCheckBox", ViewRole::CheckBox, "Check me", nullptr, true, 1, {"focus"}},
        {"BStringView", ViewRole::Label, nullptr, "A label", false, 0, {}},
        {"BTextView",
         ViewRole::Text,
         nullptr,
         "two\nlines",
         false,
         0,
         {"editable", "selectable", "selection", "lines"}},
        {"BScrollBar",
         ViewRole::ScrollBar,
         nullptr,
         nullptr,
         true,
         0,
         {"range", "proportion", "orientation"}},
        {"BListView", ViewRole::List, nullptr, nullptr, false, 0, {"items", "selection"}},
        {"WideButton", ViewRole::PushButton, "Wide", nullptr, true, 0, {"focus", "default"}},
        {"CountingButton",
         ViewRole::PushButton,
         "Count",
         nullptr,
         true,
         0,
         {"focus", "default", "count"}},
        {"BView", ViewRole::Panel, nullptr, nullptr, false, 0, {}},
    };
    ASSERT_EQ(std::size(expected), views.size());
    for (size_t i = 0; i < views.size(); i++) {
        const Expected& want = expected[i];
        SCOPED_TRACE(want.className);
        ViewRecord record = vorn::DescribeView(*views[i]);
        EXPECT_EQ(record.className, want.className);
        EXPECT_EQ(record.role, want.role);
        EXPECT_EQ(record.name, views[i]->Name());
        EXPECT_EQ(record.frame, views[i]->Frame());
        EXPECT_TRUE(record.shown);
        EXPECT_EQ(record.label.value_or("(none)"), want.label ? want.label : "(none)");
        EXPECT_EQ(record.text.value_or("(none)"), want.text ? want.text : "(none)");
        EXPECT_EQ(record.value.value_or(-1), want.hasValue ? want.value : -1);
        EXPECT_EQ(FactKeys(record), want.facts);
        EXPECT_TRUE(record.actions.empty());
    }
    EXPECT_EQ(vorn::DescribeView(*check).enabled, std::optional<bool>(false));
    EXPECT_EQ(Fact(vorn::DescribeView(*text), "lines"), "2");
    EXPECT_EQ(Fact(vorn::DescribeView(*views[7]), "count"), "7");

    // A hidden view and its children say so; children follow in order.
    BView* plain = views.back();
    plain->AddChild(new BStringView(BRect(0, 0, 9, 9), "inner", "x"));
    plain->Hide();
    ViewRecord hidden = vorn::DescribeView(*plain);
    EXPECT_FALSE(hidden.shown);
    ASSERT_EQ(hidden.children.size(), 1u);
    EXPECT_EQ(hidden.children[0].name, "inner");
    EXPECT_FALSE(hidden.children[0].shown);
    window->Unlock();
    delete window; // never shown: its looper never ran
}

TEST(Describers, AMenuBarsMenusAreTheActionsThatChooseTheirItems)
{
    BWindow* window = new BWindow(BRect(50, 50, 349, 249), "Menus", B_TITLED_WINDOW, 0);
    auto* bar = new BMenuBar(BRect(0, 0, 299, 19), "bar");
    auto* file = new BMenu("File");
    file->AddItem(new BMenuItem("Open", new BMessage('open'), 'O'));
    auto* close = new BMenuItem("Close", new BMessage('clos'));
    close->SetEnabled(false);
    file->AddItem(close);
    bar->AddItem(file);
    window->AddChild(bar);
    ASSERT_TRUE(window->Lock());

    ViewRecord record = vorn::DescribeView(*bar);
    EXPECT_EQ(record.role, ViewRole::MenuBar);
    EXPECT_EQ(FactKeys(record), (std::vector<std::string>{"items", "open"}));
    ASSERT_EQ(record.actions.size(), 1u);
    const vorn::MenuDescription& menu = record.actions[0];
    EXPECT_EQ(menu.label, "File");
    EXPECT_TRUE(menu.enabled);
    ASSERT_EQ(menu.items.size(), 2u);
    EXPECT_EQ(menu.items[0].label, "Open");
    EXPECT_EQ(menu.items[0].shortcut, 'O');
    EXPECT_EQ(menu.items[0].what, uint32('open'));
    EXPECT_TRUE(menu.items[0].enabled);
    EXPECT_EQ(menu.items[1].label, "Close");
    EXPECT_FALSE(menu.items[1].enabled);

    // Looked for from the window's top view down, as the `menu` command does.
    BView* top = bar->Parent() ? bar->Parent() : bar;
    struct Case
    {
        const char* menu;
        const char* item;
        status_t status;
    } cases[] = {
        {"File", "Close", B_NOT_ALLOWED},
        {"File", "Missing", B_NAME_NOT_FOUND},
        {"Edit", "Open", B_NAME_NOT_FOUND},
        {"File", "Open", B_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.menu) + " / " + c.item);
        EXPECT_EQ(vorn::ChooseMenuItem(*top, c.menu, c.item), c.status);
    }
    window->Unlock();
    delete window;
}

} // namespace
