// The accessibility tree without a bus: the ATK objects of a window's views
// with their roles, names, states and interfaces, the actions done as a
// person's clicks, the text in characters rather than bytes, and a window
// that goes leaving its objects defunct.
#include <string>
#include <thread>
#include <vector>

#include <atk/atk.h>
#include <gtest/gtest.h>

#include <AccessTree.h>
#include <AtkObjects.h>
#include <Button.h>
#include <CLVColumn.h>
#include <CLVContainerView.h>
#include <CLVEasyItem.h>
#include <CheckBox.h>
#include <ColumnListView.h>
#include <LooperState.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <ScrollBar.h>
#include <StringView.h>
#include <TextView.h>

#include "UiSupport.h"

namespace {

using vorn::access::Handle;

constexpr uint32 kChosen = FourCC('c', 'h', 'o', 's');

// Every kind of view a package window has, and a list of two levels.
class AccessWindow : public BWindow
{
public:
    AccessWindow() : BWindow(BRect(40, 40, 539, 439), "Access", B_TITLED_WINDOW, 0)
    {
        auto* bar = new BMenuBar(BRect(0, 0, 499, 19), "bar");
        auto* menu = new BMenu("File");
        menu->AddItem(new BMenuItem("Choose", new BMessage(kChosen), 'C'));
        menu->AddItem(new BMenuItem("Never", new BMessage(kChosen)));
        menu->ItemAt(1)->SetEnabled(false);
        bar->AddItem(menu);
        AddChild(bar);
        button = new BButton(BRect(10, 30, 99, 54), "press", "Press", nullptr);
        check = new BCheckBox(BRect(10, 60, 199, 79), "check", "Check me", nullptr);
        label = new BStringView(BRect(10, 90, 199, 109), "label", "Notes:");
        notes = new BTextView(BRect(10, 120, 209, 169), "notes", BRect(0, 0, 199, 49),
                              B_FOLLOW_NONE, B_WILL_DRAW);
        notes->SetText("h\xc3\xa9llo w\xc3\xb6rld\nline two");
        notes->MakeEditable(false);
        for (BView* view : std::vector<BView*>{button, check, label, notes})
            AddChild(view);
        list = new ColumnListView(BRect(10, 200, 309, 379), &container, "List",
                                  B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_FRAME_EVENTS,
                                  B_SINGLE_SELECTION_LIST, true, true, true, true, B_PLAIN_BORDER);
        list->AddColumn(new CLVColumn(nullptr, 20, 0x10A, 20));
        list->AddColumn(new CLVColumn("Name", 120, 0x00B, 20));
        for (auto [level, name] : std::vector<std::pair<uint32, const char*>>{
                 {0, "audio"}, {1, "players"}, {0, "games"}}) {
            auto* row = new CLVEasyItem(level, level == 0, false, 20);
            row->SetColumnContent(1, name);
            list->AddItem(row);
        }
        AddChild(container);
    }

    void MessageReceived(BMessage* message) override
    {
        if (message->what == kChosen)
            chosen++;
        else
            BWindow::MessageReceived(message);
    }

    BButton* button;
    BCheckBox* check;
    BStringView* label;
    BTextView* notes;
    ColumnListView* list;
    CLVContainerView* container = nullptr;
    std::atomic<int32> chosen{0};
};

struct Found
{
    AtkRole role;
    std::string name;
};

AtkObject* Child(AtkObject* parent, int index)
{
    AtkObject* child = atk_object_ref_accessible_child(parent, index);
    if (child)
        g_object_unref(child);
    return child;
}

// The first object of that role (and name, when given) from parent down.
AtkObject* Find(AtkObject* parent, AtkRole role, const char* name = nullptr)
{
    if (atk_object_get_role(parent) == role &&
        (!name || std::string(atk_object_get_name(parent)) == name))
        return parent;
    if (ATK_IS_TABLE(parent))
        return nullptr;
    for (int i = 0; i < atk_object_get_n_accessible_children(parent); i++) {
        if (AtkObject* found = Find(Child(parent, i), role, name))
            return found;
    }
    return nullptr;
}

bool HasState(AtkObject* object, AtkStateType state)
{
    AtkStateSet* set = atk_object_ref_state_set(object);
    bool has = atk_state_set_contains_state(set, state);
    g_object_unref(set);
    return has;
}

int ActionIndex(AtkObject* object, const char* name)
{
    AtkAction* action = ATK_ACTION(object);
    for (int i = 0; i < atk_action_get_n_actions(action); i++) {
        if (std::string(atk_action_get_name(action, i)) == name)
            return i;
    }
    return -1;
}

class AccessTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vorn::access::SetApplicationName("Access Test");
        window = new AccessWindow;
        window->Show();
        vorn::test::WaitIdle();
        ASSERT_TRUE(vorn::access::WindowHandle(window, handle));
        frame = vorn::access::ObjectFor(handle);
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override
    {
        if (window)
            vorn::test::CloseWindow(window);
        vorn::test::WaitIdle();
    }

    AccessWindow* window = nullptr;
    Handle handle;
    AtkObject* frame = nullptr;
};

TEST_F(AccessTreeTest, EveryViewHasItsRoleNameAndInterfaces)
{
    EXPECT_EQ(atk_object_get_role(frame), ATK_ROLE_FRAME);
    EXPECT_STREQ(atk_object_get_name(frame), "Access");
    EXPECT_TRUE(ATK_IS_WINDOW(frame));
    EXPECT_EQ(atk_object_get_parent(frame), vorn::access::RootObject());
    EXPECT_STREQ(atk_object_get_name(vorn::access::RootObject()), "Access Test");

    struct
    {
        AtkRole role;
        const char* name;
        bool action, text, table;
    } const cases[] = {
        {ATK_ROLE_MENU_BAR, "", false, false, false},
        {ATK_ROLE_PUSH_BUTTON, "Press", true, false, false},
        {ATK_ROLE_CHECK_BOX, "Check me", true, false, false},
        {ATK_ROLE_LABEL, "Notes:", false, false, false},
        {ATK_ROLE_TEXT, "", false, true, false},
    };
    ASSERT_GE(atk_object_get_n_accessible_children(frame), 6);
    for (int i = 0; i < 5; i++) {
        AtkObject* child = Child(frame, i);
        ASSERT_NE(child, nullptr) << i;
        EXPECT_EQ(atk_object_get_role(child), cases[i].role) << i;
        EXPECT_STREQ(atk_object_get_name(child), cases[i].name) << i;
        EXPECT_EQ(ATK_IS_ACTION(child), cases[i].action) << cases[i].name;
        EXPECT_EQ(ATK_IS_TEXT(child), cases[i].text) << cases[i].name;
        EXPECT_EQ(ATK_IS_TABLE(child), cases[i].table) << cases[i].name;
        EXPECT_EQ(atk_object_get_parent(child), frame) << i;
        EXPECT_EQ(atk_object_get_index_in_parent(child), i);
    }
    // A field's name labels the field after it.
    AtkRelationSet* relations = atk_object_ref_relation_set(Child(frame, 4));
    AtkRelation* labelled =
        atk_relation_set_get_relation_by_type(relations, ATK_RELATION_LABELLED_BY);
    ASSERT_NE(labelled, nullptr);
    GPtrArray* targets = atk_relation_get_target(labelled);
    ASSERT_EQ(targets->len, 1u);
    EXPECT_EQ(g_ptr_array_index(targets, 0), Child(frame, 3));
    g_object_unref(relations);
    relations = atk_object_ref_relation_set(Child(frame, 1));
    EXPECT_EQ(atk_relation_set_get_n_relations(relations), 0) << "a button is its own name";
    g_object_unref(relations);

    AtkObject* press = Child(frame, 1);
    EXPECT_TRUE(HasState(press, ATK_STATE_ENABLED));
    EXPECT_TRUE(HasState(press, ATK_STATE_SHOWING));

    AtkObject* file = Find(frame, ATK_ROLE_MENU, "File");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(atk_object_get_n_accessible_children(file), 2);
    AtkObject* choose = Child(file, 0);
    AtkObject* never = Child(file, 1);
    EXPECT_STREQ(atk_object_get_name(choose), "Choose");
    EXPECT_STREQ(atk_action_get_keybinding(ATK_ACTION(choose), 0), "<Control>c");
    EXPECT_TRUE(HasState(choose, ATK_STATE_ENABLED));
    EXPECT_FALSE(HasState(never, ATK_STATE_ENABLED));

    AtkObject* table = Find(frame, ATK_ROLE_TREE_TABLE);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(ATK_IS_TABLE(table) && ATK_IS_SELECTION(table));
    EXPECT_TRUE(HasState(table, ATK_STATE_MANAGES_DESCENDANTS));
    EXPECT_EQ(atk_table_get_n_rows(ATK_TABLE(table)), 2) << "the collapsed rows are not shown";
    EXPECT_EQ(atk_table_get_n_columns(ATK_TABLE(table)), 2);
    EXPECT_STREQ(atk_table_get_column_description(ATK_TABLE(table), 1), "Name");
    AtkObject* heading = atk_table_get_column_header(ATK_TABLE(table), 1);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(atk_object_get_role(heading), ATK_ROLE_TABLE_COLUMN_HEADER);
    EXPECT_STREQ(atk_object_get_name(heading), "Name");
    AtkObject* games = atk_table_ref_at(ATK_TABLE(table), 1, 1);
    ASSERT_NE(games, nullptr);
    EXPECT_STREQ(atk_object_get_name(games), "games");
    EXPECT_EQ(atk_object_get_role(games), ATK_ROLE_TABLE_CELL);
    EXPECT_TRUE(HasState(games, ATK_STATE_EXPANDABLE));
    EXPECT_FALSE(HasState(games, ATK_STATE_EXPANDED));
    AtkObject* expander = atk_table_ref_at(ATK_TABLE(table), 1, 0);
    EXPECT_FALSE(HasState(expander, ATK_STATE_EXPANDABLE)) << "a row says it is open once";
    g_object_unref(expander);
    EXPECT_EQ(atk_object_get_index_in_parent(games), 3);
    g_object_unref(games);
}

TEST_F(AccessTreeTest, ActionsDoWhatAClickDoes)
{
    AtkObject* check = Find(frame, ATK_ROLE_CHECK_BOX);
    ASSERT_NE(check, nullptr);
    ASSERT_TRUE(atk_action_do_action(ATK_ACTION(check), ActionIndex(check, "click")));
    vorn::test::WaitIdle();
    EXPECT_TRUE(HasState(check, ATK_STATE_CHECKED));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->check->Value(), B_CONTROL_ON);
    window->Unlock();

    AtkObject* choose = Find(frame, ATK_ROLE_MENU_ITEM, "Choose");
    AtkObject* never = Find(frame, ATK_ROLE_MENU_ITEM, "Never");
    ASSERT_TRUE(choose && never);
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(choose), 0));
    EXPECT_FALSE(atk_action_do_action(ATK_ACTION(never), 0)) << "a disabled item is chosen";
    vorn::test::WaitIdle();
    EXPECT_EQ(window->chosen.load(), 1);

    AtkObject* table = Find(frame, ATK_ROLE_TREE_TABLE);
    ASSERT_NE(table, nullptr);
    AtkObject* audio = atk_table_ref_at(ATK_TABLE(table), 0, 1);
    ASSERT_NE(audio, nullptr);
    ASSERT_TRUE(atk_action_do_action(ATK_ACTION(audio), ActionIndex(audio, "expand or contract")));
    vorn::test::WaitIdle();
    EXPECT_TRUE(HasState(audio, ATK_STATE_EXPANDED));
    EXPECT_EQ(atk_table_get_n_rows(ATK_TABLE(table)), 3);

    AtkObject* players = atk_table_ref_at(ATK_TABLE(table), 1, 1);
    EXPECT_STREQ(atk_object_get_name(players), "players");
    EXPECT_TRUE(atk_selection_add_selection(ATK_SELECTION(table), 1 * 2 + 1));
    vorn::test::WaitIdle();
    EXPECT_TRUE(atk_table_is_row_selected(ATK_TABLE(table), 1));
    EXPECT_TRUE(HasState(players, ATK_STATE_SELECTED));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->list->CurrentSelection(), 1);
    window->Unlock();
    g_object_unref(audio);
    g_object_unref(players);

    // A heading's click sorts by its column, the other way on a second.
    AtkObject* heading = atk_table_get_column_header(ATK_TABLE(table), 1);
    ASSERT_TRUE(heading && ATK_IS_ACTION(heading));
    for (bool ascending : {true, false}) {
        ASSERT_TRUE(atk_action_do_action(ATK_ACTION(heading), 0));
        vorn::test::WaitIdle();
        ASSERT_TRUE(window->Lock());
        EXPECT_EQ(window->list->SortKey(), 1);
        EXPECT_EQ(window->list->SortAscending(), ascending);
        window->Unlock();
    }
}

TEST_F(AccessTreeTest, TextIsCountedInCharacters)
{
    AtkObject* notes = Find(frame, ATK_ROLE_TEXT);
    ASSERT_NE(notes, nullptr);
    AtkText* text = ATK_TEXT(notes);
    EXPECT_EQ(atk_text_get_character_count(text), 20);
    EXPECT_TRUE(HasState(notes, ATK_STATE_READ_ONLY));
    EXPECT_FALSE(HasState(notes, ATK_STATE_EDITABLE));

    struct
    {
        int start, end;
        const char* text;
    } const ranges[] = {{0, 5, "h\xc3\xa9llo"}, {6, 11, "w\xc3\xb6rld"}, {12, -1, "line two"}};
    for (auto [start, end, expected] : ranges) {
        gchar* got = atk_text_get_text(text, start, end);
        EXPECT_STREQ(got, expected) << start;
        g_free(got);
    }
    gint start = 0, end = 0;
    gchar* word = atk_text_get_string_at_offset(text, 7, ATK_TEXT_GRANULARITY_WORD, &start, &end);
    EXPECT_STREQ(word, "w\xc3\xb6rld");
    EXPECT_EQ(start, 6);
    g_free(word);
    gchar* line = atk_text_get_string_at_offset(text, 14, ATK_TEXT_GRANULARITY_LINE, &start, &end);
    EXPECT_STREQ(line, "line two");
    g_free(line);

    ASSERT_TRUE(atk_text_set_selection(text, 0, 1, 4));
    ASSERT_TRUE(window->Lock());
    int32 from = 0, to = 0;
    window->notes->GetSelection(&from, &to);
    window->Unlock();
    EXPECT_EQ(from, 1) << "the selection starts after the first character";
    EXPECT_EQ(to, 5) << "the selection ends after the two-byte letter and two more";
    gchar* selected = atk_text_get_selection(text, 0, &start, &end);
    EXPECT_STREQ(selected, "\xc3\xa9ll");
    EXPECT_EQ(end, 4);
    g_free(selected);
}

TEST_F(AccessTreeTest, AWindowThatGoesLeavesItsObjectsDefunct)
{
    AtkObject* press = Find(frame, ATK_ROLE_PUSH_BUTTON);
    ASSERT_NE(press, nullptr);
    g_object_ref(press);
    g_object_ref(frame);

    // While its window is busy a reader gets what it knew, at once.
    vorn::LooperState* looper = handle.looper.get();
    std::thread holder([&] {
        ASSERT_EQ(vorn::LockState(*looper, -1), B_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        vorn::UnlockState(*looper);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_STREQ(atk_object_get_name(press), "Press");
    holder.join();

    vorn::test::CloseWindow(window);
    window = nullptr;
    vorn::test::WaitIdle();
    EXPECT_TRUE(HasState(press, ATK_STATE_DEFUNCT));
    EXPECT_TRUE(HasState(frame, ATK_STATE_DEFUNCT));
    vorn::access::Node node;
    EXPECT_EQ(vorn::access::Read(handle, node), vorn::access::ReadResult::Gone);
    g_object_unref(press);
    g_object_unref(frame);
}

} // namespace
