// A column of a column list view: its label, width and behaviour flags.
#pragma once

#include <String.h>
#include <SupportDefs.h>

class ColumnListView;

// Column flags.
enum : uint32
{
    // A click on the column's header sorts the list by it.
    CLV_SORTABLE = 0x001,
    // The column cannot be dragged to another place.
    CLV_FIXED_PLACE = 0x002,
    // The column's width cannot be changed by dragging its edge.
    CLV_FIXED_WIDTH = 0x004,
    // The column stays among the first columns; others cannot move in
    // front of it.
    CLV_LOCKED_AT_START = 0x008,
    // Header and cells run on into the next column without a divider.
    CLV_MERGED_RIGHT = 0x040,
    // The column holds the triangles that expand and collapse rows.
    CLV_EXPANDER_COLUMN = 0x100,
    // The column moves right with the row's indentation, as the
    // expander does.
    CLV_SHIFTED = 0x200,
};

// How far the hierarchy indents a row per outline level, in pixels.
inline constexpr float CLV_INDENT = 20;

class CLVColumn
{
public:
    // A null or empty label leaves the header cell blank.
    CLVColumn(const char* label, float width = 20, uint32 flags = 0, float minWidth = 20);
    virtual ~CLVColumn();
    CLVColumn(const CLVColumn&) = delete;
    CLVColumn& operator=(const CLVColumn&) = delete;

    const char* Label() const { return label.String(); }
    float Width() const { return width; }
    // Not below the minimum width; redraws the list it belongs to.
    void SetWidth(float newWidth);
    float MinWidth() const { return minWidth; }
    uint32 Flags() const { return flags; }
    bool IsSortable() const { return flags & CLV_SORTABLE; }
    bool IsMovable() const { return !(flags & (CLV_FIXED_PLACE | CLV_LOCKED_AT_START)); }
    bool IsResizable() const { return !(flags & CLV_FIXED_WIDTH); }
    bool IsExpander() const { return flags & CLV_EXPANDER_COLUMN; }
    ColumnListView* List() const { return list; }

private:
    friend class ColumnListView;

    BString label;
    float width;
    float minWidth;
    uint32 flags;
    ColumnListView* list = nullptr;
};
