// The column list view kit: the hierarchy from outline levels, expanding
// and collapsing, removal with the rows beneath, sorting sibling by
// sibling, the header (sorting, resizing and moving columns), the expander
// with the pointer and the keys, the "list" command, and costs that follow
// the rows involved.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Beep.h>
#include <Bitmap.h>
#include <CLVColumn.h>
#include <CLVColumnLabelView.h>
#include <CLVContainerView.h>
#include <CLVEasyItem.h>
#include <ColumnListView.h>
#include <Font.h>
#include <Json.h>
#include <RemoteControl.h>
#include <String.h>

#include "UiSupport.h"

namespace {

using display::JsonValue;

// The row comes from the heap with a height of 20 and starts collapsed. The text goes into column
// 1, the column that ByName compares and Name reads, so a row made here can be sorted and shown by
// name at once.
CLVEasyItem* Row(uint32 level, const char* name, bool superitem = true)
{
    auto* row = new CLVEasyItem(level, superitem, false, 20);
    row->SetColumnContent(1, name);
    return row;
}

// Orders by the text of column 1; rows with equal texts compare equal.
int ByName(const CLVListItem* a, const CLVListItem* b, int32)
{
    // Column 1 decides whichever column was clicked, as the third argument is ignored. strcmp goes
    // byte by byte: "row 1" sorts before "row 10", "row 999" after "row 1000", and capitals before
    // small letters. The casts require that the rows of the list are CLVEasyItem objects.
    return strcmp(static_cast<const CLVEasyItem*>(a)->GetColumnContentText(1),
                  static_cast<const CLVEasyItem*>(b)->GetColumnContentText(1));
}

std::string Name(const CLVListItem* row)
{
    // A missing row turns into a readable word, so a wrong index shows up in the message of a
    // failed check instead of crashing the test.
    return row ? static_cast<const CLVEasyItem*>(row)->GetColumnContentText(1) : "(null)";
}

// Names of the full list, or of the shown rows.
std::string Full(const ColumnListView& list)
{
    std::string names;
    // The full list counts rows hidden beneath collapsed ones too, in outline order. Its indices
    // are therefore not those that Shown walks through.
    for (int32 i = 0; i < list.FullListCountItems(); i++)
        names += (i ? " " : "") + Name(list.FullListItemAt(i));
    return names;
}

std::string Shown(const ColumnListView& list)
{
    std::string names;
    // CountItems and ItemAt know just the rows that are open to view, so comparing this string
    // with that of Full tells which rows are hidden.
    for (int32 i = 0; i < list.CountItems(); i++)
        names += (i ? " " : "") + Name(static_cast<CLVListItem*>(list.ItemAt(i)));
    return names;
}

// The list lives in its container without a window here, so the tests call its methods directly,
// with no locking and no waiting for drawing.
class ColumnListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The constructor hands back the container it builds through its second argument. The list
        // sits inside that container, and the fixture holds on to both.
        list = new ColumnListView(BRect(0, 0, 299, 199), &container, "List",
                                  B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_FRAME_EVENTS,
                                  B_SINGLE_SELECTION_LIST, true, true, true, true, B_PLAIN_BORDER);
        list->AddColumn(new CLVColumn(nullptr, 20, 0x10A, 20));
        list->AddColumn(new CLVColumn("Name", 120, 0x00B, 20));
        list->AddColumn(new CLVColumn("Kind", 80, 0x001, 20));
        list->SetSortFunction(ByName);
    }
    // Deleting the container takes the list inside it along, as a view deletes its children.
    // Deleting the list as well would free it twice.
    void TearDown() override { delete container; }

    // a (b (c d) e) f (g)
    void AddTree()
    {
        // The levels alone describe the tree, in the order of adding. Levels 0 and 1 are made able
        // to hold children, while c and d at level 2 are not.
        for (auto [level, name] : std::vector<std::pair<uint32, const char*>>{
                 {0, "a"}, {1, "b"}, {2, "c"}, {2, "d"}, {1, "e"}, {0, "f"}, {1, "g"}})
            list->AddItem(Row(level, name, level < 2));
    }
    // The index is one of the full list and is looked up anew at each call. After a removal or a
    // sort the same number can mean another row, so tests that need one particular row keep its
    // pointer.
    CLVListItem* At(int32 index) { return list->FullListItemAt(index); }

    CLVContainerView* container = nullptr;
    ColumnListView* list = nullptr;
};

TEST_F(ColumnListTest, ParentsComeFromLevelsAndOnlyOpenRowsShow)
{
    AddTree();
    EXPECT_EQ(Full(*list), "a b c d e f g");
    struct
    {
        int32 row;
        int32 parent;
    } parents[] = {{0, -1}, {1, 0}, {2, 1}, {3, 1}, {4, 0}, {5, -1}, {6, 5}};
    // A parent is the nearest earlier row of a lower level. For e (index 4, level 1) the rows d, c
    // and b are passed over, since none is below level 1, and a at index 0 is found.
    for (auto [row, parent] : parents)
        EXPECT_EQ(list->Superitem(At(row)), parent < 0 ? nullptr : At(parent)) << Name(At(row));
    EXPECT_EQ(list->FullListLastItem(), At(6));
    EXPECT_EQ(list->FullListItemAt(7), nullptr);
    EXPECT_EQ(list->FullListItemAt(-1), nullptr);
    EXPECT_EQ(Shown(*list), "a f") << "rows are added collapsed";

    list->Expand(At(0));
    // Expanding opens one level: b appears, but c and d stay hidden because b itself is still
    // collapsed.
    EXPECT_EQ(Shown(*list), "a b e f");
    list->Expand(At(1));
    EXPECT_EQ(Shown(*list), "a b c d e f");
    list->Collapse(At(0));
    EXPECT_EQ(Shown(*list), "a f");
    list->Expand(At(0));
    EXPECT_EQ(Shown(*list), "a b c d e f") << "b stayed expanded while hidden";

    // Select takes an index among the shown rows, while FullListCurrentSelection answers with one
    // of the full list. Both are 3 for d, since no row before it is hidden at this point.
    list->Select(list->IndexOf(At(3)));
    EXPECT_EQ(list->FullListCurrentSelection(), 3);
    list->Collapse(At(1));
    EXPECT_LT(list->FullListCurrentSelection(), 0) << "a hidden row is no longer selected";
    // A row added beneath a collapsed row stays hidden; under an open one it shows.
    list->AddItem(Row(2, "h"));
    // The new row has level 2 and follows g at level 1, so g becomes its parent although g is
    // hidden beneath f.
    EXPECT_EQ(list->Superitem(list->FullListLastItem()), At(6));
    EXPECT_EQ(Shown(*list), "a b e f");
    list->Expand(At(5));
    EXPECT_EQ(Shown(*list), "a b e f g");
    list->Expand(At(6));
    EXPECT_EQ(Shown(*list), "a b e f g h");
}

// Ownership is the point here: a removed row and the rows that left with it belong to the caller,
// who has to delete each of them.
TEST_F(ColumnListTest, RemovalTakesTheRowsBeneathAndDeletesNothing)
{
    AddTree();
    list->Expand(At(0));
    // The pointers are fetched before the removal. Afterwards c and d can no longer be reached
    // through the list, and index 1 means e.
    CLVListItem* b = At(1);
    CLVListItem* c = At(2);
    CLVListItem* d = At(3);
    EXPECT_TRUE(list->RemoveItem(b));
    EXPECT_EQ(Full(*list), "a e f g");
    // c and d were hidden when b went, so the full list loses three rows and the shown list one.
    EXPECT_EQ(Shown(*list), "a e f");
    EXPECT_EQ(list->Superitem(b), nullptr);
    EXPECT_EQ(list->FullListIndexOf(c), -1);
    EXPECT_EQ(list->FullListIndexOf(At(2)), 2) << "the rows behind are renumbered";
    EXPECT_FALSE(list->RemoveItem(b)) << "a row that is not in the list";
    // Nothing was deleted: the rows still read.
    EXPECT_EQ(Name(c) + Name(d), "cd");
    delete b;
    delete c;
    delete d;

    // The index form returns the row, with its children gone too.
    CLVListItem* f = At(2);
    CLVListItem* g = At(3);
    // The cast selects the form that takes an index, which returns the row itself, where the form
    // that takes a pointer returns a bool. f leaves from index 2 and g goes with it.
    EXPECT_EQ(list->RemoveItem(int32(2)), f);
    EXPECT_EQ(Full(*list), "a e");
    EXPECT_EQ(list->RemoveItem(int32(5)), nullptr);
    delete f;
    delete g;

    // Wiping from the end, as the package list does: each removal is one
    // row and costs one visit.
    AddTree();
    // Resetting after the tree is added keeps the visits spent on appending out of the count for
    // the wipe.
    list->ResetCounters();
    int32 removed = 0;
    while (CLVListItem* last = list->FullListLastItem()) {
        ASSERT_TRUE(list->RemoveItem(last));
        delete last;
        removed++;
    }
    // The rows a and e were left from before and AddTree appended seven more, which makes nine.
    EXPECT_EQ(removed, 9);
    EXPECT_EQ(list->Counters().rowsVisited, 9);
    EXPECT_EQ(list->CountItems(), 0);
}

TEST_F(ColumnListTest, ASortShowsTheSameRowsInTheNewOrderAtTheirOwnHeights)
{
    // m is twice as tall as the others and first: the height the others
    // are told from changes with the sort.
    auto* m = new CLVEasyItem(0, false, false, 40);
    m->SetColumnContent(1, "m");
    CLVEasyItem* z = Row(0, "z", false);
    CLVEasyItem* a = Row(0, "a", false);
    for (CLVEasyItem* row : {m, z, a})
        list->AddItem(row);
    ASSERT_GT(m->Height(), a->Height());
    // The order is still m, z, a, so index 1 is z. The sort moves it to index 2, and the selection
    // has to follow the row and not the number.
    list->Select(1);
    ASSERT_TRUE(z->IsSelected());

    list->ClickSortColumn(1);
    EXPECT_EQ(Shown(*list), "a m z");
    EXPECT_EQ(list->CurrentSelection(), 2) << "the selected row stays selected";
    EXPECT_TRUE(z->IsSelected());
    EXPECT_FALSE(a->IsSelected());
    // The tops are summed from the rows in their new order. At heights of 20 and 40 that gives 0
    // for a, 20 for m and 60 for z.
    float tops[] = {0, a->Height(), a->Height() + m->Height()};
    for (int32 i = 0; i < 3; i++) {
        EXPECT_EQ(list->ItemFrame(i).top, tops[i]) << i;
        // Finding a row by a point must agree with the frames. One pixel below each top is already
        // inside that row, so a position left over from the old order would give a wrong index.
        EXPECT_EQ(list->IndexOf(BPoint(5, tops[i] + 1)), i) << i;
    }
    // Rectangles include their last pixel, hence the minus one: a row of 20 pixels at 60 ends at
    // 79.
    EXPECT_EQ(list->ItemFrame(2).bottom, tops[2] + z->Height() - 1);
}

TEST_F(ColumnListTest, SortingWaitsForASortColumnAndKeepsSiblingsTogether)
{
    // z (y (b a) x) m (q p)
    for (auto [level, name] : std::vector<std::pair<uint32, const char*>>{
             {0, "z"}, {1, "y"}, {2, "b"}, {2, "a"}, {1, "x"}, {0, "m"}, {1, "q"}, {1, "p"}})
        list->AddItem(Row(level, name));
    list->SortItems();
    EXPECT_EQ(Full(*list), "z y b a x m q p") << "without a sort column the order stays";

    list->ClickSortColumn(1);
    EXPECT_EQ(list->SortKey(), 1);
    EXPECT_TRUE(list->SortAscending());
    // Each group of siblings is ordered by itself: m before z at the top, p before q beneath m, x
    // before y beneath z, and a before b beneath y. Each group stays behind its parent.
    EXPECT_EQ(Full(*list), "m p q z x y a b");
    // Asking each row for its index must lead back to the place it was taken from, so the sort has
    // to renumber the rows it moved.
    for (int32 i = 0; i < list->FullListCountItems(); i++)
        EXPECT_EQ(list->FullListIndexOf(At(i)), i);
    // Index 6 is a, after m, p, q, z, x and y.
    EXPECT_EQ(Name(list->Superitem(At(6))), "y") << "children stay with their parent";

    list->ClickSortColumn(1);
    EXPECT_FALSE(list->SortAscending()) << "a second click turns the order around";
    EXPECT_EQ(Full(*list), "z y b a x m q p");

    list->ClickSortColumn(0);
    EXPECT_EQ(list->SortKey(), 1) << "the expander column is not a sort key";

    // Equal rows keep the order they had, in both directions.
    ColumnListView* flat;
    CLVContainerView* flatContainer;
    // Without the later arguments the list is flat, with no hierarchy. It has a container of its
    // own, which the fixture does not know and the test deletes at its end.
    flat = new ColumnListView(BRect(0, 0, 99, 99), &flatContainer);
    flat->AddColumn(new CLVColumn("N", 50, 0x001));
    flat->AddColumn(new CLVColumn("Name", 50, 0x001));
    const char* names[] = {"k", "j", "k", "i"};
    std::vector<CLVEasyItem*> rows;
    for (const char* name : names) {
        rows.push_back(Row(0, name, false));
        // Column 0 records the order of adding, from "1" to "4", as the size is read after the
        // push. It tells the two rows named "k" apart, which ByName cannot.
        rows.back()->SetColumnContent(0, std::to_string(rows.size()).c_str());
        flat->AddItem(rows.back());
    }
    flat->SetSortFunction(ByName);
    flat->SetSortKey(1, true);
    flat->SortItems();
    std::string order;
    for (int32 i = 0; i < flat->FullListCountItems(); i++)
        order += static_cast<CLVEasyItem*>(flat->FullListItemAt(i))->GetColumnContentText(0);
    // i is row 4 and j row 2, then the two k rows follow as 1 and 3, the order they were added in.
    EXPECT_EQ(order, "4213");
    flat->SetSortKey(1, false);
    flat->SortItems();
    order.clear();
    for (int32 i = 0; i < flat->FullListCountItems(); i++)
        order += static_cast<CLVEasyItem*>(flat->FullListItemAt(i))->GetColumnContentText(0);
    // Descending puts k first, with 1 still before 3. Merely reversing the ascending order would
    // give "3124".
    EXPECT_EQ(order, "1324");
    EXPECT_EQ(flat->CountItems(), 4) << "a flat list shows every row";
    delete flatContainer;
}

// Indenting by level touches the cells of a row, not the columns: some cells move to the right,
// one gives up the room for them, and those behind it stay in line with the other rows.
TEST_F(ColumnListTest, CellsMoveWithTheHierarchy)
{
    ColumnListView* packages;
    CLVContainerView* box;
    // The last argument makes the list hierarchical, without which the level of a row would not
    // indent its cells.
    packages = new ColumnListView(BRect(0, 0, 399, 99), &box, "P", B_FOLLOW_NONE, B_WILL_DRAW,
                                  B_SINGLE_SELECTION_LIST, true);
    uint32 flags[] = {0x10A, 0x24E, 0x00B, 0x001};
    float widths[] = {20, 20, 160, 100};
    for (int i = 0; i < 4; i++)
        packages->AddColumn(new CLVColumn(i == 2 ? "Name" : nullptr, widths[i], flags[i], 20));
    auto* top = Row(0, "top");
    auto* deep = Row(3, "deep", false);
    packages->AddItem(top);
    packages->AddItem(deep);
    // This is the frame of the whole row, 400 by 20 pixels, from which CellFrame cuts each cell.
    BRect frame(0, 0, 399, 19);
    struct
    {
        CLVListItem* row;
        int32 column;
        BRect cell;
    } cases[] = {
        {top, 0, BRect(0, 0, 19, 19)},     {top, 1, BRect(20, 0, 39, 19)},
        {top, 2, BRect(40, 0, 199, 19)},   {top, 3, BRect(200, 0, 299, 19)},
        {deep, 0, BRect(60, 0, 79, 19)},   {deep, 1, BRect(80, 0, 99, 19)},
        {deep, 2, BRect(100, 0, 199, 19)}, {deep, 3, BRect(200, 0, 299, 19)},
    };
    // The columns start at 0, 20, 40 and 200. Level 3 indents by 3 * 20 = 60, so columns 0 and 1
    // of "deep" start at 60 and 80. Column 2 starts at 100 but still ends at 199, which leaves 100
    // of its 160 pixels, and column 3 does not move.
    for (auto& c : cases)
        EXPECT_EQ(packages->CellFrame(c.row, frame, c.column), c.cell)
            << Name(c.row) << " column " << c.column;
    // Working out the cells of an indented row must leave the width of the column itself alone.
    EXPECT_EQ(packages->ColumnAt(0)->Width(), 20);
    delete box;
}

TEST_F(ColumnListTest, ColumnsMoveOnlyWhereTheyMay)
{
    list->AddColumn(new CLVColumn("Extra", 60, 0x001, 20));
    // Each entry names the column shown at that position, by the number it got when it was added.
    EXPECT_EQ(list->DisplayOrder(), (std::vector<int32>{0, 1, 2, 3}));
    EXPECT_FALSE(list->MoveColumn(1, 3)) << "Name cannot move";
    EXPECT_FALSE(list->MoveColumn(3, 0)) << "nothing moves in front of the locked columns";
    EXPECT_TRUE(list->MoveColumn(3, 2));
    EXPECT_EQ(list->DisplayOrder(), (std::vector<int32>{0, 1, 3, 2}));
    // ColumnLeft takes the number of a column, not its position. Kind is still column 2 but now
    // stands behind Extra, so it starts at 200 instead of 140.
    EXPECT_EQ(list->ColumnLeft(2), 20 + 120 + 60);
}

// Costs: appending and wiping are linear, expanding costs the rows it
// shows, collapsing the rows it hides, whatever the size of the list.
TEST_F(ColumnListTest, CostFollowsTheRowsInvolved)
{
    // One category makes 1 + 10 + 100 = 111 rows, in outline order and collapsed. The sizes and
    // indices further down are multiples of that number.
    auto build = [&](int32 categories) {
        // Each category: 10 applications of 10 versions.
        for (int32 c = 0; c < categories; c++) {
            list->AddItem(Row(0, "c"));
            for (int32 a = 0; a < 10; a++) {
                list->AddItem(Row(1, "a"));
                for (int32 v = 0; v < 10; v++)
                    list->AddItem(Row(2, "v", false));
            }
        }
    };
    int64 visits[2];
    int32 sizes[] = {100, 200};
    for (int run = 0; run < 2; run++) {
        list->ResetCounters();
        build(sizes[run]);
        visits[run] = list->Counters().rowsVisited;
        ASSERT_EQ(list->FullListCountItems(), sizes[run] * 111);
        // Opening the middle category shows its 10 applications; opening
        // one of them shows 10 versions.
        CLVListItem* middle = At(sizes[run] / 2 * 111);
        list->ResetCounters();
        list->Expand(middle);
        EXPECT_EQ(list->Counters().rowsVisited, 10);
        list->ResetCounters();
        // The level of a category is 0, so this is the row right behind it: its first application.
        list->Expand(At(middle->OutlineLevel() + list->FullListIndexOf(middle) + 1));
        EXPECT_EQ(list->Counters().rowsVisited, 10);
        list->ResetCounters();
        list->Collapse(middle);
        // Hidden are the 10 applications and the 10 versions of the one that was open.
        EXPECT_EQ(list->Counters().rowsVisited, 20);
        EXPECT_EQ(list->CountItems(), sizes[run]);
        list->ResetCounters();
        // The list is emptied from the end, so that the second run starts from nothing and its
        // visits can be compared with those of the first.
        while (CLVListItem* last = list->FullListLastItem()) {
            list->RemoveItem(last);
            delete last;
        }
        // Rows hidden in collapsed categories cost one visit as well, the same as shown ones.
        EXPECT_EQ(list->Counters().rowsVisited, sizes[run] * 111);
    }
    // Twice the rows, twice the work, the walks up to a parent included
    // (the very first category has no earlier row to walk up from: 3 visits
    // less).
    EXPECT_EQ(visits[1] + 3, 2 * (visits[0] + 3));
}

TEST(ColumnListCells, EachCellKeepsItsOwnTextOrBitmap)
{
    // The row gives back this very bitmap and not a copy. Declared before the row, the bitmap is
    // destroyed after it.
    BBitmap icon(BRect(0, 0, 15, 15), B_RGBA32);
    CLVEasyItem row(0, false, false, 20);
    std::string named = "a name of more than fifteen bytes";
    // Cells may be filled in any order: setting column 3 first leaves those before it empty, and
    // they read as an empty text and no bitmap.
    row.SetColumnContent(3, named.c_str());
    // Changing the source afterwards must not reach the cell, which holds a copy of the text.
    named[0] = 'X';
    row.SetColumnContent(1, &icon, 2);
    row.SetColumnContent(2, "short");
    struct
    {
        int32 column;
        const char* text;
        const BBitmap* bitmap;
    } cells[] = {{-1, "", nullptr},
                 {0, "", nullptr},
                 {1, "", &icon},
                 {2, "short", nullptr},
                 {3, "a name of more than fifteen bytes", nullptr},
                 {4, "", nullptr}};
    // Columns outside the cells that were set, here -1 and 4, read like an empty cell, so a caller
    // need not check the range first.
    for (auto& cell : cells) {
        EXPECT_STREQ(row.GetColumnContentText(cell.column), cell.text) << cell.column;
        EXPECT_EQ(row.GetColumnContentBitmap(cell.column), cell.bitmap) << cell.column;
    }
    // A cell set again takes its new content alone; its own text may be
    // what it is set to.
    row.SetColumnContent(1, "text now");
    // The new text points into the old text of the same cell, two bytes in. It has to be copied
    // before the old storage is given up or overwritten.
    row.SetColumnContent(3, row.GetColumnContentText(3) + 2);
    row.SetColumnContent(2, &icon);
    row.SetColumnContent(5, "");
    // A null text is accepted and reads back as an empty one, so the text getter does not return
    // null for it.
    row.SetColumnContent(6, static_cast<const char*>(nullptr));
    EXPECT_STREQ(row.GetColumnContentText(1), "text now");
    EXPECT_EQ(row.GetColumnContentBitmap(1), nullptr);
    EXPECT_STREQ(row.GetColumnContentText(2), "");
    EXPECT_EQ(row.GetColumnContentBitmap(2), &icon);
    EXPECT_STREQ(row.GetColumnContentText(3), "name of more than fifteen bytes");
    EXPECT_STREQ(row.GetColumnContentText(5), "");
    EXPECT_STREQ(row.GetColumnContentText(6), "");
    EXPECT_STREQ(row.ColumnText(1), "text now");
}

// Draws rows' cells one above the other, each strip 20 pixels high.
class CellView : public BView
{
public:
    struct Strip
    {
        // The view only borrows the row, and one row may stand in several strips. The rows have to
        // outlive the view.
        CLVEasyItem* row;
        float width;
    };
    CellView(BRect frame, std::vector<Strip> strips)
        : BView(frame, "cells", B_FOLLOW_ALL, B_WILL_DRAW), strips(std::move(strips))
    {
    }
    void Draw(BRect) override
    {
        for (size_t i = 0; i < strips.size(); i++) {
            BFont font;
            GetFont(&font);
            // The row gets the view's font before it is drawn, as its text has to be measured with
            // that font to be cut to the cell.
            strips[i].row->Update(this, &font);
            float top = 20 * float(i);
            // The right edge is the width minus one because rectangles include their last pixel: a
            // cell 70 wide spans 0 to 69.
            strips[i].row->DrawItemColumn(this, BRect(0, top, strips[i].width - 1, top + 19), 1,
                                          true);
        }
    }

private:
    std::vector<Strip> strips;
};

TEST(ColumnListCells, ATextIsShortenedToEachWidthItIsDrawnAt)
{
    const char* text = "An application with a rather long name";
    CLVEasyItem* whole = Row(0, text, false);
    // What the font gives for the room a cell leaves (4 pixels either side).
    auto fit = [text](float width) {
        // TruncateString changes the string it is given, so each call starts from a fresh copy of
        // the whole text. A cell 70 wide leaves 63 for the text, one 150 wide leaves 143.
        BString fitted(text);
        be_plain_font->TruncateString(&fitted, B_TRUNCATE_END, width + 1 - 8);
        return Row(0, fitted.String(), false);
    };
    CLVEasyItem* shortened = fit(70);
    CLVEasyItem* longer = fit(150);
    // The comparisons of pixels mean something only if the three texts differ. With a font so
    // narrow that the text fits, they would hold without any shortening.
    ASSERT_STRNE(shortened->GetColumnContentText(1), text);
    ASSERT_STRNE(longer->GetColumnContentText(1), shortened->GetColumnContentText(1));
    // The same row narrow, wide, narrow again and less narrow: each time
    // drawn as its width asks, never from what an earlier width left.
    std::vector<CellView::Strip> strips = {{whole, 70},  {shortened, 300}, {whole, 300},
                                           {whole, 70},  {shortened, 70},  {whole, 150},
                                           {longer, 300}};
    // Seven strips of 20 pixels take 140 of the window's 160, and its 320 columns hold the widest
    // cell of 300, so no strip is clipped in the picture.
    BWindow* window = new BWindow(BRect(0, 0, 319, 159), "cells", B_TITLED_WINDOW, 0);
    window->AddChild(new CellView(BRect(0, 0, 319, 159), strips));
    window->Show();
    vorn::test::WaitIdle();
    vorn::test::Image image(vorn::test::Shoot(window, "cells"));
    vorn::test::CloseWindow(window);
    ASSERT_TRUE(image.Valid());
    // The pixels of one strip are packed into a string, three bytes each, so that two strips can
    // be compared with a single check.
    auto strip = [&](int index, int width) {
        std::string pixels;
        for (int y = 20 * index; y < 20 * index + 20; y++) {
            for (int x = 0; x < width; x++) {
                rgb_color c = image.At(x, y);
                // The string in the middle makes this a joining of bytes. Three plain chars would
                // be added up as numbers.
                pixels += char(c.red) + std::string(1, char(c.green)) + char(c.blue);
            }
        }
        return pixels;
    };
    // All 300 columns are compared although the first cell is 70 wide, so text running over the
    // right edge of that cell would also be noticed.
    EXPECT_EQ(strip(0, 300), strip(1, 300)) << "narrow: the shortened text";
    EXPECT_NE(strip(2, 300), strip(0, 300)) << "wide: the whole text";
    EXPECT_EQ(strip(3, 300), strip(0, 300)) << "narrow again";
    EXPECT_EQ(strip(4, 300), strip(0, 300)) << "a text that fits its cell is not cut again";
    EXPECT_EQ(strip(5, 300), strip(6, 300)) << "less narrow: shortened less";
    // The rows are deleted only here, after the window has closed, because the view draws from
    // them as long as it is open.
    for (CLVEasyItem* row : {whole, shortened, longer})
        delete row;
}

// Views in a window: header clicks and drags, the expander, the keys, what
// is drawn, and the "list" command.
class ColumnListWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = new BWindow(BRect(100, 100, 499, 399), "Columns", B_TITLED_WINDOW, 0);
        list = new ColumnListView(BRect(10, 30, 359, 259), &container, "Columns",
                                  B_FOLLOW_LEFT | B_FOLLOW_TOP,
                                  B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE,
                                  B_SINGLE_SELECTION_LIST, true, true, true, true, B_PLAIN_BORDER);
        list->AddColumn(new CLVColumn(nullptr, 20, 0x10A, 20));
        list->AddColumn(new CLVColumn("Name", 120, 0x00B, 40));
        list->AddColumn(new CLVColumn("Kind", 80, 0x001, 30));
        list->AddColumn(new CLVColumn("Size", 80, 0x000, 20));
        list->SetSortFunction(ByName);
        // The names run down from "row 1000" to "row 1", and each row is followed by its child.
        // "row n" is therefore at index 2 * (1000 - n) of the full list, 2000 rows long, of which
        // 1000 are shown.
        for (int32 i = 0; i < 1000; i++) {
            std::string name = "row " + std::to_string(1000 - i);
            auto* row = Row(0, name.c_str());
            row->SetColumnContent(2, i % 2 ? "odd" : "even");
            list->AddItem(row);
            auto* child = Row(1, ("child of " + name).c_str(), false);
            child->SetColumnContent(3, "12", false, true);
            list->AddItem(child);
        }
        // From here on the container belongs to the window, so TearDown closes the window and
        // deletes nothing else.
        window->AddChild(container);
        window->Show();
        vorn::test::WaitIdle();
    }
    void TearDown() override { vorn::test::CloseWindow(window); }

    int32 Id() const { return window->ScreenId(); }
    BPoint InWindow(BView* view, BPoint point)
    {
        window->Lock();
        BPoint at = window->ConvertFromScreen(view->ConvertToScreen(point));
        window->Unlock();
        return at;
    }
    void Click(BView* view, BPoint point, int32 clicks = 1)
    {
        BPoint at = InWindow(view, point);
        for (int32 click = 1; click <= clicks; click++) {
            display::Automate().PressPointer(Id(), at, B_PRIMARY_MOUSE_BUTTON, click, 0);
            display::Automate().ReleasePointer(Id(), at, 0);
        }
        vorn::test::WaitIdle();
    }
    void Drag(BView* view, BPoint from, BPoint to)
    {
        display::Automation screen = display::Automate();
        screen.PressPointer(Id(), InWindow(view, from), B_PRIMARY_MOUSE_BUTTON, 1, 0);
        screen.MovePointer(Id(), InWindow(view, BPoint((from.x + to.x) / 2, to.y)), 0);
        screen.MovePointer(Id(), InWindow(view, to), 0);
        screen.ReleasePointer(Id(), InWindow(view, to), 0);
        vorn::test::WaitIdle();
    }
    void Key(const char* name)
    {
        ASSERT_EQ(display::HandleRequest(display::Get(), {"key", std::to_string(Id()), name}),
                  "{\"ok\": true}");
        vorn::test::WaitIdle();
    }
    JsonValue List()
    {
        JsonValue answer;
        EXPECT_TRUE(JsonValue::Parse(
            display::HandleRequest(display::Get(), {"list", std::to_string(Id())}), answer));
        return answer;
    }
    // A new type-ahead search for word, a key for each letter.
    void TypeWord(const std::string& word)
    {
        Key("Escape");
        for (char c : word)
            Key(c == ' ' ? "Space" : std::string(1, c).c_str());
    }
    std::string SelectedName()
    {
        window->Lock();
        std::string name = Name(list->FullListItemAt(list->FullListCurrentSelection()));
        window->Unlock();
        return name;
    }

    // An open window runs in a thread of its own. The tests lock it around direct calls to the
    // list and unlock it before sending input or waiting, since the window needs its lock to
    // handle what was sent.
    BWindow* window = nullptr;
    CLVContainerView* container = nullptr;
    ColumnListView* list = nullptr;
};

TEST_F(ColumnListWindowTest, ContainerHoldsHeaderListAndBars)
{
    window->Lock();
    float header = CLVContainerView::HeaderHeight(be_plain_font);
    EXPECT_EQ(list->Frame().Width(), 349);
    EXPECT_EQ(list->Frame().Height(), 229);
    // The frame of the list is relative to the container, so it is converted to window coordinates
    // to compare it with the one given in SetUp.
    EXPECT_EQ(container->ConvertToParent(list->Frame()), BRect(10, 30, 359, 259))
        << "the list keeps its frame; the kit builds around it";
    EXPECT_EQ(list->ColumnHeader()->Frame().bottom + 1, list->Frame().top);
    EXPECT_EQ(list->ColumnHeader()->Frame().Height() + 1, header);
    EXPECT_EQ(container->ScrollBar(B_VERTICAL)->Frame().Width(), B_V_SCROLL_BAR_WIDTH);
    EXPECT_EQ(container->ScrollBar(B_HORIZONTAL)->Frame().Height(), B_H_SCROLL_BAR_HEIGHT);
    float max;
    container->ScrollBar(B_VERTICAL)->GetRange(nullptr, &max);
    // The range is what does not fit: 20000 pixels of rows less the 230 in view, which is 19770.
    // The collapsed children add nothing.
    EXPECT_EQ(max, 1000 * 20 - 230) << "1000 rows of 20 pixels shown";
    window->Unlock();
}

TEST_F(ColumnListWindowTest, HeaderSortsResizesAndMovesColumns)
{
    BView* header = list->ColumnHeader();
    Click(header, BPoint(60, 8)); // Name
    window->Lock();
    EXPECT_EQ(list->SortKey(), 1);
    EXPECT_TRUE(list->SortAscending());
    // "row 1" is the beginning of names such as "row 10" and so comes first in byte order. Its
    // child moves along with it.
    EXPECT_EQ(Name(list->FullListItemAt(0)), "row 1");
    EXPECT_EQ(Name(list->FullListItemAt(1)), "child of row 1");
    window->Unlock();
    Click(header, BPoint(60, 8));
    window->Lock();
    EXPECT_FALSE(list->SortAscending());
    // In byte order "row 999" is the greatest name, since the 9 is compared with the 1 of "row
    // 1000" before the lengths matter.
    EXPECT_EQ(Name(list->FullListItemAt(0)), "row 999");
    window->Unlock();
    Click(header, BPoint(300, 8)); // Size: not sortable
    window->Lock();
    EXPECT_EQ(list->SortKey(), 1);
    window->Unlock();

    // Name's right edge at 139: drag it 30 to the right, then far left (its
    // minimum is 40).
    Drag(header, BPoint(139, 8), BPoint(169, 8));
    window->Lock();
    EXPECT_EQ(list->ColumnAt(1)->Width(), 150);
    window->Unlock();
    // The edge would have to move 169 to the left, which would take the width of 150 below zero,
    // so it stops at 40. Name then covers 20 to 59, and the columns behind it move up.
    Drag(header, BPoint(169, 8), BPoint(0, 8));
    window->Lock();
    EXPECT_EQ(list->ColumnAt(1)->Width(), 40);
    // Kind (60..139) dragged over Size (140..219) swaps with it.
    window->Unlock();
    Drag(header, BPoint(90, 8), BPoint(200, 8));
    window->Lock();
    EXPECT_EQ(list->DisplayOrder(), (std::vector<int32>{0, 1, 3, 2}));
    EXPECT_EQ(list->SortKey(), 1) << "a drag is not a click";
    window->Unlock();
    // The expander column cannot be dragged anywhere.
    Drag(header, BPoint(10, 8), BPoint(200, 8));
    window->Lock();
    EXPECT_EQ(list->DisplayOrder(), (std::vector<int32>{0, 1, 3, 2}));
    window->Unlock();
}

TEST_F(ColumnListWindowTest, ExpanderWithPointerAndKeys)
{
    Click(list, BPoint(10, 10)); // the first row's triangle
    window->Lock();
    EXPECT_TRUE(list->FullListItemAt(0)->IsExpanded());
    // The triangle showed one more row, the child, which now lies at 20 to 39. That is where the
    // next click goes.
    EXPECT_EQ(list->CountItems(), 1001);
    EXPECT_LT(list->CurrentSelection(), 0) << "the triangle does not select";
    window->Unlock();
    Click(list, BPoint(100, 30)); // the child row
    window->Lock();
    EXPECT_EQ(list->FullListCurrentSelection(), 1);
    window->Unlock();
    Key("Left"); // a closed row: up to its parent
    window->Lock();
    EXPECT_EQ(list->FullListCurrentSelection(), 0);
    window->Unlock();
    // The first press only moved the selection to the parent. Now that the selected row is
    // expanded, the same key collapses it.
    Key("Left");
    window->Lock();
    EXPECT_FALSE(list->FullListItemAt(0)->IsExpanded());
    window->Unlock();
    Key("Right");
    Key("Down");
    window->Lock();
    EXPECT_EQ(list->FullListCurrentSelection(), 1);
    window->Unlock();

    JsonValue answer = List();
    EXPECT_EQ(answer["name"].AsString(), "Columns");
    // The command reports hidden rows as well, and "shown" tells them apart: row 3 is the child of
    // "row 999", which was never opened.
    EXPECT_EQ(answer["rows"].Size(), 2000u);
    const JsonValue& first = answer["rows"][0];
    EXPECT_EQ(first["level"].AsInt(), 0);
    EXPECT_TRUE(first["expanded"].AsBool());
    EXPECT_TRUE(first["shown"].AsBool());
    EXPECT_FALSE(first["selected"].AsBool());
    EXPECT_EQ(first["cells"].Size(), 4u);
    EXPECT_EQ(first["cells"][1].AsString(), "row 1000");
    EXPECT_EQ(first["cells"][2].AsString(), "even");
    const JsonValue& child = answer["rows"][1];
    EXPECT_EQ(child["level"].AsInt(), 1);
    EXPECT_TRUE(child["selected"].AsBool());
    EXPECT_EQ(child["cells"][3].AsString(), "12");
    EXPECT_FALSE(answer["rows"][3]["shown"].AsBool());
    // Nothing was sorted in this test, so there is no sort column to name.
    EXPECT_TRUE(answer["sort"]["column"].IsNull());
    EXPECT_EQ(answer["selection"].AsInt(), 1);
}

TEST_F(ColumnListWindowTest, DrawsOnlyRowsInSightAndListsTheSort)
{
    window->Lock();
    list->ResetCounters();
    // Shown row 500 comes to the top. The jump is longer than the view, so nothing drawn before
    // can be reused, and the counter tells how many rows a full view costs.
    container->ScrollBar(B_VERTICAL)->SetValue(10000);
    window->Unlock();
    vorn::test::WaitIdle();
    window->Lock();
    int64 drawn = list->Counters().rowsDrawn;
    window->Unlock();
    EXPECT_GT(drawn, 0);
    EXPECT_LE(drawn, 13) << "230 pixels show 12 rows of 20, one partly";

    Click(list->ColumnHeader(), BPoint(180, 8)); // Kind
    Click(list->ColumnHeader(), BPoint(180, 8));
    JsonValue answer = List();
    EXPECT_EQ(answer["sort"]["column"].AsInt(), 2);
    EXPECT_EQ(answer["sort"]["direction"].AsString(), "descending");
    // ByName still compares the names when Kind is the sort column. Descending puts "row 999"
    // first, the second row added and therefore "odd".
    EXPECT_EQ(answer["rows"][0]["cells"][2].AsString(), "odd");
    std::string path = vorn::test::Shoot(window, "columnlist");
    vorn::test::Image image(path);
    EXPECT_TRUE(image.Valid());
}

TEST_F(ColumnListWindowTest, TypeAheadOpensAndScrollsToTheRowFound)
{
    Click(list, BPoint(100, 10)); // selects "row 1000" and takes the focus
    for (const char* key :
         {"c", "h", "i", "l", "d", "Space", "o", "f", "Space", "r", "o", "w", "Space", "3"})
        Key(key);
    window->Lock();
    // Rows 1000 down to 400 come first: the first child that matches is
    // that of row 399, collapsed until now.
    EXPECT_EQ(Name(list->FullListItemAt(list->FullListCurrentSelection())), "child of row 399");
    EXPECT_EQ(list->TypeAheadText(), "child of row 3");
    // "row 399" is at index 2 * (1000 - 399) = 1202, with its child right behind it.
    EXPECT_TRUE(list->FullListItemAt(1202)->IsExpanded());
    EXPECT_EQ(list->CountItems(), 1002) << "\"c\" opened row 1000, the rest row 399 alone";
    BRect row = list->ItemFrame(list->CurrentSelection());
    EXPECT_TRUE(list->Bounds().Contains(row)) << "scrolled into view";
    // Above the child lie 603 shown rows, so it covers 12060 to 12079. With 230 pixels in view the
    // top must be at least 11850 to contain it.
    EXPECT_GT(list->Bounds().top, 11000);
    // Case is ignored beyond ASCII too.
    list->AddItem(Row(0, "\xc3\x89mile"));
    window->Unlock();
    // Ending the search first keeps the next letter from being added to "child of row 3".
    Key("Escape");
    Key("\xc3\xa9");
    window->Lock();
    EXPECT_EQ(Name(list->FullListItemAt(list->FullListCurrentSelection())), "\xc3\x89mile");
    window->Unlock();

    // With the command key a letter is no search; Escape outside a search
    // and the arrows pass on to the list (Up: to row 1, whose child is
    // hidden).
    int32 beeps = vorn::BeepCount();
    EXPECT_EQ(display::HandleRequest(display::Get(), {"key", std::to_string(Id()), "z", "command"}),
              "{\"ok\": true}");
    Key("Escape");
    Key("Up");
    vorn::test::WaitIdle();
    window->Lock();
    EXPECT_EQ(list->TypeAheadText(), "");
    // The list ends with "row 1", its hidden child and the row added last. Up from that last row
    // skips the child and lands on the third from the end.
    EXPECT_EQ(list->FullListCurrentSelection(), list->FullListCountItems() - 3);
    window->Unlock();
    Key("z");
    window->Lock();
    EXPECT_EQ(list->FullListCurrentSelection(), list->FullListCountItems() - 3)
        << "no match leaves the selection";
    window->Unlock();
    EXPECT_EQ(vorn::BeepCount() - beeps, 1);
}

// Where no row's text begins with what was typed, the start of a later word
// of one is found, case ignored, in the same order as before; a row whose
// text begins so still comes first.
TEST_F(ColumnListWindowTest, TypeAheadFindsALaterWordWhenNoTextBeginsSo)
{
    window->Lock();
    for (const char* name : {"Word Count", "Big-Count", "Countess", "Recount"})
        list->AddItem(Row(0, name, false));
    window->Unlock();
    Click(list, BPoint(100, 10));
    const struct
    {
        const char* typed;
        const char* found;
    } cases[] = {
        {"OF ROW 7", "child of row 799"}, // "child of row 1000" has no such word
        {"count", "Countess"},            // a text that begins so comes first
        {"cou", "Countess"},
        {"big", "Big-Count"},
        {"wor", "Word Count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Click(list, BPoint(100, 10));
        TypeWord(c.typed);
        EXPECT_EQ(SelectedName(), c.found);
    }
    // Without "Countess" the words inside come in their order: "Word Count"
    // before "Big-Count"; "unt", nor any start of it, begins no word, and
    // each of its keys finds nothing.
    window->Lock();
    CLVListItem* countess = list->FullListItemAt(list->FullListCountItems() - 2);
    ASSERT_EQ(Name(countess), "Countess");
    list->RemoveItem(countess);
    delete countess;
    window->Unlock();
    Click(list, BPoint(100, 10));
    TypeWord("count");
    EXPECT_EQ(SelectedName(), "Word Count");
    int32 beeps = vorn::BeepCount();
    TypeWord("unt");
    EXPECT_EQ(SelectedName(), "Word Count");
    EXPECT_EQ(vorn::BeepCount() - beeps, 3);
}

TEST_F(ColumnListWindowTest, TypeAheadFollowsRowsThatChangeOrMove)
{
    Click(list, BPoint(100, 10));
    TypeWord("row 5");
    EXPECT_EQ(SelectedName(), "row 599");
    // A row's new text is found, by its start and by a later word, its old
    // one no longer.
    window->Lock();
    static_cast<CLVEasyItem*>(list->FullListItemAt(1998))->SetColumnContent(1, "Zebra Xing");
    window->Unlock();
    TypeWord("ze");
    EXPECT_EQ(SelectedName(), "Zebra Xing");
    Click(list, BPoint(100, 10));
    TypeWord("xi");
    EXPECT_EQ(SelectedName(), "Zebra Xing");
    // Sorted, every row has another place: "Zebra Xing" comes first.
    Click(list->ColumnHeader(), BPoint(60, 8));
    TypeWord("ze");
    EXPECT_EQ(SelectedName(), "Zebra Xing");
    Click(list, BPoint(100, 10));
    TypeWord("xi");
    EXPECT_EQ(SelectedName(), "Zebra Xing");
    // One row less, every row behind it one place up.
    window->Lock();
    CLVListItem* removed = list->FullListItemAt(3);
    ASSERT_EQ(Name(removed), "child of row 10");
    list->RemoveItem(removed);
    delete removed;
    window->Unlock();
    TypeWord("row 100");
    EXPECT_EQ(SelectedName(), "row 100");
}

} // namespace
