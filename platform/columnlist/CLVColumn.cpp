// CLVColumn.
#include <CLVColumn.h>

#include <algorithm>

#include <ColumnListView.h>

// Keeps a column's width at or above its minimum and notifies the owning list when SetWidth really
// changes it.
CLVColumn::CLVColumn(const char* label, float width, uint32 flags, float minWidth)
    : label(label ? label : ""), width(std::max(width, minWidth)), minWidth(minWidth), flags(flags)
{
    // The expander column is as wide as one step of indentation.
    if (flags & CLV_EXPANDER_COLUMN) {
        this->width = CLV_INDENT;
        // A larger minimum is lowered to 20 to stay within the width.
        this->minWidth = std::min(minWidth, CLV_INDENT);
    }
}

CLVColumn::~CLVColumn() = default;

void CLVColumn::SetWidth(float newWidth)
{
    newWidth = std::max(newWidth, minWidth);
    if (newWidth == width)
        return;
    width = newWidth;
    if (list)
        list->ColumnsChanged();
}
