// A row of a column list view: an outline level, whether it can have rows
// beneath it (a superitem, which shows an expander triangle) and whether it
// is expanded. Subclasses draw one cell at a time.
#pragma once

#include <ListItem.h>

class ColumnListView;

class CLVListItem : public BListItem
{
public:
    CLVListItem(uint32 outlineLevel = 0, bool superitem = false, bool expanded = false,
                float minHeight = 0);
    ~CLVListItem() override;

    bool IsSuperItem() const { return superitem; }
    void SetSuperItem(bool value) { superitem = value; }
    float MinHeight() const { return minHeight; }

    // Draws the content of one column into its cell (the owner's
    // coordinates), already moved by the indentation where the column
    // moves with the hierarchy.
    virtual void DrawItemColumn(BView* owner, BRect cell, int32 columnIndex, bool complete) = 0;
    // The text a cell shows, for those who read the list (the remote
    // control); empty by default.
    virtual const char* ColumnText(int32 columnIndex) const;

    // Rows are drawn by their list, cell by cell.
    void DrawItem(BView* owner, BRect frame, bool complete = false) override;
    // The height: the font's line with some room, at least the minimum.
    void Update(BView* owner, const BFont* font) override;

    // The list the row is in, or null.
    ColumnListView* List() const { return list; }

protected:
    // Tells the list, if the row is in one, that its cells changed: the
    // list draws it again and finds it by its new text.
    void Changed();

private:
    friend class ColumnListView;

    bool superitem;
    float minHeight;

    // Kept by the list: its parent and the row's entry in the list's table
    // of places in the full list. Its place, how many rows lie beneath it
    // and whether it is shown the list keeps in tables of its own, which
    // its sort and its shown rows read and write without visiting the rows.
    ColumnListView* list = nullptr;
    CLVListItem* parent = nullptr;
    int32 slot = -1;
};
