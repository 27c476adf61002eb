// Rows of a list view: BListItem, the base that draws itself into a frame
// the list gives it, and BStringItem, a row of one line of text.
#pragma once

#include <String.h>
#include <SupportDefs.h>

#include <Rect.h>

class BFont;
class BListView;
class BView;

class BListItem
{
public:
    BListItem(uint32 outlineLevel = 0, bool expanded = true);
    virtual ~BListItem();
    BListItem(const BListItem&) = delete;
    BListItem& operator=(const BListItem&) = delete;

    float Height() const { return height; }
    float Width() const { return width; }
    void SetHeight(float newHeight) { height = newHeight; }
    void SetWidth(float newWidth) { width = newWidth; }

    bool IsSelected() const { return selected; }
    void Select() { selected = true; }
    void Deselect() { selected = false; }
    void SetEnabled(bool enabled) { disabled = !enabled; }
    bool IsEnabled() const { return !disabled; }
    void SetExpanded(bool expanded) { this->expanded = expanded; }
    bool IsExpanded() const { return expanded; }
    uint32 OutlineLevel() const { return outlineLevel; }

    // Draws the row into frame (the owner's coordinates). With complete
    // false only the parts that change with the selection need drawing.
    virtual void DrawItem(BView* owner, BRect frame, bool complete = false) = 0;
    // Called when the row joins a list: takes its size from the font.
    virtual void Update(BView* owner, const BFont* font);

private:
    friend class BListView;

    float width = 0;
    float height = 0;
    // The height the list counted for the row when it was added.
    float heightInList = 0;
    uint32 outlineLevel;
    bool selected = false;
    bool disabled = false;
    bool expanded;
};

class BStringItem : public BListItem
{
public:
    BStringItem(const char* text, uint32 outlineLevel = 0, bool expanded = true);
    ~BStringItem() override;

    void SetText(const char* newText) { text = newText; }
    const char* Text() const { return text.String(); }

    void DrawItem(BView* owner, BRect frame, bool complete = false) override;
    void Update(BView* owner, const BFont* font) override;

private:
    BString text;
    float baseline = 0;
};
